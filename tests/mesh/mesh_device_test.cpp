// Meshes on the real device: buffers from the device, DrawSubset through OpenGL.
#include <gtest/gtest.h>

#include <cstring>

#include "d3d8_testing.h"
#include "d3dx8_mesh.h"
#include "d3dx8_shapes.h"
#include "mesh_fixtures.h"

namespace {

TEST(MeshOnDevice, DrawSubsetShowsOnlyItsFaces) {
  IDirect3DDevice8* device = D3D8CreateTestDevice(64, 64);
  if (!device) GTEST_SKIP() << "no OpenGL 3.3 device";
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(t, &identity);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);

  // Left half of the screen is attribute 1 and the right half attribute 0; faces interleaved.
  const std::vector<float> v = {-1, -1, 0.5f, -1, 1, 0.5f, 0, 1, 0.5f, 0, -1, 0.5f,
                                0,  -1, 0.5f, 0,  1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f};
  ID3DXMesh* mesh = mesh_test::Make(device, D3DFVF_XYZ, v, {0, 1, 2, 4, 5, 6, 0, 2, 3, 4, 6, 7},
                                    {1, 0, 1, 0}, D3DXMESH_MANAGED);
  ASSERT_NE(mesh, nullptr);
  for (bool optimised : {false, true}) {
    SCOPED_TRACE(optimised);
    if (optimised) {
      ASSERT_EQ(mesh->OptimizeInplace(0x07000000, nullptr, nullptr, nullptr, nullptr), S_OK);
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(mesh->DrawSubset(0), S_OK);
    device->EndScene();
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(D3D8ReadBackBuffer(device, &pixels, &w, &h));
    EXPECT_EQ(pixels[32 * w + 48] & 0xffffff, 0xffffffu);  // right half: drawn white
    EXPECT_EQ(pixels[32 * w + 16] & 0xffffff, 0u);         // left half: not drawn
    EXPECT_EQ(pixels[10 * w + 60] & 0xffffff, 0xffffffu);
  }

  // A torus and a clone of it in the blend format, made and locked through the device.
  ID3DXMesh* torus = nullptr;
  ASSERT_EQ(D3DXCreateTorus(device, 8, 19, 16, 16, &torus, nullptr), S_OK);
  ASSERT_EQ(D3DXComputeNormals(torus, nullptr), S_OK);
  ID3DXMesh* blend = nullptr;
  ASSERT_EQ(torus->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x116, device, &blend), S_OK);
  const d3dxmesh::MeshData a = mesh_test::Read(torus), b = mesh_test::Read(blend);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(0, std::memcmp(a.vertices.data(), b.vertices.data(), 12));
  blend->Release();
  torus->Release();
  mesh->Release();
  device->Release();
}

}  // namespace
