// Render-to-surface and resource textures on the real OpenGL device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "d3d8_record.h"
#include "d3d8_testing.h"
#include "d3dx8_math.h"
#include "d3dx8_rendertosurface.h"
#include "d3dx8_texture.h"
#include "image_fixtures.h"
#include "win_testing.h"

namespace {

// Opaque ARGB values. The pixel checks mask both sides with 0xffffff, so they compare red, green
// and blue and ignore alpha.
constexpr D3DCOLOR kRed = 0xffff0000, kBlue = 0xff0000ff, kGreen = 0xff00ff00;

// Field order and types must match D3DFVF_XYZ | D3DFVF_DIFFUSE, since DrawPrimitiveUP reads the
// vertices as raw memory with sizeof as the stride.
struct ColourVertex {
  float x, y, z;
  D3DCOLOR colour;
};
// As ColourVertex, with one pair of texture coordinates last, where D3DFVF_TEX1 expects it.
struct TexturedVertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};

// Gives each test its own 64 x 48 device with transforms and states set so that coordinates and
// colours reach the screen unchanged. Tests release what they create themselves; TearDown releases
// only the device.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = D3D8CreateTestDevice(64, 48);
    ASSERT_NE(device_, nullptr) << "no OpenGL 3.3 device";
    // Clip space = world space: x -1..1 left to right, y -1..1 bottom to top.
    D3DXMATRIX identity, proj;
    D3DXMatrixIdentity(&identity);
    // Width and height 2 give a scale of 2 / 2 = 1, and the planes 0 and 1 leave z as it is, so a
    // vertex's z is its depth: 0.2 is nearer than 0.8.
    D3DXMatrixOrthoLH(&proj, 2, 2, 0, 1);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    // The vertices carry no normals, so lighting has to be off for their diffuse colour to be used
    // as given.
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  void TearDown() override {
    // TearDown also runs after the ASSERT in SetUp has failed, and device_ is null then.
    if (device_) device_->Release();
  }

  // A quad from (x0, y0) to (x1, y1) at depth z in the vertex colour.
  void DrawQuad(float x0, float y0, float x1, float y1, float z, D3DCOLOR colour) {
    // Strip order: left bottom, left top, right bottom, right top. The two triangles share the
    // diagonal from left top to right bottom.
    const ColourVertex quad[4] = {
        {x0, y0, z, colour}, {x0, y1, z, colour}, {x1, y0, z, colour}, {x1, y1, z, colour}};
    device_->SetTexture(0, nullptr);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColourVertex));
  }

  // The whole screen with the texture, v = 0 at the top edge.
  void DrawTextured(IDirect3DTexture8* texture) {
    const TexturedVertex quad[4] = {{-1, -1, 0.5f, 0xffffffff, 0, 1},
                                    {-1, 1, 0.5f, 0xffffffff, 0, 0},
                                    {1, -1, 0.5f, 0xffffffff, 1, 1},
                                    {1, 1, 0.5f, 0xffffffff, 1, 0}};
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Alpha comes from the texture too, so that with blending on a keyed texel's zero alpha
    // decides the result and not the vertex's 0xff.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedVertex));
    // Leaves stage 0 empty, so the texture is no longer bound when a test goes on to release it.
    device_->SetTexture(0, nullptr);
  }

  std::vector<std::uint32_t> BackBuffer(UINT* width, UINT* height) {
    std::vector<std::uint32_t> pixels;
    // EXPECT and not ASSERT, because a fatal check cannot return from a function with a result.
    // Callers therefore check the size before they index. Pixels lie row by row from the top: (x,
    // y) is at y * width + x.
    EXPECT_TRUE(D3D8ReadBackBuffer(device_, &pixels, width, height));
    return pixels;
  }

  IDirect3DDevice8* device_ = nullptr;
};

TEST_F(DeviceTest, RenderTargetDrawnRedInItsTopHalfSamplesRedNearVZero) {
  IDirect3DTexture8* target = nullptr;
  IDirect3DSurface8* surface = nullptr;
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device_, 32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                              D3DPOOL_DEFAULT, &target),
            D3D_OK);
  ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 32u);
  // Size and format come from the surface's own description so that the two agree. TRUE with
  // D3DFMT_D16 asks for a depth buffer, which the overlapping quads below rely on.
  ASSERT_EQ(D3DXCreateRenderToSurface(device_, desc.Width, desc.Height, desc.Format, TRUE,
                                      D3DFMT_D16, &rts),
            D3D_OK);

  // With no viewport given the scene covers the whole surface, hence the 32 x 32 expected next in
  // place of the screen's 64 x 48.
  ASSERT_EQ(rts->BeginScene(surface, nullptr), D3D_OK);
  D3DVIEWPORT8 inside{};
  device_->GetViewport(&inside);
  EXPECT_EQ(inside.Width, 32u);
  EXPECT_EQ(inside.Height, 32u);
  // Clears the target and not the back buffer, because it comes after BeginScene. With depth at
  // 1.0 the green quad passes at 0.2; the red one at 0.8 then passes against 1.0 in the top half
  // and fails against 0.2 in the bottom half.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
  // The nearer green quad hides the red one drawn after it in the bottom half only if the
  // target has a depth buffer.
  DrawQuad(-1, -1, 1, 0, 0.2f, kGreen);
  DrawQuad(-1, -1, 1, 1, 0.8f, kRed);
  ASSERT_EQ(rts->EndScene(), D3D_OK);

  std::vector<std::uint32_t> texels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(D3D8ReadRenderTarget(device_, target, &texels, &w, &h));
  ASSERT_EQ(w, 32u);
  ASSERT_EQ(h, 32u);
  EXPECT_EQ(texels[0] & 0xffffff, kRed & 0xffffff) << "row 0 is the top";
  // Index 31 * 32 + 31 is the last texel of the bottom row, where both quads were drawn.
  EXPECT_EQ(texels[31 * 32 + 31] & 0xffffff, kGreen & 0xffffff) << "depth test in the target";

  // Back on the back buffer, with its viewport.
  D3DVIEWPORT8 after{};
  device_->GetViewport(&after);
  EXPECT_EQ(after.Width, 64u);
  EXPECT_EQ(after.Height, 48u);
  // Black is neither of the colours expected below, so a textured quad that fails to draw cannot
  // pass. Depth has to be reset as well for the quad at 0.5.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
  device_->BeginScene();
  DrawTextured(target);
  device_->EndScene();
  const std::vector<std::uint32_t> screen = BackBuffer(&w, &h);
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 48u);
  // Row 2 of 48 samples v = 2.5 / 48, about 0.05, and row 45 samples 45.5 / 48, about 0.95. Both
  // are well away from the change of colour at row 24.
  EXPECT_EQ(screen[2 * 64 + 32] & 0xffffff, kRed & 0xffffff) << "v near 0 samples red";
  EXPECT_EQ(screen[45 * 64 + 32] & 0xffffff, kGreen & 0xffffff) << "v near 1";

  rts->Release();
  surface->Release();
  target->Release();
}

TEST_F(DeviceTest, ColourKeyedResourceTextureDrawsTransparent) {
  // Left column opaque black (the key), right column red; 2 x 1 stretched over the screen.
  const Bytes png = EncodePngRgba(2, 1, {0xff000000, kRed});
  // The entry points at the bytes in png and does not own them, so png has to outlive the load.
  const WinResourceEntry entry{"KEYED01", 0, 10, png.data(), png.size()};
  WinAddResources(&entry, 1);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromResourceExA(device_, nullptr, "KEYED01", D3DX_DEFAULT,
                                             D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                             0xff000000, nullptr, nullptr, &texture),
            D3D_OK);
  WinAddResources(nullptr, 0);
  // The default level count gives the full chain, here 2 x 1 and 1 x 1.
  EXPECT_EQ(texture->GetLevelCount(), 2u);

  // Blue is in neither texel, so blue on the screen can only be the background showing through.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
  device_->BeginScene();
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Result = source * alpha + background * (1 - alpha): alpha 0 leaves the blue, alpha 0xff gives
  // the texel's red.
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Recording is on just around DrawTextured, so the record holds that draw and not the clear or
  // the blend states set before it.
  D3D8SetCallRecording(device_, true);
  DrawTextured(texture);
  const d3d8::CallRecord record = D3D8TakeCallRecord(device_);
  D3D8SetCallRecording(device_, false);
  device_->EndScene();
  // The record names the texture by the resource it came from.
  const d3d8::Call* draw = nullptr;
  // Keeps the last matching call. The pointer leads into record, which must stay alive and
  // unchanged while draw is used.
  for (const d3d8::Call& call : record.calls)
    if (call.kind == d3d8::CallKind::DrawPrimitiveUP) draw = &call;
  ASSERT_TRUE(draw && draw->draw) << record.Text();
  EXPECT_EQ(draw->draw->textures[0].resource, "KEYED01");
  UINT w = 0, h = 0;
  const std::vector<std::uint32_t> screen = BackBuffer(&w, &h);
  ASSERT_EQ(screen.size(), 64u * 48u);
  // Columns 2 and 61 of row 24 lie near the left and right edges, far from the border between the
  // two texels at column 32.
  EXPECT_EQ(screen[24 * 64 + 2] & 0xffffff, kBlue & 0xffffff) << "keyed texel lets blue through";
  EXPECT_EQ(screen[24 * 64 + 61] & 0xffffff, kRed & 0xffffff);
  texture->Release();
}

// Loads of one resource with the same arguments hold the same texels and share one GL texture;
// each stays its own texture with its own name in the record, and a write to one leaves the
// others as they were. Other arguments, or other bytes at the same place, do not share.
TEST_F(DeviceTest, LoadsOfTheSameBytesAndArgumentsShareTheirGlTexture) {
  std::vector<std::uint32_t> picture(64);
  // Gives 64 different texels: red rises by 4 as green falls by 4, from 0xff00fc40 at i = 0 to
  // 0xfffc0040 at i = 63. Blue stays 0x40, so no texel equals the black key, and the load without
  // a key differs in its arguments but not in its picture.
  for (std::uint32_t i = 0; i < 64; ++i) picture[i] = 0xff000000u | (i * 4) << 16 | (252 - i * 4) << 8 | 0x40;
  const Bytes png = EncodePngRgba(8, 8, picture);
  // The same bytes at another address, to show that sharing goes by content and not by pointer or
  // resource name.
  const Bytes copy = png;
  const Bytes other = EncodePngRgba(8, 8, std::vector<std::uint32_t>(64, kBlue));
  // Long enough for either picture, so the contents can be swapped while address and length stay
  // the same. Only the bytes then tell the two loads apart.
  Bytes changing(std::max(png.size(), other.size()) + 16, 0);
  std::copy(png.begin(), png.end(), changing.begin());
  // Too big for the kept chains: every load of it is decoded.
  const Bytes big = EncodePngRgba(1024, 512, std::vector<std::uint32_t>(1024 * 512, kRed));
  const WinResourceEntry entries[] = {{"SHARED01", 0, 10, png.data(), png.size()},
                                      {"SAME01", 0, 10, copy.data(), copy.size()},
                                      {"CHANGING01", 0, 10, changing.data(), changing.size()},
                                      {"BIG01", 0, 10, big.data(), big.size()}};
  WinAddResources(entries, std::size(entries));
  // The defaults describe the load that is meant to be shared; each caller changes one argument to
  // leave it. A failed load is reported here and may return null, which the loop over all the
  // textures stops on.
  auto load = [&](const char* name, D3DCOLOR key = 0xff000000, UINT width = D3DX_DEFAULT,
                  D3DFORMAT format = D3DFMT_A8R8G8B8) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromResourceExA(device_, nullptr, name, width, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, format, D3DPOOL_DEFAULT,
                                               D3DX_DEFAULT, D3DX_DEFAULT, key, nullptr, nullptr,
                                               &texture),
              D3D_OK);
    return texture;
  };
  IDirect3DTexture8* first = load("SHARED01");
  IDirect3DTexture8* second = load("SHARED01");
  IDirect3DTexture8* same = load("SAME01");
  IDirect3DTexture8* unkeyed = load("SHARED01", 0);
  IDirect3DTexture8* wider = load("SHARED01", 0xff000000, 16);
  IDirect3DTexture8* opaque = load("SHARED01", 0xff000000, D3DX_DEFAULT, D3DFMT_X8R8G8B8);
  IDirect3DTexture8* before = load("CHANGING01");
  // Zeroed first so that nothing of the earlier picture remains behind the new one if that is
  // shorter.
  std::fill(changing.begin(), changing.end(), 0);
  std::copy(other.begin(), other.end(), changing.begin());
  IDirect3DTexture8* after = load("CHANGING01");
  IDirect3DTexture8* big1 = load("BIG01");
  IDirect3DTexture8* big2 = load("BIG01");
  WinAddResources(nullptr, 0);
  // The list of freed names at the end of the test follows this order, so a new load has to be
  // added in both places.
  IDirect3DTexture8* all[] = {first, second, same, unkeyed, wider, opaque, before, after, big1, big2};
  for (IDirect3DTexture8* t : all) ASSERT_NE(t, nullptr);

  // The names are compared before any texture is written to or released, while the loads can still
  // be sharing.
  const unsigned shared = D3D8TextureGlName(first);
  EXPECT_EQ(D3D8TextureGlName(second), shared);
  EXPECT_EQ(D3D8TextureGlName(same), shared) << "the same bytes under another name";
  for (IDirect3DTexture8* t : {unkeyed, wider, opaque}) EXPECT_NE(D3D8TextureGlName(t), shared);
  EXPECT_NE(D3D8TextureGlName(after), D3D8TextureGlName(before)) << "other bytes at the same place";
  EXPECT_EQ(D3D8TextureGlName(big1), D3D8TextureGlName(big2)) << "decoded again, still shared";
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(after->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // A different GL name alone would not show which picture was decoded; the first texel does, as
  // the second picture is blue all over.
  EXPECT_EQ(static_cast<const std::uint32_t*>(locked.pBits)[0], kBlue) << "decoded anew";
  after->UnlockRect(0);

  auto draw = [&](IDirect3DTexture8* texture) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device_->BeginScene();
    DrawTextured(texture);
    device_->EndScene();
    UINT w = 0, h = 0;
    return BackBuffer(&w, &h);
  };
  const std::vector<std::uint32_t> shown = draw(first);
  ASSERT_EQ(shown.size(), 64u * 48u);
  // The 8 x 8 picture fills the screen, so the first pixel shows texel 0 and the last, at row 47
  // and column 63, shows texel 63.
  EXPECT_EQ(shown[0] & 0xffffff, picture[0] & 0xffffff);
  EXPECT_EQ(shown[47 * 64 + 63] & 0xffffff, picture[63] & 0xffffff);
  // Zero means the reference count belongs to this texture alone, although its GL texture is
  // shared. The next draw shows that the shared GL texture outlives it.
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(draw(second), shown) << "the first load's release leaves the second drawing";

  // Locked without D3DLOCK_READONLY, so this is a write, and second has to stop sharing before it
  // shows. Its first pixel turns green, its last stays as it was, and same still draws the old
  // picture.
  ASSERT_EQ(second->LockRect(0, &locked, nullptr, 0), D3D_OK);
  static_cast<std::uint32_t*>(locked.pBits)[0] = kGreen;
  second->UnlockRect(0);
  const std::vector<std::uint32_t> changed = draw(second);
  EXPECT_EQ(changed[0] & 0xffffff, kGreen & 0xffffff);
  EXPECT_EQ(changed[47 * 64 + 63], shown[47 * 64 + 63]);
  EXPECT_EQ(draw(same), shown) << "a write to one load leaves the others as they were";

  D3D8SetCallRecording(device_, true);
  for (IDirect3DTexture8* t : all) {
    // first was released above, so its pointer may be compared but no longer used.
    if (t == first) continue;
    EXPECT_EQ(t->Release(), 0u);
  }
  const d3d8::CallRecord record = D3D8TakeCallRecord(device_);
  D3D8SetCallRecording(device_, false);
  std::vector<std::string> freed;
  for (const d3d8::Call* call : record.Of(d3d8::CallKind::Freed)) freed.push_back(call->objects[0].resource);
  // One name per texture in release order: second, same, then unkeyed, wider and opaque as three
  // times SHARED01, then the two CHANGING01 and the two BIG01. Textures that shared a GL texture
  // are still reported one by one.
  EXPECT_EQ(freed, (std::vector<std::string>{"SHARED01", "SAME01", "SHARED01", "SHARED01", "SHARED01",
                                             "CHANGING01", "CHANGING01", "BIG01", "BIG01"}));
}

}  // namespace
