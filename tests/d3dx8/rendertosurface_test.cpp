#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3dx8_rendertosurface.h"
#include "d3dx8_texture.h"
#include "fake_device.h"

namespace {

using testing_device::Counted;
using testing_device::FakeDevice;

using Log = std::vector<std::string>;

class RenderToSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(D3DXCreateTexture(&device_, 256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                D3DPOOL_DEFAULT, &texture_),
              D3D_OK);
    ASSERT_EQ(texture_->GetSurfaceLevel(0, &surface_), D3D_OK);
    device_.log.clear();
  }
  void TearDown() override {
    surface_->Release();
    texture_->Release();
    EXPECT_EQ(Counted<IDirect3DTexture8>::alive, 0);
    EXPECT_EQ(device_.backBuffer->refs, 2u) << "held by the device and the test";
    EXPECT_EQ(device_.backDepth->refs, 2u);
  }

  FakeDevice device_;
  IDirect3DTexture8* texture_ = nullptr;
  IDirect3DSurface8* surface_ = nullptr;
};

TEST_F(RenderToSurfaceTest, SceneGoesToTheSurfaceWithItsOwnDepthAndComesBack) {
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(&device_, 256, 256, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16,
                                      &rts),
            D3D_OK);
  ASSERT_EQ(device_.depthSurfaces.size(), 1u);
  EXPECT_EQ(device_.depthSurfaces[0]->desc.Width, 256u);
  EXPECT_EQ(device_.depthSurfaces[0]->desc.Height, 256u);
  EXPECT_EQ(device_.depthSurfaces[0]->desc.Format, D3DFMT_D16);
  D3DXRTS_DESC desc{};
  ASSERT_EQ(rts->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 256u);
  EXPECT_EQ(desc.DepthStencil, TRUE);

  for (int frame = 0; frame < 2; ++frame) {
    device_.log.clear();
    ASSERT_EQ(rts->BeginScene(surface_, nullptr), D3D_OK);
    EXPECT_EQ(device_.log, (Log{"target level0 depth depth0", "viewport 0 0 256 256", "begin"}));
    EXPECT_EQ(device_.currentTarget, surface_);
    device_.log.clear();
    ASSERT_EQ(rts->EndScene(), D3D_OK);
    EXPECT_EQ(device_.log, (Log{"end", "target back depth backdepth", "viewport 0 0 640 480"}));
    EXPECT_EQ(device_.currentTarget, device_.backBuffer);
    EXPECT_EQ(device_.currentDepth, device_.backDepth);
  }
  EXPECT_EQ(rts->Release(), 0u);
  EXPECT_EQ(Counted<IDirect3DSurface8>::alive, 3) << "back buffer, its depth, level 0";
}

TEST_F(RenderToSurfaceTest, GivenViewportNoDepthAndMisuse) {
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(&device_, 256, 256, D3DFMT_A8R8G8B8, FALSE, D3DFMT_D16,
                                      &rts),
            D3D_OK);
  EXPECT_TRUE(device_.depthSurfaces.empty());
  EXPECT_EQ(rts->EndScene(), D3DERR_INVALIDCALL) << "no scene begun";
  EXPECT_EQ(rts->BeginScene(nullptr, nullptr), D3DERR_INVALIDCALL);
  const D3DVIEWPORT8 part{8, 16, 100, 50, 0.0f, 1.0f};
  ASSERT_EQ(rts->BeginScene(surface_, &part), D3D_OK);
  EXPECT_EQ(rts->BeginScene(surface_, &part), D3DERR_INVALIDCALL) << "already in a scene";
  EXPECT_EQ(device_.log, (Log{"target level0 depth none", "viewport 8 16 100 50", "begin"}));
  ASSERT_EQ(rts->EndScene(), D3D_OK);
  EXPECT_EQ(device_.currentDepth, device_.backDepth);
  rts->Release();

  EXPECT_EQ(D3DXCreateRenderToSurface(&device_, 0, 256, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16, &rts),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(rts, nullptr);
}

TEST_F(RenderToSurfaceTest, LostDeviceDropsTheDepthBufferAndResetRestoresIt) {
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(&device_, 256, 256, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16,
                                      &rts),
            D3D_OK);
  const int before = Counted<IDirect3DSurface8>::alive;
  rts->OnLostDevice();
  EXPECT_EQ(Counted<IDirect3DSurface8>::alive, before - 1);
  EXPECT_EQ(rts->BeginScene(surface_, nullptr), D3DERR_INVALIDCALL);
  rts->OnResetDevice();
  EXPECT_EQ(rts->BeginScene(surface_, nullptr), D3D_OK);
  EXPECT_EQ(device_.log.front(), "target level0 depth depth1");
  rts->EndScene();
  rts->Release();
}

}  // namespace
