// Render conformance: small scenes on the real GL path; the expected pixels are worked out by
// hand from Direct3D 8's formulas (values in 1/255 steps, a step of tolerance for rounding).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "d3d8_testing.h"
#include "render_helpers.h"

using namespace d3d8test;

namespace {

// Built twice: with the back buffer in the window's own framebuffer where the window can hold it,
// and (BACK_BUFFER_OBJECT) always in a framebuffer object; every expected pixel is the same.
#ifdef BACK_BUFFER_OBJECT
constexpr bool kBackBufferInWindow = false;
#else
constexpr bool kBackBufferInWindow = true;
#endif

class BackBufferPlacement : public ::testing::Environment {
 public:
  void SetUp() override {
    D3D8TestOverrides o;
    o.backBufferInWindow = kBackBufferInWindow;
    D3D8SetTestOverrides(&o);
  }
  void TearDown() override { D3D8SetTestOverrides(nullptr); }
};
::testing::Environment* const kPlacement = ::testing::AddGlobalTestEnvironment(new BackBufferPlacement);

constexpr DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override { make(64, 64); }
  void TearDown() override {
    for (IDirect3DTexture8* t : textures) t->Release();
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
  void clear(D3DCOLOR c = 0xff000000) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, 1.0f, 0);
  }
  // A quad with its top-left corner at pixel (x, y), w x h pixels, in pixel space.
  void quad(float x, float y, float w, float h, D3DCOLOR c, float z = 0.5f) {
    const float l = x - width / 2.0f, t = height / 2.0f - y;
    const QuadVertex v[4] = {{l, t - h, z, c, 0, 1}, {l, t, z, c, 0, 0},
                             {l + w, t - h, z, c, 1, 1}, {l + w, t, z, c, 1, 0}};
    DrawStrip(device, kQuadFvf, v);
  }
  IDirect3DTexture8* keep(IDirect3DTexture8* t) {
    textures.push_back(t);
    return t;
  }
  IDirect3DDevice8* device = nullptr;
  UINT width = 0, height = 0;
  std::vector<IDirect3DTexture8*> textures;
};

void ExpectRgb(uint32_t argb, int r, int g, int b, int tolerance = 1) {
  EXPECT_NEAR(Channel(argb, 16), r, tolerance) << std::hex << argb;
  EXPECT_NEAR(Channel(argb, 8), g, tolerance) << std::hex << argb;
  EXPECT_NEAR(Channel(argb, 0), b, tolerance) << std::hex << argb;
}

// ---- Pixel centres and orientation --------------------------------------------------------------

TEST_F(Pipeline, BackBufferIsWhereThisBuildPutsIt) {
  EXPECT_EQ(D3D8BackBufferInWindow(device), kBackBufferInWindow);
}

// Quads placed the way the screen quads place themselves: vertices at +-size/2 around the
// origin, moved by the integer translation tx = x + w/2 - W/2, ty = -(y + h/2 - H/2), under
// an orthographic W x H projection. Direct3D puts pixel centres on integer coordinates and
// fills a pixel whose centre is inside, or on a top or left edge.
struct PlacedQuad {
  int w, h, x, y;
  int left, top, right, bottom;  // covered pixels, inclusive
};

class PixelCentres : public Pipeline, public ::testing::WithParamInterface<PlacedQuad> {};

TEST_P(PixelCentres, QuadCoversTheRowsAndColumnsOfDirect3DsRules) {
  const PlacedQuad q = GetParam();
  make(640, 480);
  PixelSpace(device, 640, 480);
  clear();
  const float hw = static_cast<float>(q.w) * 0.5f, hh = static_cast<float>(q.h) * 0.5f;
  const QuadVertex v[4] = {{-hw, -hh, 1.0f, 0xffffffff, 0, 1}, {-hw, hh, 1.0f, 0xffffffff, 0, 0},
                           {hw, -hh, 1.0f, 0xffffffff, 1, 1}, {hw, hh, 1.0f, 0xffffffff, 1, 0}};
  const int tx = q.x + q.w / 2 - 640 / 2, ty = -(q.y + q.h / 2 - 480 / 2);
  const D3DMATRIX world = Translation(static_cast<float>(tx), static_cast<float>(ty), 0);
  device->SetTransform(D3DTS_WORLD, &world);
  DrawStrip(device, kQuadFvf, v);
  const Picture p = ReadBack(device);
  int l = -1, t = -1, r = -1, b = -1;
  ASSERT_TRUE(p.Bounds(0, &l, &t, &r, &b));
  EXPECT_EQ(l, q.left);
  EXPECT_EQ(t, q.top);
  EXPECT_EQ(r, q.right);
  EXPECT_EQ(b, q.bottom);
  EXPECT_EQ(p.Count(0xffffff), static_cast<size_t>((q.right - q.left + 1) * (q.bottom - q.top + 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Quads, PixelCentres,
    ::testing::Values(
        // 181 wide at x = 10: left edge at 9.5, so column 10 is the first, 190 the last.
        PlacedQuad{181, 40, 10, 20, 10, 20, 190, 59},
        // Even sizes put the edges on pixel centres: top and left are in, bottom and right out.
        PlacedQuad{180, 40, 10, 20, 10, 20, 189, 59},
        // An odd height: top edge at 19.5, bottom at 60.5.
        PlacedQuad{20, 41, 100, 20, 100, 20, 119, 60},
        // The 640 x 480 letterbox bars (646 x 46 at (-2, -2) and (-2, 440)).
        PlacedQuad{646, 46, -2, -2, 0, 0, 639, 43}, PlacedQuad{646, 46, -2, 440, 0, 440, 639, 479},
        // The full-screen fader.
        PlacedQuad{640, 480, 0, 0, 0, 0, 639, 479}));

TEST_F(Pipeline, PretransformedVerticesAreScreenPixels) {
  clear();
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const ScreenVertex v[4] = {{10, 30, 0.5f, 1, 0xffff0000, 0, 1}, {10, 10, 0.5f, 1, 0xffff0000, 0, 0},
                             {20, 30, 0.5f, 1, 0xffff0000, 1, 1}, {20, 10, 0.5f, 1, 0xffff0000, 1, 0}};
  DrawStrip(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, v);
  const Picture p = ReadBack(device);
  int l, t, r, b;
  ASSERT_TRUE(p.Bounds(0, &l, &t, &r, &b));
  EXPECT_EQ(l, 10);
  EXPECT_EQ(t, 10);
  EXPECT_EQ(r, 19);
  EXPECT_EQ(b, 29);
  EXPECT_EQ(p.Rgb(15, 15), 0xff0000u);
}

// Direct3D's rule for an edge through a pixel centre: the pixel is drawn when the edge is a left
// edge (not horizontal, interior to its right) or a top edge (horizontal, interior below), and
// not otherwise. A shallow diagonal is where nudging the samples down-right gets this wrong: the
// triangles below have a diagonal of slope 1/2 through the centres (2j, j) from their corner.
struct SlantedCase {
  const char* name;
  float x[3], y[3];
  int first[4], last[4];  // covered columns of rows 16..19, inclusive; first > last for none
};

class SlantedEdges : public Pipeline, public ::testing::WithParamInterface<SlantedCase> {};

TEST_P(SlantedEdges, CentresOnAnEdgeFollowTheTopLeftRule) {
  const SlantedCase c = GetParam();
  clear();
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ScreenVertex v[3];
  for (int i = 0; i < 3; ++i) v[i] = {c.x[i], c.y[i], 0.5f, 1, 0xffffffff, 0, 0};
  device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex));
  const Picture p = ReadBack(device);
  size_t expected = 0;
  for (UINT y = 0; y < p.height; ++y)
    for (UINT x = 0; x < p.width; ++x) {
      const int row = static_cast<int>(y) - 16, col = static_cast<int>(x);
      const bool in = row >= 0 && row < 4 && col >= c.first[row] && col <= c.last[row];
      expected += in;
      EXPECT_EQ(p.Rgb(x, y), in ? 0xffffffu : 0u) << "pixel (" << x << ", " << y << ")";
    }
  EXPECT_EQ(p.Count(0xffffff), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, SlantedEdges,
    ::testing::Values(
        // Diagonal (16,16)-(24,20) with the interior above it: a left edge, so (18,17), (20,18)
        // and (22,19) are in; x = 24 is a right edge and out; y = 16 is a top edge and in: 20 pixels.
        SlantedCase{"LeftEdgeInteriorAbove", {16, 24, 24}, {16, 16, 20}, {16, 18, 20, 22}, {23, 23, 23, 23}},
        // The same diagonal with the interior below it: a right edge, its centres out; y = 20 is
        // a bottom edge and out; x = 16 is a left edge and in: 12 pixels.
        SlantedCase{"RightEdgeInteriorBelow", {16, 24, 16}, {16, 20, 20}, {16, 16, 16, 16}, {15, 17, 19, 21}},
        // Mirrored: diagonal (24,16)-(16,20) with the interior above it is a right edge...
        SlantedCase{"RightEdgeInteriorAbove", {24, 16, 16}, {16, 16, 20}, {16, 16, 16, 16}, {23, 21, 19, 17}},
        // ...and with the interior below it a left edge.
        SlantedCase{"LeftEdgeInteriorBelow", {24, 24, 16}, {16, 20, 20}, {24, 22, 20, 18}, {23, 23, 23, 23}}),
    [](const ::testing::TestParamInfo<SlantedCase>& info) { return std::string(info.param.name); });

// Bilinear filtering with texel centres at (i + 0.5) / size: a sample at v takes rows
// floor(v * size - 0.5) and the next, weighted by the fraction, both wrapped. An 8 x 8 texture
// drawn one texel per pixel with v = 0 on the centres of pixel row 8 puts every sample halfway
// between two rows; on row 8 those are row 7 and row 0, across the wrap.
TEST_F(Pipeline, BilinearSamplesHalfwayBetweenRowsIncludingAcrossTheWrap) {
  static constexpr int kRow[8] = {254, 160, 80, 0, 0, 0, 0, 40};
  device->SetTexture(0, keep(MakeTexture(device, 8, 8, [](UINT, UINT y) {
                       return 0xff000000u | static_cast<uint32_t>(kRow[y]) << 8;
                     })));
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  clear();
  const ScreenVertex v[4] = {{8, 16, 0.5f, 1, 0xffffffff, 0, 1}, {8, 8, 0.5f, 1, 0xffffffff, 0, 0},
                             {16, 16, 0.5f, 1, 0xffffffff, 1, 1}, {16, 8, 0.5f, 1, 0xffffffff, 1, 0}};
  DrawStrip(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, v);
  const Picture p = ReadBack(device);
  // (row 7 + row 0) / 2, (row 0 + row 1) / 2, ... (row 6 + row 7) / 2: all exact halves.
  const int expected[8] = {147, 207, 120, 40, 0, 0, 0, 20};
  for (int row = 0; row < 8; ++row)
    for (int x = 8; x < 16; ++x)
      EXPECT_NEAR(Channel(p.At(x, 8 + row), 8), expected[row], 1) << "pixel (" << x << ", " << 8 + row << ")";
}

// Point sampling takes texel floor(u * size), wrapped after: an address exactly on a texel
// boundary takes the texel that starts there. A 16 x 16 pixel quad over an 8 x 8 wrapping
// texture, u and v = 0 on the centres of column and row 16 and stepping +-1/16 a pixel, puts
// u * 8 on a whole number at every even column (and v * 8 at every even row). Where u falls to
// the right, column 16 (u = 0) must show texel column 0, not column 7 from the far edge.
struct PointCase {
  const char* name;
  float du, dv;  // u and v steps per pixel
};

class PointSampling : public Pipeline, public ::testing::WithParamInterface<PointCase> {};

TEST_P(PointSampling, AddressOnATexelBoundaryTakesTheTexelStartingThere) {
  const PointCase c = GetParam();
  device->SetTexture(0, keep(MakeTexture(device, 8, 8, [](UINT x, UINT y) {
                       return 0xff000000u | (32 * x + 16) << 16 | (32 * y + 16) << 8;
                     })));
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  clear();
  // Corners at pixel centres 8 and 24: u = du * (x - 16), v = dv * (y - 16).
  const float u0 = -8 * c.du, u1 = 8 * c.du, v0 = -8 * c.dv, v1 = 8 * c.dv;
  const ScreenVertex v[4] = {{8, 24, 0.5f, 1, 0xffffffff, u0, v1}, {8, 8, 0.5f, 1, 0xffffffff, u0, v0},
                             {24, 24, 0.5f, 1, 0xffffffff, u1, v1}, {24, 8, 0.5f, 1, 0xffffffff, u1, v0}};
  DrawStrip(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, v);
  const Picture p = ReadBack(device);
  const auto texel = [](float step, int pixel) {
    const int t = static_cast<int>(std::floor(step * static_cast<float>(pixel - 16) * 8.0f));
    return (t % 8 + 8) % 8;
  };
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 24; ++x) {
      const uint32_t want = static_cast<uint32_t>(32 * texel(c.du, x) + 16) << 16 |
                            static_cast<uint32_t>(32 * texel(c.dv, y) + 16) << 8;
      EXPECT_EQ(p.Rgb(static_cast<UINT>(x), static_cast<UINT>(y)), want) << "pixel (" << x << ", " << y << ")";
    }
  // Worked by hand: pixel (16, 16) samples (0, 0), texel (0, 0), in every direction; pixel
  // (15, 15) samples -1/16 (texel 7) along a forward axis and +1/16 (texel 0) along a backward one.
  EXPECT_EQ(p.Rgb(16, 16), 0x101000u);
  EXPECT_EQ(p.Rgb(15, 15), (c.du > 0 ? 0xf00000u : 0x100000u) | (c.dv > 0 ? 0xf000u : 0x1000u));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, PointSampling,
    ::testing::Values(PointCase{"Forwards", 1.0f / 16, 1.0f / 16}, PointCase{"Backwards", -1.0f / 16, -1.0f / 16},
                      PointCase{"UBackwards", -1.0f / 16, 1.0f / 16}, PointCase{"VBackwards", 1.0f / 16, -1.0f / 16}),
    [](const ::testing::TestParamInfo<PointCase>& info) { return std::string(info.param.name); });

// Texel rows go top to bottom and A8R8G8B8 texels are B, G, R, A bytes in memory.
TEST_F(Pipeline, TextureRowZeroIsAtVZeroAndTexelsAreBgraBytes) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  keep(texture);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const BYTE rows[2][8] = {{0, 0, 255, 255, 0, 255, 0, 255},     // red, green
                           {255, 0, 0, 255, 255, 255, 255, 255}};  // blue, white
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, rows[y], 8);
  texture->UnlockRect(0);
  PixelSpace(device, width, height);
  device->SetTexture(0, texture);
  clear();
  quad(0, 0, 64, 64, 0xffffffff);
  const Picture p = ReadBack(device);
  EXPECT_EQ(p.Rgb(10, 10), 0xff0000u);
  EXPECT_EQ(p.Rgb(50, 10), 0x00ff00u);
  EXPECT_EQ(p.Rgb(10, 50), 0x0000ffu);
  EXPECT_EQ(p.Rgb(50, 50), 0xffffffu);
}

// ---- Texture stages -------------------------------------------------------------------------

struct StageCase {
  const char* name;
  DWORD op;
  int r, g, b;
};

class StageOps : public Pipeline, public ::testing::WithParamInterface<StageCase> {};

// Stage 0 selects texture 0 = (128, 64, 32); stage 1 combines texture 1 = (128, 128, 128) as
// arg1 with the current colour as arg2; every stage result is clamped to 0..1.
TEST_P(StageOps, SecondStageCombinesTextureOneWithCurrent) {
  const StageCase c = GetParam();
  PixelSpace(device, width, height);
  device->SetTexture(0, keep(SolidTexture(device, 0xff804020)));
  device->SetTexture(1, keep(SolidTexture(device, 0xff808080)));
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(1, D3DTSS_COLOROP, c.op);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  clear();
  quad(0, 0, 64, 64, 0xff0000ff);
  ExpectRgb(ReadBack(device).At(32, 32), c.r, c.g, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, StageOps,
    ::testing::Values(StageCase{"modulate", D3DTOP_MODULATE, 64, 32, 16},
                      StageCase{"modulate2x", D3DTOP_MODULATE2X, 128, 64, 32},
                      StageCase{"modulate4x_clamps", D3DTOP_MODULATE4X, 255, 128, 64},
                      StageCase{"add_clamps", D3DTOP_ADD, 255, 192, 160},
                      StageCase{"addsigned", D3DTOP_ADDSIGNED, 128, 64, 32},
                      StageCase{"subtract_clamps_at_zero", D3DTOP_SUBTRACT, 0, 64, 96},
                      StageCase{"addsmooth", D3DTOP_ADDSMOOTH, 192, 160, 144},
                      StageCase{"selectarg1", D3DTOP_SELECTARG1, 128, 128, 128},
                      StageCase{"selectarg2", D3DTOP_SELECTARG2, 128, 64, 32},
                      StageCase{"disabled_stage_passes_current", D3DTOP_DISABLE, 128, 64, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipeline, DefaultStageZeroModulatesTextureWithDiffuse) {
  PixelSpace(device, width, height);
  device->SetTexture(0, keep(SolidTexture(device, 0xff808080)));
  clear();
  quad(0, 0, 64, 64, 0xffff8000);
  ExpectRgb(ReadBack(device).At(32, 32), 128, 64, 0);
}

// A stage that reads a texture while none is bound ends the cascade: an untextured quad shows
// its vertex colour and its vertex alpha.
TEST_F(Pipeline, UntexturedQuadShowsVertexColourAndAlpha) {
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  clear(0xff0000ff);
  quad(0, 0, 64, 64, 0x80ff0000);
  ExpectRgb(ReadBack(device).At(32, 32), 128, 0, 127);
}

TEST_F(Pipeline, StageOneWithoutItsTextureLeavesStageZeroResult) {
  PixelSpace(device, width, height);
  device->SetTexture(0, keep(SolidTexture(device, 0xff408020)));
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  clear();
  quad(0, 0, 64, 64, 0xffffffff);
  ExpectRgb(ReadBack(device).At(32, 32), 0x40, 0x80, 0x20);
}

// Texels with alpha 0 (what a colour key leaves) vanish under source-alpha blending.
TEST_F(Pipeline, TransparentTexelsLeaveTheBackground) {
  IDirect3DTexture8* t = keep(MakeTexture(device, 2, 1, [](UINT x, UINT) -> uint32_t {
    return x == 0 ? 0x00000000u : 0xffffff00u;
  }));
  PixelSpace(device, width, height);
  device->SetTexture(0, t);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  clear(0xff0000ff);
  quad(0, 0, 64, 64, 0xffffffff);
  const Picture p = ReadBack(device);
  EXPECT_EQ(p.Rgb(10, 32), 0x0000ffu);
  EXPECT_EQ(p.Rgb(50, 32), 0xffff00u);
}

// A 64 x 64 texture drawn on 16 x 16 pixels is minified four times: with a mip filter the
// third level (16 x 16) shows; without one, level 0.
TEST_F(Pipeline, MipFilterPicksTheLevelOfTheMinification) {
  IDirect3DTexture8* t = nullptr;
  ASSERT_EQ(device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t), D3D_OK);
  keep(t);
  const uint32_t colours[7] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xffff00ff, 0xff00ffff, 0xffffffff};
  for (UINT level = 0; level < t->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT r;
    ASSERT_EQ(t->LockRect(level, &r, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<BYTE*>(r.pBits) + y * r.Pitch)[x] = colours[level];
    t->UnlockRect(level);
  }
  PixelSpace(device, width, height);
  device->SetTexture(0, t);
  clear();
  quad(8, 8, 16, 16, 0xffffffff);
  EXPECT_EQ(ReadBack(device).Rgb(16, 16), 0xff0000u);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
  quad(8, 8, 16, 16, 0xffffffff);
  EXPECT_EQ(ReadBack(device).Rgb(16, 16), 0x0000ffu);
}

// ---- Texture coordinates ----------------------------------------------------------------------

// Texel (x, y) of a 256 x 256 texture holds red x and green y, so a point-sampled colour reads
// back the coordinates it was sampled at.
uint32_t CoordinateTexel(UINT x, UINT y) { return 0xff000000u | (x << 16) | (y << 8); }

D3DMATRIX SphereMap() {
  D3DMATRIX m = Identity();
  m._11 = 0.5f, m._22 = -0.5f, m._41 = 0.5f, m._42 = 0.5f;
  return m;
}

struct NormalCase {
  float nx, ny, nz;
  int texelX, texelY;  // u = 0.5 nx + 0.5, v = 0.5 - 0.5 ny, times 256
};

class SphereMapping : public Pipeline, public ::testing::WithParamInterface<NormalCase> {};

TEST_P(SphereMapping, CameraSpaceNormalThroughTheSphereMatrixGivesUV) {
  const NormalCase c = GetParam();
  PixelSpace(device, width, height);
  device->SetTexture(0, keep(MakeTexture(device, 256, 256, CoordinateTexel)));
  const D3DMATRIX sphere = SphereMap();
  device->SetTransform(D3DTS_TEXTURE0, &sphere);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  clear();
  const LitVertex v[4] = {{-32, -32, 0.5f, c.nx, c.ny, c.nz, 0, 0}, {-32, 32, 0.5f, c.nx, c.ny, c.nz, 0, 0},
                          {32, -32, 0.5f, c.nx, c.ny, c.nz, 0, 0}, {32, 32, 0.5f, c.nx, c.ny, c.nz, 0, 0}};
  DrawStrip(device, kLitFvf, v);
  const uint32_t p = ReadBack(device).At(32, 32);
  EXPECT_EQ(Channel(p, 16), c.texelX);
  EXPECT_EQ(Channel(p, 8), c.texelY);
}

INSTANTIATE_TEST_SUITE_P(Normals, SphereMapping,
                         ::testing::Values(NormalCase{0.56640625f, 0.68359375f, 0.4f, 200, 40},
                                           NormalCase{-0.49609375f, -0.49609375f, 0.7f, 64, 191},
                                           NormalCase{0.00390625f, -0.00390625f, -1.0f, 128, 128}));

// A two-component coordinate enters the matrix as (u, v, 1, 0): the scroll matrix's third row
// shifts u by d.
TEST_F(Pipeline, ScrollMatrixShiftsTwoComponentCoordinates) {
  PixelSpace(device, width, height);
  device->SetTexture(0, keep(MakeTexture(device, 256, 256, CoordinateTexel)));
  D3DMATRIX scroll = Identity();
  scroll._31 = 0.25f;
  device->SetTransform(D3DTS_TEXTURE0, &scroll);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  clear();
  const float u = 10.5f / 256, v = 20.5f / 256;
  const QuadVertex q[4] = {{-32, -32, 0.5f, ~0u, u, v}, {-32, 32, 0.5f, ~0u, u, v},
                           {32, -32, 0.5f, ~0u, u, v}, {32, 32, 0.5f, ~0u, u, v}};
  DrawStrip(device, kQuadFvf, q);
  uint32_t p = ReadBack(device).At(32, 32);
  EXPECT_EQ(Channel(p, 16), 10 + 64);
  EXPECT_EQ(Channel(p, 8), 20);
  // Switched off, the same matrix no longer applies.
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  DrawStrip(device, kQuadFvf, q);
  p = ReadBack(device).At(32, 32);
  EXPECT_EQ(Channel(p, 16), 10);
}

// ---- Lighting ---------------------------------------------------------------------------------

struct LightCase {
  const char* name;
  D3DCOLORVALUE diffuse, ambient, emissive;
  D3DCOLOR globalAmbient;
  D3DCOLORVALUE lightAmbient;
  D3DVECTOR direction;
  int r, g, b;  // on black, weighted by the lit alpha
};

class Lighting : public Pipeline, public ::testing::WithParamInterface<LightCase> {};

// colour = emissive + ambient x (global ambient + light ambient) + diffuse x light x max(N.L, 0),
// clamped; alpha = diffuse alpha (shown by blending onto black). The quad faces the camera: N = (0, 0, -1).
TEST_P(Lighting, DirectionalLightGivesDirect3DsFormula) {
  const LightCase c = GetParam();
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, c.globalAmbient);
  D3DMATERIAL8 m{};
  m.Diffuse = c.diffuse, m.Ambient = c.ambient, m.Emissive = c.emissive;
  device->SetMaterial(&m);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 0};
  light.Ambient = c.lightAmbient;
  light.Direction = c.direction;
  light.Range = 1000;
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);  // shows the lit alpha
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  clear();
  const LitVertex v[4] = {{-32, -32, 0.5f, 0, 0, -1, 0, 0}, {-32, 32, 0.5f, 0, 0, -1, 0, 0},
                          {32, -32, 0.5f, 0, 0, -1, 0, 0}, {32, 32, 0.5f, 0, 0, -1, 0, 0}};
  DrawStrip(device, kLitFvf, v);
  ExpectRgb(ReadBack(device).At(32, 32), c.r, c.g, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Materials, Lighting,
    ::testing::Values(
        LightCase{"diffuse_only", {0.5f, 0.25f, 0.75f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, {0, 0, 0, 0},
                  {0, 0, 1}, 128, 64, 191},
        LightCase{"global_ambient", {0.5f, 0.25f, 0.75f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 0x00404040,
                  {0, 0, 0, 0}, {0, 0, 1}, 191, 128, 255},
        LightCase{"clamped", {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 0xff808080, {0, 0, 0, 0},
                  {0, 0, 1}, 255, 255, 255},
        LightCase{"oblique_light", {1, 1, 1, 0.5f}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0,
                  {0, 0, 0, 0}, {0, -0.70710677f, 0.70710677f}, 90, 90, 90},
        LightCase{"light_ambient_and_emissive", {0, 0, 0, 1}, {1, 0.5f, 0, 1}, {0, 0, 0.5f, 0}, 0,
                  {0.25f, 0.25f, 0.25f, 0}, {0, 0, 1}, 64, 32, 128},
        LightCase{"back_facing_light_adds_nothing", {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0x00202020,
                  {0, 0, 0, 0}, {0, 0, -1}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Normals go through the inverse transpose of world x view and are not renormalised: a world
// scale of 2 halves the diffuse term unless D3DRS_NORMALIZENORMALS is on.
TEST_F(Pipeline, ScaledNormalsAreNotRenormalised) {
  PixelSpace(device, width, height);
  const D3DMATRIX scale = Scaling(2, 2, 2);
  device->SetTransform(D3DTS_WORLD, &scale);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL8 m{};
  m.Diffuse = {1, 1, 1, 1};
  device->SetMaterial(&m);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 0};
  light.Direction = {0, 0, 1};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  const LitVertex v[4] = {{-16, -16, 0.25f, 0, 0, -1, 0, 0}, {-16, 16, 0.25f, 0, 0, -1, 0, 0},
                          {16, -16, 0.25f, 0, 0, -1, 0, 0}, {16, 16, 0.25f, 0, 0, -1, 0, 0}};
  clear();
  DrawStrip(device, kLitFvf, v);
  ExpectRgb(ReadBack(device).At(32, 32), 128, 128, 128);
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  DrawStrip(device, kLitFvf, v);
  ExpectRgb(ReadBack(device).At(32, 32), 255, 255, 255);
}

// A point light: all-zero attenuation means none; beyond its range it adds nothing.
TEST_F(Pipeline, PointLightRangeAndZeroAttenuation) {
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL8 m{};
  m.Diffuse = {1, 1, 1, 1};
  device->SetMaterial(&m);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {1, 1, 1, 0};
  light.Position = {0, 0, -100};
  light.Range = 1000;
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  const LitVertex v[4] = {{-2, -2, 0.5f, 0, 0, -1, 0, 0}, {-2, 2, 0.5f, 0, 0, -1, 0, 0},
                          {2, -2, 0.5f, 0, 0, -1, 0, 0}, {2, 2, 0.5f, 0, 0, -1, 0, 0}};
  clear();
  DrawStrip(device, kLitFvf, v);
  ExpectRgb(ReadBack(device).At(32, 32), 255, 255, 255, 2);
  light.Range = 50;
  device->SetLight(0, &light);
  DrawStrip(device, kLitFvf, v);
  ExpectRgb(ReadBack(device).At(32, 32), 0, 0, 0);
  light.Range = 1000;
  light.Attenuation0 = 2;
  device->SetLight(0, &light);
  DrawStrip(device, kLitFvf, v);
  ExpectRgb(ReadBack(device).At(32, 32), 128, 128, 128, 2);
}

// ---- Fog ----------------------------------------------------------------------------------------

struct FogCase {
  float z;
  int grey;  // black object, white fog: 255 x (1 - f), f = (end - z) / (end - start) clamped
};

class LinearFog : public Pipeline, public ::testing::WithParamInterface<FogCase> {};

TEST_P(LinearFog, FactorFollowsCameraDepth) {
  const FogCase c = GetParam();
  PixelSpace(device, width, height);
  const D3DMATRIX ortho = OrthoLH(64, 64, 0, 100);
  device->SetTransform(D3DTS_PROJECTION, &ortho);
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGCOLOR, 0xffffffff);
  device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  device->SetRenderState(D3DRS_FOGSTART, F2D(10.0f));
  device->SetRenderState(D3DRS_FOGEND, F2D(30.0f));
  device->SetRenderState(D3DRS_FOGDENSITY, F2D(0.0f));
  clear(0xff00ff00);
  quad(0, 0, 64, 64, 0xff000000, c.z);
  const int g = c.grey;
  ExpectRgb(ReadBack(device).At(32, 32), g, g, g);
}

INSTANTIATE_TEST_SUITE_P(Depths, LinearFog,
                         ::testing::Values(FogCase{5, 0}, FogCase{10, 0}, FogCase{15, 64},
                                           FogCase{20, 128}, FogCase{30, 255}, FogCase{45, 255}));

// ---- Points -------------------------------------------------------------------------------------

// size = point size x viewport height x sqrt(1 / (A + B d + C d^2)), with A = B = 0, C = 1:
// size x 64 / d pixels.
TEST_F(Pipeline, PointSpriteSizeScalesWithEyeDistance) {
  const D3DMATRIX identity = Identity();
  const D3DMATRIX proj = PerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 100.0f);
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_PROJECTION, &proj);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  device->SetRenderState(D3DRS_POINTSIZE, F2D(2.0f));
  device->SetRenderState(D3DRS_POINTSCALE_A, F2D(0.0f));
  device->SetRenderState(D3DRS_POINTSCALE_B, F2D(0.0f));
  device->SetRenderState(D3DRS_POINTSCALE_C, F2D(1.0f));
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  for (const auto& [distance, side] : {std::pair{16.0f, 8}, std::pair{32.0f, 4}}) {
    clear();
    const ColourVertex point = {0, 0, distance, 0xffffffff};
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point);
    const Picture p = ReadBack(device);
    EXPECT_EQ(p.Count(0xffffff), static_cast<size_t>(side * side)) << "distance " << distance;
    int l, t, r, b;
    ASSERT_TRUE(p.Bounds(0, &l, &t, &r, &b));
    EXPECT_EQ(l, 32 - side / 2);
    EXPECT_EQ(t, 32 - side / 2);
  }
}

// The sprite carries the whole texture, (0, 0) at its top left; the size clamps to the minimum.
TEST_F(Pipeline, PointSpriteTextureIsUprightAndSizeClamps) {
  PixelSpace(device, width, height);
  device->SetTexture(0, keep(MakeTexture(device, 2, 2, [](UINT, UINT y) -> uint32_t {
    return y == 0 ? 0xffff0000u : 0xff0000ffu;
  })));
  device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_POINTSIZE, F2D(16.0f));
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  clear();
  const ColourVertex point = {0, 0, 0.5f, 0xffffffff};
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point);
  Picture p = ReadBack(device);
  EXPECT_EQ(p.Rgb(32, 26), 0xff0000u);
  EXPECT_EQ(p.Rgb(32, 37), 0x0000ffu);
  device->SetRenderState(D3DRS_POINTSIZE, F2D(0.1f));
  device->SetRenderState(D3DRS_POINTSIZE_MIN, F2D(4.0f));
  device->SetTexture(0, nullptr);
  clear();
  device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point);
  EXPECT_EQ(ReadBack(device).Count(0xffffff), 16u);
}

// ---- Vertex blending ----------------------------------------------------------------------------

class Blending : public Pipeline, public ::testing::WithParamInterface<std::pair<float, int>> {};

// position = w (v W0) + (1 - w) (v W1); W0 identity, W1 moves 10 pixels right.
TEST_P(Blending, OneWeightBlendsWorldMatricesZeroAndOne) {
  const auto [w, left] = GetParam();
  PixelSpace(device, width, height);
  const D3DMATRIX moved = Translation(10, 0, 0);
  device->SetTransform(D3DTS_WORLDMATRIX(1), &moved);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  const float x = 20 - 32.0f;
  const BlendVertex v[4] = {{x, -4, 0.5f, w, 0, 0, -1, 0, 0}, {x, 4, 0.5f, w, 0, 0, -1, 0, 0},
                            {x + 4, -4, 0.5f, w, 0, 0, -1, 0, 0}, {x + 4, 4, 0.5f, w, 0, 0, -1, 0, 0}};
  clear();
  DrawStrip(device, D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, v);
  const Picture p = ReadBack(device);
  int l, t, r, b;
  ASSERT_TRUE(p.Bounds(0, &l, &t, &r, &b));
  EXPECT_EQ(l, left);
  EXPECT_EQ(r, left + 3);
  // Blending off: the weight is ignored and world matrix 0 alone applies.
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  clear();
  DrawStrip(device, D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, v);
  ASSERT_TRUE(ReadBack(device).Bounds(0, &l, &t, &r, &b));
  EXPECT_EQ(l, 20);
}

INSTANTIATE_TEST_SUITE_P(Weights, Blending,
                         ::testing::Values(std::pair{0.0f, 30}, std::pair{0.5f, 25}, std::pair{1.0f, 20},
                                           std::pair{1.5f, 15}));

// Normals blend with the same weights, so sphere-mapped blended meshes follow the bend: W1
// turns the normal (0, 0, -1) about y until its x is -sin(a) = -0.49609375.
TEST_F(Pipeline, BlendedNormalsFeedCameraSpaceCoordinates) {
  PixelSpace(device, width, height);
  device->SetTexture(0, keep(MakeTexture(device, 256, 256, CoordinateTexel)));
  const D3DMATRIX sphere = SphereMap();
  device->SetTransform(D3DTS_TEXTURE0, &sphere);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  const D3DMATRIX turned = RotationY(std::asin(0.49609375f));
  device->SetTransform(D3DTS_WORLDMATRIX(1), &turned);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  for (const auto& [w, texel] : {std::pair{1.0f, 128}, std::pair{0.0f, 64}, std::pair{0.5f, 96}}) {
    const BlendVertex v[4] = {{-20, -20, 0.5f, w, 0, 0, -1, 0, 0}, {-20, 20, 0.5f, w, 0, 0, -1, 0, 0},
                              {20, -20, 0.5f, w, 0, 0, -1, 0, 0}, {20, 20, 0.5f, w, 0, 0, -1, 0, 0}};
    clear();
    DrawStrip(device, D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, v);
    EXPECT_EQ(Channel(ReadBack(device).At(32, 32), 16), texel) << "weight " << w;
  }
}

// ---- Rasterisation ------------------------------------------------------------------------------

struct CullCase {
  DWORD mode;
  bool clockwiseVisible, counterClockwiseVisible;
};

class Culling : public Pipeline, public ::testing::WithParamInterface<CullCase> {};

TEST_P(Culling, WindingIsJudgedOnScreen) {
  const CullCase c = GetParam();
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_CULLMODE, c.mode);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  // On screen: top left, top right, bottom left is clockwise (y grows downwards).
  const ColourVertex clockwise[3] = {{-20, 20, 0.5f, ~0u}, {20, 20, 0.5f, ~0u}, {-20, -20, 0.5f, ~0u}};
  const ColourVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
  clear();
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ColourVertex));
  EXPECT_EQ(ReadBack(device).Rgb(20, 20) == 0xffffff, c.clockwiseVisible);
  clear();
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ColourVertex));
  EXPECT_EQ(ReadBack(device).Rgb(20, 20) == 0xffffff, c.counterClockwiseVisible);
}

INSTANTIATE_TEST_SUITE_P(Modes, Culling,
                         ::testing::Values(CullCase{D3DCULL_NONE, true, true}, CullCase{D3DCULL_CW, false, true},
                                           CullCase{D3DCULL_CCW, true, false}));

TEST_F(Pipeline, FlatShadingTakesEachTrianglesFirstVertex) {
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  // Strip: triangle 0 is (v0, v1, v2), triangle 1 is (v1, v2, v3).
  const ColourVertex v[4] = {{-32, -32, 0.5f, 0xffff0000}, {-32, 32, 0.5f, 0xff00ff00},
                             {32, -32, 0.5f, 0xff0000ff}, {32, 32, 0.5f, 0xffffffff}};
  clear();
  DrawStrip(device, D3DFVF_XYZ | D3DFVF_DIFFUSE, v);
  Picture p = ReadBack(device);
  EXPECT_EQ(p.Rgb(5, 40), 0xff0000u);   // lower-left triangle
  EXPECT_EQ(p.Rgb(58, 20), 0x00ff00u);  // upper-right triangle
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  DrawStrip(device, D3DFVF_XYZ | D3DFVF_DIFFUSE, v);
  p = ReadBack(device);
  EXPECT_NE(p.Rgb(5, 40), 0xff0000u);
}

TEST_F(Pipeline, WireframeQuadLeavesItsInteriorUntouched) {
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  clear();
  quad(12, 12, 40, 40, 0xffffffff);
  const Picture p = ReadBack(device);
  EXPECT_EQ(p.Rgb(22, 40), 0u);
  EXPECT_EQ(p.Rgb(40, 22), 0u);
  EXPECT_GT(p.Count(0xffffff), 100u);
  EXPECT_LT(p.Count(0xffffff), 400u);
  int l, t, r, b;
  ASSERT_TRUE(p.Bounds(0, &l, &t, &r, &b));
  EXPECT_NEAR(l, 12, 1);
  EXPECT_NEAR(t, 12, 1);
  EXPECT_NEAR(r, 51, 1);
  EXPECT_NEAR(b, 51, 1);
}

TEST_F(Pipeline, DepthTestIsLessOrEqualByDefault) {
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  clear();
  quad(0, 0, 64, 64, 0xffff0000, 0.5f);
  quad(0, 0, 64, 64, 0xff00ff00, 0.5f);  // equal depth passes
  quad(0, 0, 64, 64, 0xff0000ff, 0.6f);  // behind
  EXPECT_EQ(ReadBack(device).Rgb(32, 32), 0x00ff00u);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  quad(0, 0, 64, 64, 0xffffffff, 0.4f);
  quad(0, 0, 64, 64, 0xff00ffff, 0.45f);  // still in front of the stored 0.5
  EXPECT_EQ(ReadBack(device).Rgb(32, 32), 0x00ffffu);
}

// Additive blending with source alpha: dest + src x alpha.
TEST_F(Pipeline, AdditiveBlendAddsSourceTimesAlpha) {
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  clear(0xff202020);
  quad(0, 0, 64, 64, 0x80ff8000);
  ExpectRgb(ReadBack(device).At(32, 32), 0x20 + 128, 0x20 + 64, 0x20);
}

// ---- Render targets -----------------------------------------------------------------------------

// A target drawn with red in its top half reads red at its row 0 and samples red at v near 0.
// The depth test follows the target: off on a target without a depth buffer, on again on the
// back buffer with its own, with no Clear between.
TEST_F(Pipeline, DepthTestFollowsTheTargetsDepthBuffer) {
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
            D3D_OK);
  keep(target);
  IDirect3DSurface8 *surface = nullptr, *back = nullptr, *backDepth = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
  device->GetRenderTarget(&back);
  device->GetDepthStencilSurface(&backDepth);
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  clear();
  ASSERT_EQ(device->SetRenderTarget(surface, nullptr), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
  PixelSpace(device, 32, 32);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  const QuadVertex v[4] = {{-16, -16, 0.5f, ~0u, 0, 1}, {-16, 16, 0.5f, ~0u, 0, 0},
                           {16, -16, 0.5f, ~0u, 1, 1}, {16, 16, 0.5f, ~0u, 1, 0}};
  DrawStrip(device, kQuadFvf, v);
  ASSERT_EQ(device->SetRenderTarget(back, backDepth), D3D_OK);
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  quad(0, 0, 64, 64, 0xff00ff00, 0.4f);
  quad(0, 0, 64, 64, 0xffff0000, 0.6f);  // behind: hidden
  EXPECT_EQ(ReadBack(device).Rgb(32, 32), 0x00ff00u);
  surface->Release();
  back->Release();
  backDepth->Release();
}

TEST_F(Pipeline, RenderTargetIsUpright) {
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
            D3D_OK);
  keep(target);
  IDirect3DSurface8 *surface = nullptr, *depth = nullptr, *oldTarget = nullptr, *oldDepth = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
  ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  device->GetRenderTarget(&oldTarget);
  device->GetDepthStencilSurface(&oldDepth);
  ASSERT_EQ(device->SetRenderTarget(surface, depth), D3D_OK);
  D3DVIEWPORT8 vp{};
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 32u);
  EXPECT_EQ(vp.Height, 32u);

  PixelSpace(device, 32, 32);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
  const QuadVertex top[4] = {{-16, 0, 0.5f, 0xffff0000, 0, 0}, {-16, 16, 0.5f, 0xffff0000, 0, 0},
                             {16, 0, 0.5f, 0xffff0000, 0, 0}, {16, 16, 0.5f, 0xffff0000, 0, 0}};
  DrawStrip(device, kQuadFvf, top);
  const Picture rt = ReadTarget(device, target);
  ASSERT_EQ(rt.width, 32u);
  EXPECT_EQ(rt.Rgb(5, 0), 0xff0000u);
  EXPECT_EQ(rt.Rgb(5, 15), 0xff0000u);
  EXPECT_EQ(rt.Rgb(5, 16), 0u);

  ASSERT_EQ(device->SetRenderTarget(oldTarget, oldDepth), D3D_OK);
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  PixelSpace(device, width, height);
  device->SetTexture(0, target);
  clear(0xff00ff00);
  quad(0, 0, 64, 64, 0xffffffff);
  const Picture p = ReadBack(device);
  EXPECT_EQ(p.Rgb(32, 2), 0xff0000u);
  EXPECT_EQ(p.Rgb(32, 61), 0u);
  device->SetTexture(0, nullptr);
  for (IDirect3DSurface8* s : {surface, depth, oldTarget, oldDepth}) s->Release();
}

// ---- Dynamic buffers ----------------------------------------------------------------------------

// The particle ring: 2048 points in 512-point batches, NOOVERWRITE locks inside the ring and
// DISCARD at the wrap; every batch is drawn from what was written for it.
TEST_F(Pipeline, RingBufferBatchesDrawWhatWasWritten) {
  PixelSpace(device, width, height);
  device->SetRenderState(D3DRS_POINTSIZE, F2D(1.0f));
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(2048 * 16, D3DUSAGE_DYNAMIC | D3DUSAGE_POINTS | D3DUSAGE_WRITEONLY,
                                       D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb),
            D3D_OK);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->SetStreamSource(0, vb, 16);
  clear();
  BYTE* base = nullptr;
  for (int round = 0; round < 2; ++round) {
    for (UINT batch = 0; batch < 4; ++batch) {
      BYTE* data = nullptr;
      ASSERT_EQ(vb->Lock(batch * 512 * 16, 512 * 16, &data, batch == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE),
                D3D_OK);
      if (batch == 0) base = data;
      EXPECT_EQ(data, base + batch * 512 * 16);
      auto* v = reinterpret_cast<ColourVertex*>(data);
      for (int i = 0; i < 512; ++i) {
        // Round 0 fills rows 0..3 (one per batch), round 1 rows 8..11; 512 points per row of 64
        // pixels land on each column several times.
        const int column = i % 64, row = round * 8 + static_cast<int>(batch);
        v[i] = {column - 32 + 0.0f, 32 - row - 0.0f, 0.5f, 0xffffffff};
      }
      vb->Unlock();
      ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, batch * 512, 512), D3D_OK);
    }
  }
  const Picture p = ReadBack(device);
  EXPECT_EQ(p.Count(0xffffff), 8u * 64u);
  for (int row : {0, 1, 2, 3, 8, 9, 10, 11}) EXPECT_EQ(p.Rgb(17, row), 0xffffffu) << row;
  vb->Release();
}

}  // namespace
