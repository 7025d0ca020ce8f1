/*
 * Loads .x data into meshes from memory, from a module resource and from a single opened file
 * object, then checks counts, materials, attributes, adjacency and vertex values. Three of the
 * four tests go through Loaded, which runs the load in its constructor and releases the outputs at
 * the end of its scope. The text form of frames.x gives the reference that its binary, compressed
 * and resource loads must repeat exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "d3dx8_mesh.h"
#include "fake_device.h"
#include "files.h"
#include "mesh_fixtures.h"
#include "rm_templates.h"
#include "win_api.h"
#include "win_testing.h"
#include "xconv.h"
#include "xfile_api.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_device::FakeDevice;

Bytes ReadFile(const std::string& name) { return ReadFileBytes(std::string(LR_XFILE_DATA) + "/" + name); }

// Owns the outputs of one in-memory load. hr begins as E_FAIL and the pointers as null, so a load
// that writes nothing still reads as a failure and the destructor releases just what was set.
struct Loaded {
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  HRESULT hr = E_FAIL;
  Loaded(const Bytes& b, IDirect3DDevice8* device) {
    hr = D3DXLoadMeshFromXInMemory(b.data(), static_cast<DWORD>(b.size()), D3DXMESH_SYSTEMMEM,
                                   device, &adjacency, &materials, &count, &mesh);
  }
  ~Loaded() {
    if (mesh) mesh->Release();
    if (adjacency) adjacency->Release();
    if (materials) materials->Release();
  }
};

TEST(MeshLoad, FileMeshesCollapseWithTheirFrameTransforms) {
  FakeDevice device;
  const Bytes text = ReadFile("frames.x");
  Loaded l(text, &device);
  ASSERT_EQ(l.hr, S_OK);
  // Object01 (a quad: two triangles), Inner, Object02, Object03.
  EXPECT_EQ(l.mesh->GetNumFaces(), 5u);
  // 4 vertices from the quad and 3 from each of the three triangles: 4 + 3 * 3 = 13. The meshes
  // are appended in order, so Inner starts at vertex 4 and Object02 at vertex 7.
  EXPECT_EQ(l.mesh->GetNumVertices(), 13u);
  EXPECT_EQ(l.mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
  EXPECT_EQ(l.mesh->GetOptions(), DWORD(D3DXMESH_SYSTEMMEM));
  // One attribute per material: Red, then a default for each mesh without a list.
  ASSERT_EQ(l.count, 4u);
  const auto* m = static_cast<const D3DXMATERIAL*>(l.materials->GetBufferPointer());
  EXPECT_FLOAT_EQ(m[0].MatD3D.Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(m[0].MatD3D.Power, 8.0f);
  EXPECT_STREQ(m[0].pTextureFilename, "red.png");
  EXPECT_EQ(m[1].pTextureFilename, nullptr);
  const d3dxmesh::MeshData data = mesh_test::Read(l.mesh);
  // One entry per face: both triangles of the quad use Red, number 0, and the three meshes without
  // a list take the defaults 1, 2 and 3.
  EXPECT_EQ(data.attributes, (std::vector<DWORD>{0, 0, 1, 2, 3}));
  const std::vector<float> f = mesh_test::Floats(data);
  // Frame A scales by 2 and moves by (1, 2, 3); A1 inside it adds nothing.
  EXPECT_EQ(mesh_test::FaceNormal(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0)).z, -1.0f);
  EXPECT_FLOAT_EQ(f[0], -1.0f);  // (-1, -1, 0) -> (-1, 0, 3)
  EXPECT_FLOAT_EQ(f[1], 0.0f);
  EXPECT_FLOAT_EQ(f[2], 3.0f);
  EXPECT_FLOAT_EQ(f[5], -1.0f);  // its normal, (0, 0, -1)
  EXPECT_FLOAT_EQ(f[6], 0.0f);   // texture coordinates (0, 1)
  EXPECT_FLOAT_EQ(f[7], 1.0f);
  EXPECT_FLOAT_EQ(f[4 * 8 + 1], 2.0f);  // Inner's first vertex (0, 0, 0) -> (1, 2, 3)
  EXPECT_FLOAT_EQ(f[7 * 8 + 2], 5.0f);  // Object02 at the top level of frame B: untouched
  // Meshes without normals got them from their faces.
  EXPECT_FLOAT_EQ(f[7 * 8 + 5], -1.0f);
  // Adjacency: the quad's two triangles share their diagonal.
  const auto* adj = static_cast<const DWORD*>(l.adjacency->GetBufferPointer());
  // Each face has three entries naming its neighbours, so entries 0 to 2 belong to face 0 and 3 to
  // 5 to face 1. Face 1 may appear once in all six: beside face 0, not beside itself.
  EXPECT_EQ(std::count(adj, adj + 6, 1u), 1);
  EXPECT_EQ(std::count(adj + 3, adj + 6, 0u), 1);

  // The same from the binary and compressed forms and through a resource.
  for (xconv::Output form : {xconv::Output::Binary, xconv::Output::Compressed}) {
    xconv::Options o;
    o.output = form;
    const xconv::Result converted = xconv::Convert(text, o);
    ASSERT_TRUE(converted.ok());
    Loaded again(converted.bytes, &device);
    ASSERT_EQ(again.hr, S_OK);
    EXPECT_EQ(mesh_test::Read(again.mesh).vertices, data.vertices);
    EXPECT_EQ(mesh_test::Read(again.mesh).indices, data.indices);
  }
  const WinResourceEntry entries[] = {{"FRAMES", 0, 10, text.data(), text.size()}};
  WinAddResources(entries, 1);
  ID3DXMesh* fromResource = nullptr;
  DWORD count = 0;
  ASSERT_EQ(D3DXLoadMeshFromXResource(GetModuleHandleA(nullptr), "Frames", RT_RCDATA,
                                      D3DXMESH_SYSTEMMEM, &device, nullptr, nullptr, &count,
                                      &fromResource),
            S_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(mesh_test::Read(fromResource).vertices, data.vertices);
  fromResource->Release();
  // fromResource still holds the address of the mesh released above. The null check after this
  // call therefore shows that a failing load clears its output.
  EXPECT_NE(D3DXLoadMeshFromXResource(nullptr, "MISSING", RT_RCDATA, 0, &device, nullptr, nullptr,
                                      &count, &fromResource),
            S_OK);
  EXPECT_EQ(fromResource, nullptr);
  WinAddResources(nullptr, 0);
}

TEST(MeshLoad, OneMeshObjectFromAnOpenFile) {
  FakeDevice device;
  const Bytes text = ReadFile("frames.x");
  IDirectXFile* file = nullptr;
  DirectXFileCreate(&file);
  file->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
  DXFILELOADMEMORY source{const_cast<std::uint8_t*>(text.data()), static_cast<DWORD>(text.size())};
  IDirectXFileEnumObject* objects = nullptr;
  ASSERT_EQ(file->CreateEnumObject(&source, DXFILELOAD_FROMMEMORY, &objects), S_OK);
  IDirectXFileData* top = nullptr;
  for (int i = 0; i < 4; ++i) {  // Header, Red, the matrix, then frame A
    // GetNextDataObject overwrites the pointer, so the previous reference is given back first.
    // After four rounds top holds frame A.
    if (top) top->Release();
    ASSERT_EQ(objects->GetNextDataObject(&top), S_OK);
  }
  IDirectXFileObject* child = nullptr;
  top->GetNextObject(&child);  // the frame's matrix
  child->Release();
  top->GetNextObject(&child);
  IDirectXFileData* meshData = nullptr;
  ASSERT_EQ(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&meshData)), S_OK);
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  ASSERT_EQ(D3DXLoadMeshFromXof(meshData, D3DXMESH_SYSTEMMEM, &device, nullptr, &materials, &count, &mesh), S_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 4u);
  EXPECT_EQ(mesh->GetNumFaces(), 2u);
  EXPECT_EQ(count, 1u);
  const std::vector<float> f = mesh_test::Floats(mesh_test::Read(mesh));
  // x cannot show that the transform is left out, since frame A would also give 2 * -1 + 1 = -1. y
  // can: it stays -1, where the frame would make it 2 * -1 + 2 = 0.
  EXPECT_FLOAT_EQ(f[0], -1.0f);  // no frame transform for a single object
  EXPECT_FLOAT_EQ(f[1], -1.0f);
  // A frame is not a mesh.
  ID3DXMesh* none = nullptr;
  // top is frame A, which does contain a mesh. The call still fails because it takes a mesh object
  // and does not search a frame's children.
  EXPECT_NE(D3DXLoadMeshFromXof(top, 0, &device, nullptr, nullptr, nullptr, &none), S_OK);
  mesh->Release();
  materials->Release();
  meshData->Release();
  child->Release();
  top->Release();
  objects->Release();
  file->Release();
}

// Expected results for one sample. An fvf of 0 skips the exact format and the vertex comparison;
// such a sample has to carry a diffuse colour instead.
struct Sample {
  const char* file;
  DWORD fvf;
  DWORD materials;
};

TEST(MeshLoad, ThirdPartySamplesGiveTheirVertexAndFaceCounts) {
  FakeDevice device;
  const Sample samples[] = {
      {"test_cube_text.x", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 1},
      {"test_cube_binary.x", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 1},
      {"test_cube_compressed.x", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 1},
      {"kwxport_test_cubewithvcolors.x", 0, 3},
  };
  std::vector<float> reference;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.file);
    Loaded l(ReadFile(s.file), &device);
    ASSERT_EQ(l.hr, S_OK);
    EXPECT_EQ(l.mesh->GetNumVertices(), 24u);
    EXPECT_EQ(l.mesh->GetNumFaces(), 12u);
    EXPECT_EQ(l.count, s.materials);
    if (s.fvf) {
      EXPECT_EQ(l.mesh->GetFVF(), s.fvf);
      const std::vector<float> f = mesh_test::Floats(mesh_test::Read(l.mesh));
      // The first sample with a format, the text cube, becomes the reference for the binary and
      // compressed cubes, so the order of the array matters.
      if (reference.empty()) reference = f;
      ASSERT_EQ(f.size(), reference.size());
      for (std::size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(f[i], reference[i], 1e-5f) << i;
    } else {
      EXPECT_TRUE(l.mesh->GetFVF() & D3DFVF_DIFFUSE);
    }
  }
}

TEST(MeshLoad, BadMeshDataFails) {
  FakeDevice device;
  // After the frame without a mesh, each text breaks one rule: index 7 with three vertices,
  // material 4 in a list of one, one texture coordinate for three vertices, and a mesh without
  // vertices or faces.
  const char* cases[] = {
      "xof 0303txt 0032\nFrame F { }\n",                                            // no mesh
      "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n",    // index past the vertices
      "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 4;; } }\n",
      "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 1; 0;0;; } }\n",
      "xof 0303txt 0032\nMesh M { 0; 0; }\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const Bytes b(text, text + std::strlen(text));
    Loaded l(b, &device);
    EXPECT_NE(l.hr, S_OK);
    EXPECT_EQ(l.mesh, nullptr);
  }
}

}  // namespace
