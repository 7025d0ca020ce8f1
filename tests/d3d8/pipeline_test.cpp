// Render conformance: small scenes on the real GL path, expected pixels worked out by hand from
// Direct3D 8's formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "d3d8_testing.h"
#include "render_helpers.h"

using namespace d3d8test;

namespace {

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override { make(64, 64); }
  void TearDown() override {
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
  }
  void make(UINT w, UINT h) {
    if (device) device->Release();
    width = w, height = h;
    device = D3D8CreateTestDevice(w, h);
    ASSERT_NE(device, nullptr);
  }
  void clear(D3DCOLOR c = 0xff000000) { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, 1.0f, 0); }
  // A quad with its top-left corner at pixel (x, y) of w x h pixels, in pixel space.
  void quad(float x, float y, float w, float h, D3DCOLOR c, float z = 0.5f) {
    const float l = x - width / 2.0f, t = height / 2.0f - y;
    const QuadVertex v[4] = {{l, t - h, z, c, 0, 1}, {l, t, z, c, 0, 0}, {l + w, t - h, z, c, 1, 1}, {l + w, t, z, c, 1, 0}};
    DrawStrip(device, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, v);
  }
  IDirect3DDevice8* device = nullptr;
  UINT width = 0, height = 0;
};

TEST_F(Pipeline, UntexturedQuadShowsVertexColourAtExactPixels) {
  PixelSpace(device, width, height);
  clear();
  quad(10, 20, 8, 4, 0xff00ff00);
  const Picture p = ReadBack(device);
  int l, t, r, b;
  ASSERT_TRUE(p.bounds(0, &l, &t, &r, &b));
  EXPECT_EQ(l, 10);
  EXPECT_EQ(t, 20);
  EXPECT_EQ(r, 17);
  EXPECT_EQ(b, 23);
  EXPECT_EQ(p.rgb(12, 21), 0x00ff00u);
}

}  // namespace
