/*
 * Checks the .X reader on templates, the text, binary and compressed forms, object access,
 * references and broken input. Most tests build or load bytes, convert them with xconv where
 * another form is needed, and compare the text that DescribeFile makes of each. Tests of single
 * objects go through Opened, which registers the standard templates and then enumerates; those of
 * error positions call ParseDocument directly. Truncation and damage tests start from a file known
 * to parse, so a failure can be put down to the change made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files.h"
#include "rm_templates.h"
#include "xconv.h"
#include "xfile_api.h"
#include "xfile_document.h"
#include "xfile_walk.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& name) { return ReadFileBytes(std::string(LR_XFILE_DATA) + "/" + name); }

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Reports a failed conversion without stopping the test, and then returns whatever bytes the
// result holds.
Bytes Convert(const Bytes& text, xconv::Output output, int floatBits = 32) {
  xconv::Options options;
  options.output = output;
  options.floatBits = floatBits;
  xconv::Result r = xconv::Convert(text, options);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.bytes;
}

// With a result pointer the code goes to the caller and nothing is checked; without one, anything
// but S_OK is a test failure.
std::string Describe(const Bytes& file, HRESULT* result = nullptr) {
  std::string out;
  const HRESULT hr = xfile_test::DescribeFile(file.data(), file.size(), out);
  if (result) *result = hr;
  else EXPECT_EQ(hr, S_OK);
  return out;
}

// Keeps the code and drops the description, for tests that expect a failure.
HRESULT Parse(const Bytes& file) {
  std::string out;
  return xfile_test::DescribeFile(file.data(), file.size(), out);
}

// Opens a file and returns its first top-level object of the given name.
struct Opened {
  IDirectXFile* file = nullptr;
  IDirectXFileEnumObject* objects = nullptr;
  HRESULT hr = E_FAIL;
  // Templates are registered before the enumerator is created, because objects of an undeclared
  // template are refused. Some callers pass a temporary and read objects later, so
  // CreateEnumObject has to take what it needs from the bytes during the call.
  explicit Opened(const Bytes& bytes) {
    DirectXFileCreate(&file);
    file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    DXFILELOADMEMORY source{const_cast<std::uint8_t*>(bytes.data()), static_cast<DWORD>(bytes.size())};
    hr = file->CreateEnumObject(&source, DXFILELOAD_FROMMEMORY, &objects);
  }
  // The enumerator stays null when its creation failed; the file is released in either case.
  ~Opened() {
    if (objects) objects->Release();
    file->Release();
  }
  // Hands one reference to the caller, who must release it. Null means the end or an error. Check
  // hr first, as the enumerator may be null.
  IDirectXFileData* Next() {
    IDirectXFileData* d = nullptr;
    return SUCCEEDED(objects->GetNextDataObject(&d)) ? d : nullptr;
  }
};

// Asks for the size first, then for the text. The size includes the terminator, which is cut off
// again: "A1" needs 3 and gives 2 characters. A size of 0 yields an empty string instead of
// wrapping below zero.
std::string NameOf(IDirectXFileObject* o) {
  DWORD n = 0;
  o->GetName(nullptr, &n);
  std::string s(n, '\0');
  o->GetName(s.data(), &n);
  return s.substr(0, n ? n - 1 : 0);
}

TEST(XFileTemplates, BlockIsTheBinaryFormOfTheTemplateSource) {
  const Bytes source = ReadFile("../../../platform/xfile/rm_templates.x");
  xconv::Options options;
  // The stored block has 64-bit floats and version 0302 in its header, so the conversion must use
  // the same settings to match byte for byte.
  options.floatBits = 64;
  options.version = "0302";
  const xconv::Result r = xconv::Convert(source, options);
  ASSERT_TRUE(r.ok()) << r.error;
  // Sizes must agree before the comparison below, which reads that many bytes from both sides.
  ASSERT_EQ(r.bytes.size(), D3DRM_XTEMPLATE_BYTES);
  EXPECT_EQ(D3DRM_XTEMPLATE_BYTES, 3278u);  // the size of the published block
  EXPECT_EQ(0, std::memcmp(r.bytes.data(), D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES));
  EXPECT_EQ(0, std::memcmp(D3DRM_XTEMPLATES, "xof 0302bin 0064", 16));

  IDirectXFile* file = nullptr;
  ASSERT_EQ(DirectXFileCreate(&file), S_OK);
  // The reader must also accept the block, not just match its bytes.
  EXPECT_EQ(file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES), S_OK);
  file->Release();
}

TEST(XFileTemplates, SkinBlockIsTheBinaryFormOfItsSourceAndRegistersAfterTheStandardOnes) {
  const Bytes source = ReadFile("../../../platform/xfile/skin_templates.x");
  xconv::Options options;
  options.floatBits = 64;
  options.version = "0302";
  const xconv::Result r = xconv::Convert(source, options);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.bytes.size(), XSKINEXP_TEMPLATE_BYTES);
  EXPECT_EQ(0, std::memcmp(r.bytes.data(), XSKINEXP_TEMPLATES, XSKINEXP_TEMPLATE_BYTES));
  IDirectXFile* file = nullptr;
  ASSERT_EQ(DirectXFileCreate(&file), S_OK);
  // The standard templates go into the same file object first; the skin block is then added to
  // them.
  ASSERT_EQ(file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES), S_OK);
  EXPECT_EQ(file->RegisterTemplates(const_cast<unsigned char*>(XSKINEXP_TEMPLATES), XSKINEXP_TEMPLATE_BYTES), S_OK);
  file->Release();
}

TEST(XFileForms, TextBinaryAndCompressedReadTheSame) {
  const Bytes text = ReadFile("frames.x");
  const std::string expected = Describe(text);
  // Makes sure the description has real content, since empty ones would agree as well.
  EXPECT_NE(expected.find("'Object01'"), std::string::npos);
  EXPECT_NE(expected.find("ref Red"), std::string::npos);
  EXPECT_EQ(Describe(Convert(text, xconv::Output::Binary)), expected);
  // The same numbers stored as 64-bit floats must read back as the 32-bit ones do.
  EXPECT_EQ(Describe(Convert(text, xconv::Output::Binary, 64)), expected);
  EXPECT_EQ(Describe(Convert(text, xconv::Output::Compressed)), expected);
  EXPECT_EQ(Describe(Convert(text, xconv::Output::Compressed, 64)), expected);
}

TEST(XFileForms, CompressedTextIsRead) {
  // "tzip": the text itself in MSZIP blocks.
  Bytes text = ReadFile("frames.x");
  Bytes asBinaryHeader = text;
  // Bytes 8 to 11 of the header name the format. Compress is given the text labelled as binary,
  // and the label is changed to "tzip" afterwards; this works because the 16-byte header itself
  // stays uncompressed.
  std::memcpy(asBinaryHeader.data() + 8, "bin ", 4);
  xconv::Result packed = xconv::Compress(asBinaryHeader);
  ASSERT_TRUE(packed.ok());
  std::memcpy(packed.bytes.data() + 8, "tzip", 4);
  EXPECT_EQ(Describe(packed.bytes), Describe(text));
}

TEST(XFileForms, LargeFilesSpanSeveralCompressedBlocks) {
  // 20000 vertices of three 32-bit floats take 240000 bytes in binary, over seven times the 32768
  // bytes an MSZIP block can hold. The coordinates are exact in 32 bits, so both forms describe
  // alike.
  std::string text = "xof 0303txt 0032\nMesh Big {\n 20000;\n";
  for (int i = 0; i < 20000; ++i)
    text += std::to_string(i) + ".5;" + std::to_string(i % 7) + ".0;-1.25;" + (i + 1 < 20000 ? ",\n" : ";\n");
  // The face uses the last valid index, 19999, so the far end of the vertices matters too.
  text += " 1;\n 3;0,1,19999;;\n}\n";
  const Bytes compressed = Convert(Text(text), xconv::Output::Compressed);
  // More than the 16 header bytes: the conversion did produce data.
  EXPECT_GT(compressed.size(), 16u);
  EXPECT_EQ(Describe(compressed), Describe(Text(text)));
}

struct SampleCase {
  const char* file;
  const char* frame;
  const char* mesh;
};

// Files written by others: the structure their text shows.
TEST(XFileSamples, ThirdPartyFilesParseIntoTheirFramesAndMeshes) {
  const SampleCase cases[] = {
      {"test_cube_text.x", "'Root'", "'Cube'"},
      {"test_cube_binary.x", "'Root'", "'Cube'"},
      {"test_cube_compressed.x", "'Root'", "'Cube'"},
      {"kwxport_test_cubewithvcolors.x", "'Box01'", "'mesh_Box01'"},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::string out;
    const Bytes bytes = ReadFile(c.file);
    // The code is asserted here, before the text searches, so a rejected file is reported as such.
    ASSERT_EQ(xfile_test::DescribeFile(bytes.data(), bytes.size(), out, false), S_OK);
    EXPECT_NE(out.find(c.frame), std::string::npos) << out;
    EXPECT_NE(out.find(c.mesh), std::string::npos) << out;
  }
  // The three forms of the cube agree on everything but float rounding of the writer.
  std::string text, binary, compressed;
  const Bytes t = ReadFile("test_cube_text.x"), b = ReadFile("test_cube_binary.x"),
              z = ReadFile("test_cube_compressed.x");
  xfile_test::DescribeFile(t.data(), t.size(), text, false);
  xfile_test::DescribeFile(b.data(), b.size(), binary, false);
  xfile_test::DescribeFile(z.data(), z.size(), compressed, false);
  EXPECT_EQ(text, binary);
  EXPECT_EQ(binary, compressed);
  // Frame Root > Frame Cube > Mesh Cube with its children; skin weights included.
  EXPECT_NE(text.find(" 3D82AB46-62DA-11CF 'Cube'"), std::string::npos) << text;
  EXPECT_NE(text.find("  3D82AB44-62DA-11CF 'Cube'"), std::string::npos) << text;
  EXPECT_NE(text.find("ref Material"), std::string::npos) << text;
  EXPECT_NE(text.find("6F0D123B-BAD2-4167"), std::string::npos) << text;
}

TEST(XFileObjects, DataNamesTypesAndReferences) {
  const Bytes text = ReadFile("frames.x");
  Opened f(text);
  ASSERT_EQ(f.hr, S_OK);
  // Next follows file order, so these four calls depend on how frames.x starts.
  IDirectXFileData* header = f.Next();
  IDirectXFileData* red = f.Next();
  IDirectXFileData* matrix = f.Next();
  IDirectXFileData* frameA = f.Next();
  ASSERT_TRUE(header && red && matrix && frameA);

  DWORD size = 0;
  void* data = nullptr;
  ASSERT_EQ(header->GetData(nullptr, &size, &data), S_OK);
  // 2 + 2 + 4 = 8: members are packed in declaration order.
  EXPECT_EQ(size, 8u);  // WORD, WORD, DWORD
  // Given a member name, GetData narrows the result to that member: the last 4 bytes of the 8
  // instead of the whole block.
  ASSERT_EQ(header->GetData("flags", &size, &data), S_OK);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(*static_cast<DWORD*>(data), 1u);
  EXPECT_NE(header->GetData("nothing", &size, &data), S_OK);

  ASSERT_EQ(matrix->GetData(nullptr, &size, &data), S_OK);
  // Sixteen floats of 4 bytes. Index 12 is row 4, column 1, and index 14 is row 4, column 3, where
  // the translation is kept.
  ASSERT_EQ(size, 64u);
  EXPECT_FLOAT_EQ(static_cast<float*>(data)[12], 10.0f);
  EXPECT_FLOAT_EQ(static_cast<float*>(data)[14], 30.0f);
  const GUID* type = nullptr;
  ASSERT_EQ(matrix->GetType(&type), S_OK);
  EXPECT_TRUE(*type == TID_D3DRMFrameTransformMatrix);
  // An object without a name gives an empty string, not an error.
  EXPECT_EQ(NameOf(matrix), "");

  // GetName: the needed size with a NULL buffer, a failure for a short one.
  DWORD n = 0;
  ASSERT_EQ(frameA->GetName(nullptr, &n), S_OK);
  // One letter and the terminator.
  EXPECT_EQ(n, 2u);
  char tiny[1];
  n = 1;
  EXPECT_NE(frameA->GetName(tiny, &n), S_OK);

  // The material's texture name comes out as a string pointer.
  IDirectXFileObject* child = nullptr;
  ASSERT_EQ(red->GetNextObject(&child), S_OK);
  IDirectXFileData* textureFile = nullptr;
  // QueryInterface adds a reference of its own, so both the child and the data pointer are
  // released below.
  ASSERT_EQ(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&textureFile)), S_OK);
  ASSERT_EQ(textureFile->GetData(nullptr, &size, &data), S_OK);
  // The data block holds a pointer to the characters, not the characters, hence the extra level of
  // indirection.
  EXPECT_STREQ(*static_cast<const char**>(data), "red.png");
  textureFile->Release();
  child->Release();
  // The texture name was the single child, so the next call reports the end with its own code.
  EXPECT_EQ(red->GetNextObject(&child), DXFILEERR_NOMOREOBJECTS);

  // Frame A: matrix, mesh, frame A1. The mesh's material list holds a reference, which is not
  // a data object.
  IDirectXFileObject* kids[3] = {};
  // Children come in file order here, unlike in the frame tree, which lists them reversed.
  for (auto*& k : kids) ASSERT_EQ(frameA->GetNextObject(&k), S_OK);
  EXPECT_EQ(NameOf(kids[1]), "Object01");
  EXPECT_EQ(NameOf(kids[2]), "A1");
  IDirectXFileData* mesh = nullptr;
  ASSERT_EQ(kids[1]->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&mesh)), S_OK);
  IDirectXFileObject* meshChild = nullptr;
  IDirectXFileData* list = nullptr;
  // The first two children are released as they are passed; the third, the material list, is kept
  // for the steps below.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(mesh->GetNextObject(&meshChild), S_OK);
    if (i < 2) meshChild->Release();
  }
  ASSERT_EQ(meshChild->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&list)), S_OK);
  IDirectXFileObject* refObject = nullptr;
  ASSERT_EQ(list->GetNextObject(&refObject), S_OK);
  void* asData = nullptr;
  // The missing interface is how a caller tells a reference from a nested object; it then asks for
  // the reference interface and calls Resolve.
  EXPECT_EQ(refObject->QueryInterface(IID_IDirectXFileData, &asData), E_NOINTERFACE);
  IDirectXFileDataReference* ref = nullptr;
  ASSERT_EQ(refObject->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&ref)), S_OK);
  IDirectXFileData* target = nullptr;
  ASSERT_EQ(ref->Resolve(&target), S_OK);
  EXPECT_EQ(NameOf(target), "Red");

  // Objects keep the parsed file alive after the file and enumerator are gone.
  for (auto* o : {static_cast<IUnknown*>(ref), static_cast<IUnknown*>(refObject), static_cast<IUnknown*>(list),
                  static_cast<IUnknown*>(meshChild), static_cast<IUnknown*>(mesh), static_cast<IUnknown*>(kids[0]),
                  static_cast<IUnknown*>(kids[1]), static_cast<IUnknown*>(kids[2]), static_cast<IUnknown*>(header),
                  static_cast<IUnknown*>(red), static_cast<IUnknown*>(matrix)})
    o->Release();
  frameA->Release();
  // Resolve gave target a reference of its own, so it still answers after the pointers it was
  // reached through are released.
  EXPECT_EQ(NameOf(target), "Red");
  target->Release();
}

TEST(XFileObjects, ReferencesByNameAndByGuid) {
  const std::string text =
      "xof 0303txt 0032\n"
      "Frame First { <11111111-2222-3333-4444-555555555555> }\n"
      "Frame Second { <66666666-2222-3333-4444-555555555555> }\n"
      "Frame Holder { { Second } { <11111111-2222-3333-4444-555555555555> }\n"
      "  { First <66666666-2222-3333-4444-555555555555> } { Nobody } }\n";
  // Holder's four references come out in order: by name, by GUID, then two that fail. The third
  // names First but carries the GUID of Second, so the two disagree, and nothing is called Nobody.
  // An unresolved reference is described, not treated as a failed read, since Describe expects
  // S_OK.
  const std::string out = Describe(Text(text));
  EXPECT_NE(out.find(" ref Second\n ref First\n ref (unresolved)\n ref (unresolved)\n"),
            std::string::npos) << out;
  // Each form keeps the references.
  EXPECT_EQ(Describe(Convert(Text(text), xconv::Output::Binary)), out);
}

// Writers differ in separators, comments, spacing and where an object's GUID goes.
TEST(XFileForms, TextVariantsReadAlike) {
  // The frame name contains a hyphen and a dot, which must stay part of one name rather than split
  // it.
  const std::string canonical =
      "xof 0303txt 0032\nFrame Box-01.a {\n Mesh M {\n  3;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n"
      "  0.0;1.0;0.0;;\n  1;\n  3;0,1,2;;\n }\n}\n";
  const std::string expected = Describe(Text(canonical));
  // The first variant has comments, tight spacing and an older version; the second separates
  // numbers by white space alone, with carriage returns; the third uses exponents, a plus sign,
  // and numbers that start or end with the point.
  const std::string variants[] = {
      "xof 0302txt 0032\n// comment\nFrame Box-01.a { # another\n Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0, 1, 2;; } }",
      "xof 0303txt 0032\r\nFrame Box-01.a\r\n{\r\nMesh M\r\n{\r\n3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n1\r\n3 0 1 2\r\n}\r\n}\r\n",
      "xof 0303txt 0032\nFrame Box-01.a {\n Mesh M {\n  3;\n  0.0e0;0.0;0.0;,\n  1E0;0;+0.0;,\n"
      "  .0;1.;0.0;;\n  1;\n  3;0,1,2;;\n }\n}\n",
  };
  for (const std::string& v : variants) EXPECT_EQ(Describe(Text(v)), expected) << v;
  // A GUID after the name or inside the braces belongs to the object.
  const std::string withId = "xof 0303txt 0032\nFrame F <01234567-89AB-CDEF-0123-456789ABCDEF> { }\n";
  const std::string withIdInside = "xof 0303txt 0032\nFrame F { <01234567-89ab-cdef-0123-456789abcdef> }\n";
  Opened a(Text(withId)), b(Text(withIdInside));
  IDirectXFileData* fa = a.Next();
  IDirectXFileData* fb = b.Next();
  ASSERT_TRUE(fa && fb);
  // One GUID is written in capitals and the other in small letters, so equality also shows that
  // case does not matter. Data1 comes from the first eight digits and Data4[7] from the last two.
  GUID ga{}, gb{};
  fa->GetId(&ga);
  fb->GetId(&gb);
  EXPECT_EQ(ga.Data1, 0x01234567u);
  EXPECT_EQ(ga.Data4[7], 0xEF);
  EXPECT_TRUE(ga == gb);
  fa->Release();
  fb->Release();
}

// Broken input: a failure code every time, never a crash.
TEST(XFileBadInput, FailuresAreReported) {
  const std::string mesh = "xof 0303txt 0032\nMesh M {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,1,2;;\n}\n";
  // The base text must parse, so that the unclosed case below, which drops its final brace and
  // newline, fails for that reason alone.
  ASSERT_EQ(Parse(Text(mesh)), S_OK);
  struct Case {
    const char* what;
    std::string text;
    HRESULT expected;
  };
  // The two sides of the limit: a name of 263 characters is accepted and one of 264 refused.
  const std::string name263(263, 'n'), name264(264, 'n');
  // The first five cases each spoil one part of the header and expect the code for that part.
  // Further down, one mesh promises 5 vertices and gives 2, and another promises 4000000000, which
  // fits in 32 bits but at 12 bytes each would need 48 GB; both must end as parse errors.
  const Case cases[] = {
      {"not an X file", "xyz 0303txt 0032\n", DXFILEERR_BADFILETYPE},
      {"short header", "xof 0303", DXFILEERR_BADFILETYPE},
      {"bad version", "xof 0403txt 0032\n", DXFILEERR_BADFILEVERSION},
      {"bad format", "xof 0303abc 0032\n", DXFILEERR_BADFILECOMPRESSIONTYPE},
      {"bad float size", "xof 0303txt 0016\n", DXFILEERR_BADFILEFLOATSIZE},
      {"unknown template", "xof 0303txt 0032\nGizmo G { 1; }\n", DXFILEERR_NOTEMPLATE},
      {"count past the data", "xof 0303txt 0032\nMesh M { 5; 0;0;0;, 1;0;0;; }\n", DXFILEERR_PARSEERROR},
      {"huge count", "xof 0303txt 0032\nMesh M { 4000000000; 0;0;0;; }\n", DXFILEERR_PARSEERROR},
      {"unclosed object", mesh.substr(0, mesh.size() - 2), DXFILEERR_PARSEERROR},
      {"string for a number", "xof 0303txt 0032\nMesh M { \"x\"; }\n", DXFILEERR_PARSEERROR},
      {"unterminated string", "xof 0303txt 0032\nTextureFilename { \"abc; }\n", DXFILEERR_PARSEERROR},
      {"bad guid", "xof 0303txt 0032\ntemplate T { <1234> DWORD a; }\n", DXFILEERR_PARSEERROR},
      {"array sized by an unknown member",
       "xof 0303txt 0032\ntemplate T { <11111111-2222-3333-4444-555555555555> array DWORD a[n]; }\n",
       DXFILEERR_BADARRAYSIZE},
      {"name too long", "xof 0303txt 0032\nFrame " + name264 + " { }\n", DXFILEERR_PARSEERROR},
      {"stray brace", "xof 0303txt 0032\n}\n", DXFILEERR_PARSEERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parse(Text(c.text)), c.expected);
  }
  // The longest permitted name passes as text and, below, as binary.
  EXPECT_EQ(Parse(Text("xof 0303txt 0032\nFrame " + name263 + " { }\n")), S_OK);
  const Bytes binary = Convert(Text("xof 0303txt 0032\nFrame " + name263 + " { }\n"), xconv::Output::Binary);
  EXPECT_EQ(Parse(binary), S_OK);
}

// The error says where reading stopped: the template or token, the byte offset in the file (of
// the uncompressed file for compressed data) and the line for text.
TEST(XFileBadInput, ErrorsNameTheTemplateOrTokenAndWhereItIs) {
  // Parsed once and kept for the whole test, because each case below takes its templates from
  // here. ParseDocument is called directly since the error details are in the document it fills.
  xfile::Document standard;
  ASSERT_EQ(xfile::ParseDocument({D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES}, {}, false, standard), S_OK);
  const std::string unknown = "xof 0303txt 0032\nFrame F {\n Gizmo G { 1; }\n}\n";
  const Bytes unknownBinary = [] {
    // The binary form of the same file: Frame F { Gizmo G { 1 } } by hand (xconv would refuse it).
    Bytes b(Text("xof 0303bin 0032"));
    // Numbers are stored low byte first, and u32 is two u16 with the low half first.
    auto u16 = [&](std::uint16_t v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(std::uint16_t(v)); u16(std::uint16_t(v >> 16)); };
    // A name is the token 1, a 32-bit length and the characters without a terminator, so "Frame"
    // takes 2 + 4 + 5 = 11 bytes.
    auto name = [&](const std::string& s) { u16(1); u32(std::uint32_t(s.size())); b.insert(b.end(), s.begin(), s.end()); };
    // Tokens 10 and 11 open and close a brace; 6 starts an integer list with its count. Before
    // Gizmo come 16 header bytes, 11 for Frame, 7 for F and 2 for the brace, which gives the
    // expected offset 36. Binary data has no lines, so the line is 0.
    name("Frame"); name("F"); u16(10); name("Gizmo"); name("G"); u16(10); u16(6); u32(1); u32(1); u16(11); u16(11);
    return b;
  }();
  struct Case {
    const char* what;
    Bytes file;
    HRESULT result;
    std::string near;
    std::size_t offset, line;
  } cases[] = {
      {"unknown template in text", Text(unknown), DXFILEERR_NOTEMPLATE, "unknown template 'Gizmo'", 28, 3},
      {"unknown template in binary", unknownBinary, DXFILEERR_NOTEMPLATE, "unknown template 'Gizmo'", 36, 0},
      {"unknown member type", Text("xof 0303txt 0032\ntemplate T {\n <11111111-2222-3333-4444-555555555555>\n Widget w;\n}\n"),
       DXFILEERR_NOTEMPLATE, "unknown template 'Widget'", 71, 4},
      {"stray brace", Text("xof 0303txt 0032\n}\n"), DXFILEERR_PARSEERROR, "unexpected '}'", 17, 2},
      {"string for a number", Text("xof 0303txt 0032\nMesh M {\n \"x\"; }\n"), DXFILEERR_PARSEERROR,
       "unexpected string \"x\"", 27, 3},
      {"unclosed object", Text("xof 0303txt 0032\nFrame F {\n"), DXFILEERR_PARSEERROR,
       "unexpected the end of the data", 27, 3},
      {"bad header", Text("xof 0303abc 0032\n"), DXFILEERR_BADFILECOMPRESSIONTYPE, "the header", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xfile::Document doc;
    EXPECT_EQ(xfile::ParseDocument(c.file, standard.templates, true, doc), c.result);
    // The position is where the offending token starts. For Widget that is 17 + 13 + 40 + 1 = 71,
    // after three full lines and a space; for an unclosed object it is the end of the data.
    EXPECT_EQ(doc.error.near, c.near);
    EXPECT_EQ(doc.error.offset, c.offset);
    EXPECT_EQ(doc.error.line, c.line);
  }
  // In compressed data the offset is the one in the uncompressed file.
  Bytes packed = Text(unknown);
  // The same relabelling as in CompressedTextIsRead, here with a file that fails.
  std::memcpy(packed.data() + 8, "bin ", 4);
  xconv::Result z = xconv::Compress(packed);
  ASSERT_TRUE(z.ok());
  std::memcpy(z.bytes.data() + 8, "tzip", 4);
  xfile::Document doc;
  EXPECT_EQ(xfile::ParseDocument(z.bytes, standard.templates, true, doc), DXFILEERR_NOTEMPLATE);
  // Same byte and line as for the plain text, so the position can be looked up in the unpacked
  // file.
  EXPECT_EQ(doc.error.Text(), "unknown template 'Gizmo' at byte 28, line 3");
}

TEST(XFileBadInput, TruncatedFilesFailOrEndAtAnObjectBoundary) {
  const Bytes text = ReadFile("frames.x");
  const Bytes binary = Convert(text, xconv::Output::Binary);
  const std::string full = Describe(binary);
  // Tries each length from empty up to one byte short of the full file.
  for (std::size_t n = 0; n < binary.size(); ++n) {
    const Bytes cut(binary.begin(), binary.begin() + n);
    HRESULT hr;
    const std::string part = Describe(cut, &hr);
    // A cut between top-level objects is a shorter, valid file.
    if (SUCCEEDED(hr)) {
      // What a shortened file yields must be the start of the full description and end at a line
      // break, so no half-read object is reported.
      EXPECT_EQ(full.compare(0, part.size(), part), 0) << n;
      EXPECT_TRUE(part.empty() || full[part.size() - 1] == '\n') << n;
    }
  }
  const Bytes compressed = Convert(text, xconv::Output::Compressed);
  ASSERT_EQ(Parse(compressed), S_OK);
  for (std::size_t n = 0; n < compressed.size(); ++n) {
    const Bytes cut(compressed.begin(), compressed.begin() + n);
    // Unlike plain binary, a compressed file has no valid shorter form: a cut between blocks must
    // fail too.
    EXPECT_NE(Parse(cut), S_OK) << n << " of " << compressed.size();
  }
}

TEST(XFileBadInput, DamagedCompressedBlocksFail) {
  Bytes z = Convert(ReadFile("frames.x"), xconv::Output::Compressed);
  ASSERT_EQ(Parse(z), S_OK);
  struct Damage {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  // The offsets lie just past the 16-byte header, in the first block: its inflated size at 20, its
  // stored size at 22, the signature at 24 and compressed data from there on.
  const Damage damages[] = {
      {"signature", 24, 'X'},
      {"block size larger than the data", 22, 0xFF},
      {"inflated size differs from the block's", 20, 0x01},
      {"deflate data", 30, 0xFF},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    Bytes bad = z;
    // XOR with a nonzero value changes the byte whatever it held, and each case works on a fresh
    // copy, so the damages do not add up.
    bad[d.at] ^= d.value;
    EXPECT_NE(Parse(bad), S_OK);
  }
}

}  // namespace
