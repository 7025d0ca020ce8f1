/*
 * Checks how frame trees and single meshes are built from .X data held as program resources, and
 * how media files are found and names copied. A test registers its bytes through Resources, loads
 * them by name into a CXFileRoot or CXFileMesh on a FakeDevice, and inspects the frames, matrices,
 * materials and draw calls that result. Trees that were built are emptied with ReleaseTree before
 * their root goes, and the device's reference count shows whether the meshes let go of it. The
 * last two tests need no device and work on plain buffers and a temporary folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files.h"
#include "../fake_device/fake_device.h"
#include "media_file.h"
#include "win_testing.h"
#include "xconv.h"
#include "xfile_mesh.h"
#include "xfile_root.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_device::FakeDevice;

Bytes ReadFile(const std::string& name) { return ReadFileBytes(std::string(LR_XFILE_DATA) + "/" + name); }

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Resources the tests add, by name; kept alive for the whole run.
class Resources {
 public:
  // Rebuilds the whole table on each call and hands it over again, because the vector may move its
  // entries as it grows. The entries hold raw pointers into the two deques; push_back on a deque
  // leaves existing elements in place, so earlier names and bytes keep their addresses.
  void Add(const char* name, Bytes bytes) {
    store_.push_back(std::move(bytes));
    names_.emplace_back(name);
    entries_.clear();
    for (std::size_t i = 0; i < store_.size(); ++i)
      entries_.push_back({names_[i].c_str(), 0, 10, store_[i].data(), store_[i].size()});
    WinAddResources(entries_.data(), entries_.size());
  }
  // Withdraws the table before the members it points into are destroyed; a later lookup could
  // otherwise follow dangling pointers.
  ~Resources() { WinAddResources(nullptr, 0); }

 private:
  // Element i here pairs with element i of names_, as Add appends to both.
  std::deque<Bytes> store_;
  std::deque<std::string> names_;
  std::vector<WinResourceEntry> entries_;
};

// Follows the sibling links from the first child, so the result has the order of the list, not of
// the file.
std::vector<std::string> ChildNames(const CXFileFrame* f) {
  std::vector<std::string> names;
  for (const CXFileFrame* c = f->child; c; c = c->next) names.push_back(c->name);
  return names;
}

// The tree as text: frame names, matrices' translations, meshes and their sizes.
void Dump(const CXFileFrame* f, int depth, std::string& out) {
  // Siblings are walked by this loop and children by recursion one level deeper, so the indent
  // shows the depth: A1 under A under the root starts with two spaces. A mesh without a
  // system-memory copy prints as 0/0.
  for (; f; f = f->next) {
    // to_string writes six decimals, so dumps match when the matrices agree to that precision.
    out += std::string(depth, ' ') + f->name + " [" + std::to_string(f->matrix._41) + " " +
           std::to_string(f->matrix._42) + " " + std::to_string(f->matrix._43) + " " +
           std::to_string(f->matrix._11) + "]";
    if (f->mesh)
      out += std::string(" mesh ") + f->mesh->name + " " +
             std::to_string(f->mesh->sysMemMesh ? f->mesh->sysMemMesh->GetNumVertices() : 0) + "/" +
             std::to_string(f->mesh->sysMemMesh ? f->mesh->sysMemMesh->GetNumFaces() : 0) + " m" +
             std::to_string(f->mesh->materialCount);
    out += "\n";
    Dump(f->child, depth + 1, out);
  }
}

TEST(XFileRoot, BuildsTheTreeInReverseChildOrderWithMatrices) {
  FakeDevice device;
  Resources resources;
  resources.Add("FRAMES", ReadFile("frames.x"));
  CXFileRoot* root = new CXFileRoot("CD3DFile_Root");
  // Registered as FRAMES and asked for as frames: the lookup has to ignore case.
  ASSERT_EQ(root->LoadFromResource(&device, "frames", nullptr), S_OK);
  EXPECT_STREQ(root->name, "CD3DFile_Root");
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"C", "B", "A"}));
  // A top-level matrix is the root's; one inside a frame is that frame's.
  EXPECT_FLOAT_EQ(root->matrix._41, 10.0f);
  EXPECT_FLOAT_EQ(root->matrix._43, 30.0f);
  // A is the last of the three children, two links past the first.
  const CXFileFrame* a = root->child->next->next;
  EXPECT_FLOAT_EQ(a->matrix._11, 2.0f);
  EXPECT_FLOAT_EQ(a->matrix._42, 2.0f);
  EXPECT_FLOAT_EQ(root->child->matrix._11, 1.0f);  // C has none: identity
  ASSERT_NE(a->mesh, nullptr);
  EXPECT_STREQ(a->mesh->name, "Object01");
  EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"A1"}));
  // The mesh's materials: the ambient colour is the diffuse one; the texture is not found.
  ASSERT_EQ(a->mesh->materialCount, 1u);
  EXPECT_FLOAT_EQ(a->mesh->materials[0].Ambient.r, 1.0f);
  EXPECT_FLOAT_EQ(a->mesh->materials[0].Ambient.a, 1.0f);
  EXPECT_EQ(a->mesh->textures[0], nullptr);
  EXPECT_EQ(a->mesh->sysMemMesh->GetOptions(), DWORD(D3DXMESH_SYSTEMMEM));
  EXPECT_EQ(root->mesh, nullptr);
  root->ReleaseTree();
  delete root;
  EXPECT_EQ(device.refs(), 1u);  // every mesh gave its device back
}

TEST(XFileRoot, AllThreeFormsBuildTheSameTree) {
  FakeDevice device;
  Resources resources;
  const Bytes text = ReadFile("frames.x");
  resources.Add("TEXT", text);
  // Both conversions start from the same text, so a difference between the dumps can only come
  // from the form and how it is read.
  for (auto output : {xconv::Output::Binary, xconv::Output::Compressed}) {
    xconv::Options o;
    o.output = output;
    resources.Add(output == xconv::Output::Binary ? "BIN" : "BZIP", xconv::Convert(text, o).bytes);
  }
  std::string dumps[3];
  const char* names[3] = {"TEXT", "BIN", "BZIP"};
  for (int i = 0; i < 3; ++i) {
    CXFileRoot root("CD3DFile_Root");
    ASSERT_EQ(root.LoadFromResource(&device, names[i], nullptr), S_OK) << names[i];
    Dump(&root, 0, dumps[i]);
    root.ReleaseTree();
  }
  // Fixes two frames by value before comparing, since three empty dumps would also be equal. A1
  // has no translation, three vertices and one face; A has translation 1, 2, 3, scale 2 and one
  // material.
  EXPECT_NE(dumps[0].find("  A1 [0.000000 0.000000 0.000000 1.000000] mesh Inner 3/1 m0"), std::string::npos)
      << dumps[0];
  EXPECT_NE(dumps[0].find(" A [1.000000 2.000000 3.000000 2.000000] mesh Object01 4/2 m1"), std::string::npos)
      << dumps[0];
  EXPECT_EQ(dumps[1], dumps[0]);
  EXPECT_EQ(dumps[2], dumps[0]);
}

TEST(XFileRoot, FindMeshByNameSearchesPreOrderIgnoringCase) {
  FakeDevice device;
  Resources resources;
  resources.Add("FRAMES", ReadFile("frames.x"));
  resources.Add("DUP", ReadFile("dup_names.x"));
  CXFileRoot root("CD3DFile_Root");
  ASSERT_EQ(root.LoadFromResource(&device, "FRAMES", nullptr), S_OK);
  CXFileMesh* found = root.FindMeshByName("object01");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "Object01");
  // "Inner" sits in the frame visited last (A1 under A, the last child).
  ASSERT_NE(root.FindMeshByName("INNER"), nullptr);
  EXPECT_EQ(root.FindMeshByName("Object04"), nullptr);
  root.ReleaseTree();

  // Of two equal names under one parent, the one later in the file is found.
  CXFileRoot dup("CD3DFile_Root");
  ASSERT_EQ(dup.LoadFromResource(&device, "DUP", nullptr), S_OK);
  CXFileMesh* same = dup.FindMeshByName("same");
  ASSERT_NE(same, nullptr);
  BYTE* p = nullptr;
  ASSERT_EQ(same->sysMemMesh->LockVertexBuffer(D3DLOCK_READONLY, &p), S_OK);
  // The position leads each vertex, so index 2 is the z of vertex 0, and the value 2 tells the
  // later mesh from the earlier. Children are listed in reverse file order, so a pre-order search
  // meets the later one first.
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(p)[2], 2.0f);
  same->sysMemMesh->UnlockVertexBuffer();
  dup.ReleaseTree();
}

TEST(XFileRoot, TwoMeshesInAFrameOrAReferenceFailTheWalk) {
  FakeDevice device;
  Resources resources;
  // One triangle over three vertices; used twice in a row, it gives a frame its second mesh.
  const std::string mesh = "Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; }\n";
  resources.Add("TWO", Text("xof 0303txt 0032\nFrame First { }\nFrame F {\n" + mesh + mesh + "}\nFrame Later { }\n"));
  resources.Add("REF", Text("xof 0303txt 0032\nFrame Target { }\nFrame F {\n { Target }\n}\nFrame Later { }\n"));
  resources.Add("BROKEN", Text("xof 0303txt 0032\nFrame F {\n"));
  for (const char* name : {"TWO", "REF"}) {
    SCOPED_TRACE(name);
    CXFileRoot root("CD3DFile_Root");
    EXPECT_EQ(root.LoadFromResource(&device, name, nullptr), E_FAIL);
    // What was built before the failure stays.
    EXPECT_EQ(ChildNames(&root).front(), "F");
    // The frame before F and F itself are attached, but Later is not: the walk stops at the
    // failure.
    EXPECT_EQ(ChildNames(&root).size(), 2u);
    root.ReleaseTree();
  }
  CXFileRoot root("CD3DFile_Root");
  // An unclosed brace fails in parsing and an unregistered name in the lookup. Neither may attach
  // a frame, so this root needs no ReleaseTree.
  EXPECT_NE(root.LoadFromResource(&device, "BROKEN", nullptr), S_OK);
  EXPECT_NE(root.LoadFromResource(&device, "MISSING", nullptr), S_OK);
  EXPECT_EQ(root.child, nullptr);
  EXPECT_EQ(device.refs(), 1u);
}

TEST(XFileMesh, ConvertWithOnlyTheMasterThenCreateTheDeviceCopy) {
  FakeDevice device;
  Resources resources;
  resources.Add("FRAMES", ReadFile("frames.x"));
  CXFileMesh* mesh = new CXFileMesh("CD3DFile_Mesh");
  ASSERT_EQ(mesh->LoadFromResource(&device, "Frames"), S_OK);
  // The whole file collapsed into one optimised mesh.
  EXPECT_EQ(mesh->sysMemMesh->GetNumFaces(), 5u);
  EXPECT_EQ(mesh->materialCount, 4u);
  DWORD entries = 0;
  // A null table asks just for the number of entries, here one for each of the four materials.
  mesh->sysMemMesh->GetAttributeTable(nullptr, &entries);
  EXPECT_EQ(entries, 4u);
  EXPECT_EQ(mesh->DrawFirstSubset(&device), E_FAIL);  // no device copy yet

  // With no device copy yet, the conversion works on the master alone and must not create the
  // other mesh.
  ASSERT_EQ(mesh->ConvertFormat(&device, 0x116), S_OK);
  EXPECT_EQ(mesh->sysMemMesh->GetFVF(), 0x116u);
  EXPECT_EQ(mesh->deviceMesh, nullptr);
  // Normals recomputed from the faces, even where the file had its own.
  BYTE* p = nullptr;
  mesh->sysMemMesh->LockVertexBuffer(0, &p);
  for (DWORD v = 0; v < mesh->sysMemMesh->GetNumVertices(); ++v) {
    // A vertex takes 36 bytes in this format and its normal starts at byte 16, so the normal of
    // vertex 2 is at 2 * 36 + 16 = 88. A unit normal has a squared length of 1.
    const float* n = reinterpret_cast<float*>(p + v * 36 + 16);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4f) << v;
  }
  mesh->sysMemMesh->UnlockVertexBuffer();
  ASSERT_EQ(mesh->CreateDeviceMesh(&device), S_OK);
  ASSERT_NE(mesh->deviceMesh, nullptr);
  EXPECT_EQ(mesh->deviceMesh->GetFVF(), 0x116u);
  EXPECT_EQ(mesh->deviceMesh->GetOptions(), 0u);

  // Both copies convert when both exist.
  ASSERT_EQ(mesh->ConvertFormat(&device, 0x112), S_OK);
  EXPECT_EQ(mesh->sysMemMesh->GetFVF(), 0x112u);
  EXPECT_EQ(mesh->deviceMesh->GetFVF(), 0x112u);

  // Subset 0 only: the two faces of the first mesh.
  device.calls.clear();
  EXPECT_EQ(mesh->DrawFirstSubset(&device), S_OK);
  const std::vector<d3d8::Call> draws = device.Draws();
  ASSERT_EQ(draws.size(), 1u) << device.Text();
  // Two of the mesh's five faces, starting at index 0; the other three belong to later subsets.
  EXPECT_EQ(draws[0].args[4], 2u) << "primitive count";
  EXPECT_EQ(draws[0].args[3], 0u) << "start index";
  EXPECT_EQ(mesh->ReleaseDeviceMesh(), S_OK);
  EXPECT_EQ(mesh->deviceMesh, nullptr);
  // The device copy is already released; deleting the mesh has to release the master too, or the
  // device count stays above one.
  delete mesh;
  EXPECT_EQ(device.refs(), 1u);
}

TEST(XFileMesh, LongTextureNamesAreCutNotOverrun) {
  FakeDevice device;
  Resources resources;
  const std::string longName(1500, 't');
  resources.Add("LONG", Text("xof 0303txt 0032\nMesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;\n"
                             " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;;\n"
                             " TextureFilename { \"" + longName + "\"; } } } }\n"));
  CXFileMesh mesh("CD3DFile_Mesh");
  // The long name costs just the texture: the load succeeds, the material is counted and its
  // texture slot stays null.
  ASSERT_EQ(mesh.LoadFromResource(&device, "LONG"), S_OK);
  ASSERT_EQ(mesh.materialCount, 1u);
  EXPECT_EQ(mesh.textures[0], nullptr);
}

TEST(MediaFiles, CopyText) {
  struct Case {
    INT count;
    const char* expected;
  };
  // A positive count is the buffer size with the terminator, so 2 leaves room for "a" and 1 for an
  // empty string. -1 copies the whole text; 0 and -2 leave the buffer as it was.
  const Case cases[] = {{-1, "abc"}, {2, "a"}, {4, "abc"}, {10, "abc"}, {1, ""}, {0, "xxxxx"}, {-2, "xxxxx"}};
  for (const Case& c : cases) {
    char buffer[16] = "xxxxx";
    CopyText(buffer, "abc", c.count);
    EXPECT_STREQ(buffer, c.expected) << c.count;
  }
  char buffer[8] = "keep";
  CopyText(buffer, nullptr, -1);
  CopyText(nullptr, "abc", -1);
  EXPECT_STREQ(buffer, "keep");
}

TEST(MediaFiles, LocateMediaFile) {
  EXPECT_STREQ(GetSdkMediaPath(), "");
  char out[kMediaPathLength];
  EXPECT_EQ(LocateMediaFile(nullptr, "a.png"), E_INVALIDARG);
  EXPECT_EQ(LocateMediaFile(out, nullptr), E_INVALIDARG);

  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("lr_media_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "tex.png") << "x";
  std::ofstream(dir / "here.png") << "x";
  // The current folder belongs to the whole process, so it is saved here and put back before the
  // temporary one is deleted.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  EXPECT_EQ(LocateMediaFile(out, "sub/tex.png"), S_OK);
  // A name found as given comes back as a full path, while the fallback below returns the bare
  // name.
  EXPECT_EQ(std::filesystem::path(out), dir / "sub" / "tex.png");
  // Not where the name says, but in the current folder under its bare name.
  EXPECT_EQ(LocateMediaFile(out, "elsewhere/here.png"), S_OK);
  EXPECT_STREQ(out, "here.png");
  EXPECT_EQ(LocateMediaFile(out, "missing/none.png"), E_FAIL);
  // Even on failure the output holds the name that was asked for, so a caller can still report it.
  EXPECT_STREQ(out, "missing/none.png");

  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

}  // namespace
