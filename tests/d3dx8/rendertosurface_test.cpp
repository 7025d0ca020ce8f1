/*
 * Checks that a scene drawn through ID3DXRenderToSurface goes to a texture's surface and that the
 * device's own target, depth buffer and viewport come back afterwards. No graphics hardware is
 * involved: a fake device records the calls it gets, and ExpectCalls compares them in order with a
 * list of steps. The record keeps growing until a test clears it, so each comparison covers
 * everything since the last clear. Counts of live objects and references show whether anything is
 * still held at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3dx8_rendertosurface.h"
#include "d3dx8_texture.h"
#include "fake_device.h"

namespace {

using testing_device::Counted;
using testing_device::FakeDevice;

using d3d8::CallKind;
using testing_device::Identify;

// The render target, depth buffer and viewport a sequence of calls set, and its scene calls.
struct Step {
  // Decides which other fields count: target and depth for SetRenderTarget, viewport for
  // SetViewport. For other kinds just the kind is compared.
  CallKind kind;
  IUnknown* target = nullptr;
  IUnknown* depth = nullptr;
  D3DVIEWPORT8 viewport{};
};

// Checks the recorded calls against the steps, in order.
void ExpectCalls(const FakeDevice& device, const std::vector<Step>& steps) {
  // The loop indexes both lists by the same i, so a difference in length has to stop here. It ends
  // this function only; the calling test goes on.
  ASSERT_EQ(device.calls.size(), steps.size()) << device.Text();
  for (size_t i = 0; i < steps.size(); ++i) {
    const d3d8::Call& call = device.calls[i];
    const Step& step = steps[i];
    EXPECT_EQ(call.kind, step.kind) << i << "\n" << device.Text();
    if (step.kind == CallKind::SetRenderTarget) {
      EXPECT_EQ(call.objects[0], Identify(step.target)) << i;
      EXPECT_EQ(call.objects[1], Identify(step.depth)) << i;
    } else if (step.kind == CallKind::SetViewport) {
      ASSERT_TRUE(call.viewport) << i;
      EXPECT_EQ(call.viewport->X, step.viewport.X) << i;
      EXPECT_EQ(call.viewport->Y, step.viewport.Y) << i;
      EXPECT_EQ(call.viewport->Width, step.viewport.Width) << i;
      EXPECT_EQ(call.viewport->Height, step.viewport.Height) << i;
    }
  }
}

// Supplies a 256 x 256 render target texture and its level 0 surface, and checks after each test
// that no reference was left behind.
class RenderToSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(D3DXCreateTexture(&device_, 256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                D3DPOOL_DEFAULT, &texture_),
              D3D_OK);
    ASSERT_EQ(texture_->GetSurfaceLevel(0, &surface_), D3D_OK);
    // Drops the record of creating the texture, so the tests start from an empty list.
    device_.calls.clear();
  }
  void TearDown() override {
    surface_->Release();
    texture_->Release();
    EXPECT_EQ(Counted<IDirect3DTexture8>::alive, 0);
    // Whatever references a scene took on the back buffer and its depth must be given back by now,
    // or these counts are not 2.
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

  // The second frame shows that EndScene leaves the object ready for use again, and that the same
  // depth surface serves both frames.
  for (int frame = 0; frame < 2; ++frame) {
    device_.calls.clear();
    ASSERT_EQ(rts->BeginScene(surface_, nullptr), D3D_OK);
    // The target has to be set before the viewport, because SetRenderTarget resets the viewport to
    // the whole of the new target. The way back in EndScene keeps the same order.
    ExpectCalls(device_, {{CallKind::SetRenderTarget, surface_, device_.depthSurfaces[0]},
                          {CallKind::SetViewport, nullptr, nullptr, {0, 0, 256, 256, 0, 1}},
                          {CallKind::BeginScene}});
    EXPECT_EQ(device_.currentTarget, surface_);
    device_.calls.clear();
    ASSERT_EQ(rts->EndScene(), D3D_OK);
    ExpectCalls(device_, {{CallKind::EndScene},
                          {CallKind::SetRenderTarget, device_.backBuffer, device_.backDepth},
                          {CallKind::SetViewport, nullptr, nullptr, {0, 0, 640, 480, 0, 1}}});
    EXPECT_EQ(device_.currentTarget, device_.backBuffer);
    EXPECT_EQ(device_.currentDepth, device_.backDepth);
  }
  EXPECT_EQ(rts->Release(), 0u);
  // The depth surface made for rts has to be gone with it, which leaves the three named here.
  EXPECT_EQ(Counted<IDirect3DSurface8>::alive, 3) << "back buffer, its depth, level 0";
}

TEST_F(RenderToSurfaceTest, GivenViewportNoDepthAndMisuse) {
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(&device_, 256, 256, D3DFMT_A8R8G8B8, FALSE, D3DFMT_D16,
                                      &rts),
            D3D_OK);
  // With FALSE for the depth stencil the D3DFMT_D16 argument has no effect, and no depth surface
  // is made.
  EXPECT_TRUE(device_.depthSurfaces.empty());
  EXPECT_EQ(rts->EndScene(), D3DERR_INVALIDCALL) << "no scene begun";
  EXPECT_EQ(rts->BeginScene(nullptr, nullptr), D3DERR_INVALIDCALL);
  const D3DVIEWPORT8 part{8, 16, 100, 50, 0.0f, 1.0f};
  ASSERT_EQ(rts->BeginScene(surface_, &part), D3D_OK);
  EXPECT_EQ(rts->BeginScene(surface_, &part), D3DERR_INVALIDCALL) << "already in a scene";
  // The record was not cleared since SetUp, so these three calls also prove that the refused
  // EndScene and both refused BeginScene calls sent nothing to the device.
  ExpectCalls(device_, {{CallKind::SetRenderTarget, surface_, nullptr},
                        {CallKind::SetViewport, nullptr, nullptr, part},
                        {CallKind::BeginScene}});
  ASSERT_EQ(rts->EndScene(), D3D_OK);
  EXPECT_EQ(device_.currentDepth, device_.backDepth);
  rts->Release();

  EXPECT_EQ(D3DXCreateRenderToSurface(&device_, 0, 256, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16, &rts),
            D3DERR_INVALIDCALL);
  // rts still held the released object's address before this call, so null shows that a failed
  // creation overwrites it.
  EXPECT_EQ(rts, nullptr);
}

TEST_F(RenderToSurfaceTest, LostDeviceDropsTheDepthBufferAndResetRestoresIt) {
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(&device_, 256, 256, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16,
                                      &rts),
            D3D_OK);
  // Counted with the depth surface of rts included, so losing the device must bring the number
  // down by exactly one.
  const int before = Counted<IDirect3DSurface8>::alive;
  rts->OnLostDevice();
  EXPECT_EQ(Counted<IDirect3DSurface8>::alive, before - 1);
  // Without its depth buffer the object refuses to begin, and it must not count as being in a
  // scene, or the BeginScene after the reset would fail too.
  EXPECT_EQ(rts->BeginScene(surface_, nullptr), D3DERR_INVALIDCALL);
  rts->OnResetDevice();
  EXPECT_EQ(rts->BeginScene(surface_, nullptr), D3D_OK);
  ASSERT_FALSE(device_.calls.empty());
  // The list keeps an entry for each depth surface made, so the released one is still at index 0
  // and must not be used; the new one is at index 1.
  ASSERT_EQ(device_.depthSurfaces.size(), 2u);
  EXPECT_EQ(device_.calls.front().kind, CallKind::SetRenderTarget);
  EXPECT_EQ(device_.calls.front().objects[0], Identify(surface_));
  EXPECT_EQ(device_.calls.front().objects[1], Identify(device_.depthSurfaces[1])) << "the new depth buffer";
  rts->EndScene();
  rts->Release();
}

}  // namespace
