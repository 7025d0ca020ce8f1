/*
 * Draws flat and textured rectangles over a known background and checks the pixels, the device
 * calls or the world matrix that result. CScreenQuad is tested by itself and through CLetterbox,
 * CScreenFader and CFadeText. Tests that read pixels follow one order: clear, BeginScene,
 * SetOverlayFrame, draw, EndScene, then ReadBack. The fading text runs on a fake millisecond
 * clock, so its alpha can be predicted draw by draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "fade_text.h"
#include "letterbox.h"
#include "screen_fader.h"
#include "screen_quad.h"
#include "show_test_support.h"
#include "win_testing.h"

namespace {

// Three different channel values, none of them zero, so swapped channels or a partial blend cannot
// pass for the background. It has no alpha; callers add 0xff000000 when clearing.
constexpr uint32_t kBackground = 0x3366cc;

class ScreenQuadTest : public DeviceTest {};

TEST_F(ScreenQuadTest, LetterboxCoversTopAndBottomRowsOnly) {
  struct Case {
    // At 480 rows the quad is 480 / 12 + 6 = 46 high, yet 44 rows show at the top (0 to 43) and 40
    // at the bottom (440 to 479), because both bars run past the edge of the screen. At 768 rows
    // the quad is 70 high and shows 68 and 64.
    int width, height, lastTopRow, firstBottomRow;
  } cases[] = {{640, 480, 43, 440}, {1024, 768, 67, 704}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    MakeDevice(c.width, c.height);
    CLetterbox letterbox(device, c.width, c.height);
    EXPECT_EQ(letterbox.quad->width, c.width + 6);
    EXPECT_EQ(letterbox.quad->height, c.height / 12 + 6);
    ClearTo(device, 0xff000000 | kBackground);
    device->BeginScene();
    SetOverlayFrame(device, c.width, c.height);
    letterbox.Draw(device);
    device->EndScene();
    const Picture picture = ReadBack(device);
    for (int y = 0; y < c.height; ++y) {
      const bool bar = y <= c.lastTopRow || y >= c.firstBottomRow;
      ASSERT_TRUE(picture.RowIs(y, bar ? 0x000000 : kBackground)) << "row " << y;
    }
    // Released on every pass, because the next one makes a new device of another size.
    letterbox.Release();
  }
}

TEST_F(ScreenQuadTest, FaderBlendsTheWholeScreenByItsAlpha) {
  MakeDevice(640, 480);
  CScreenFader fader(device, 640, 480);
  struct Case {
    int alpha, r, g, b;
    uint32_t expected;
  } cases[] = {
      {255, 0, 0, 0, 0x000000},
      {0, 0, 0, 0, kBackground},
      {255, 255, 255, 255, 0xffffff},
      {255, 0x1ff, 0x180, 0x101, 0xff8001},  // only the low 8 bits of each count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    ClearTo(device, 0xff000000 | kBackground);
    device->BeginScene();
    SetOverlayFrame(device, 640, 480);
    EXPECT_EQ(fader.Draw(device, c.alpha, c.r, c.g, c.b), 0);
    device->EndScene();
    const Picture picture = ReadBack(device);
    // Samples the outermost rows as well as the middle, since a quad placed slightly off would
    // leave background showing at an edge.
    for (int y : {0, 1, 240, 478, 479}) ASSERT_TRUE(picture.RowIs(y, c.expected)) << "row " << y;
  }
  // Half alpha black over the background halves each channel.
  ClearTo(device, 0xff000000 | kBackground);
  device->BeginScene();
  SetOverlayFrame(device, 640, 480);
  fader.Draw(device, 128, 0, 0, 0);
  device->EndScene();
  const uint32_t mixed = ReadBack(device).Rgb(320, 240);
  // Black at alpha 128 leaves 127/255 of the background: red falls from 51 to about 25 and blue
  // from 204 to about 101.
  EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xff), 0x33 * 127 / 255, 2);
  EXPECT_NEAR(static_cast<int>(mixed & 0xff), 0xcc * 127 / 255, 2);
  fader.Release();
}

// Odd sizes put the edges on half pixels: a 181 x 41 quad at (10, 20) covers columns 10 to 190
// and rows 20 to 60.
// The vertices are written again only when the colour or the size changed since the last fill;
// the picture always follows the colour and size of the draw.
TEST_F(ScreenQuadTest, DrawRefillsTheVerticesOnlyForANewColourOrSize) {
  MakeDevice(64, 48);
  CScreenQuad quad(device, 20, 10, 64, 48, 0xffff0000, nullptr, 0);
  const std::string lock = "Lock(" + D3D8ObjectName(quad.vertexBuffer) + ", 0, 96, 0x0)";
  // Draws twice in one frame and returns the number of vertex fills, the colour at the corner and
  // the last lit column of row 0. A count of 1 therefore also shows that the second draw reused
  // the fill of the first.
  auto draw = [&](D3DCOLOR colour) {
    ClearTo(device, 0xff000000);
    device->BeginScene();
    SetOverlayFrame(device, 64, 48);
    D3D8SetCallRecording(device, true);
    quad.SetPosition(device, 0, 0);
    quad.Draw(device, colour);
    quad.Draw(device, colour);
    const std::vector<std::string> log = D3D8TakeCallLog(device);
    D3D8SetCallRecording(device, false);
    device->EndScene();
    const Picture picture = ReadBack(device);
    int right = -1;
    for (int x = 0; x < 64; ++x)
      if (picture.Rgb(x, 0) != 0) right = x;
    return std::make_tuple(std::count(log.begin(), log.end(), lock), picture.Rgb(0, 0), right);
  };
  EXPECT_EQ(draw(0xffff0000), std::make_tuple(0L, 0xff0000u, 19)) << "filled when made";
  EXPECT_EQ(draw(0xff00ff00), std::make_tuple(1L, 0x00ff00u, 19));
  EXPECT_EQ(draw(0xff00ff00), std::make_tuple(0L, 0x00ff00u, 19));
  // Changing the public field is enough: the next draw sees the new width, refills once and
  // reaches column 29 in place of 19.
  quad.width = 30;
  EXPECT_EQ(draw(0xff00ff00), std::make_tuple(1L, 0x00ff00u, 29));
  quad.height = 12;
  // Only row 0 is measured, so the new height shows in the fill count and not in the picture.
  EXPECT_EQ(draw(0xff00ff00), std::make_tuple(1L, 0x00ff00u, 29));
  // Red was used before, but the quad remembers only its latest fill, so going back to it costs
  // another one.
  EXPECT_EQ(draw(0xffff0000), std::make_tuple(1L, 0xff0000u, 29));
}

TEST_F(ScreenQuadTest, SetPositionPlacesTheTopLeftCorner) {
  MakeDevice(640, 480);
  struct Case {
    int width, height, x, y;
  } cases[] = {{181, 41, 10, 20}, {100, 60, 300, 400}, {50, 50, -20, -10}, {64, 32, 600, 460}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    CScreenQuad quad(device, c.width, c.height, 640, 480, 0xff000000, nullptr, 0xff000000);
    ClearTo(device, 0xff000000 | kBackground);
    device->BeginScene();
    SetOverlayFrame(device, 640, 480);
    quad.SetPosition(device, c.x, c.y);
    // The quad was made black, so red pixels also show that the colour given to Draw wins over the
    // one given at construction.
    quad.Draw(device, 0xffff0000);
    device->EndScene();
    const Picture picture = ReadBack(device);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        ASSERT_EQ(picture.Rgb(x, y), inside ? 0xff0000u : kBackground) << x << "," << y;
      }
  }
}

// v = 0 is the top edge: a texture red above and blue below shows upright.
TEST_F(ScreenQuadTest, BorrowedTextureIsUprightAndOutlivesTheQuad) {
  MakeDevice(640, 480);
  // Made with one reference, which the test owns; the counts checked further down start from it.
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] =
          y < 2 ? 0xffff0000 : 0xff0000ff;
  texture->UnlockRect(0);

  auto* quad = new CScreenQuad(device, 200, 200, 640, 480, 0xffffffff, nullptr, 0xff000000);
  quad->texture = texture;
  quad->textureBorrowed = true;
  ClearTo(device, 0xff000000 | kBackground);
  device->BeginScene();
  SetOverlayFrame(device, 640, 480);
  // Stage 0 shows the texture alone, and point filtering keeps red and blue from mixing where they
  // meet.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  quad->SetPosition(device, 100, 100);
  quad->Draw(device, 0xffffffff);
  device->EndScene();
  const Picture picture = ReadBack(device);
  // The quad spans rows 100 to 299, so row 110 lies in the red upper half and row 290 in the blue
  // lower half.
  EXPECT_EQ(picture.Rgb(200, 110), 0xff0000u);
  EXPECT_EQ(picture.Rgb(200, 290), 0x0000ffu);
  device->SetTexture(0, nullptr);  // the device holds what is bound

  delete quad;  // borrowed: the texture keeps its reference
  // AddRef returning 2 means one reference was left, the test's own, so deleting the quad released
  // nothing.
  EXPECT_EQ(texture->AddRef(), 2u);
  texture->Release();

  quad = new CScreenQuad(device, 10, 10, 640, 480, 0xffffffff, nullptr, 0xff000000);
  quad->texture = texture;
  // This quad keeps textureBorrowed at its default and will release the texture, so it needs a
  // reference of its own. The count goes from 1 to 2, back to 1 with the delete, and to 0 with the
  // last Release.
  texture->AddRef();
  delete quad;  // owned: released with the quad
  EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(ScreenQuadTest, DrawLeavesBlendingOnAndStageOneOff) {
  MakeDevice(64, 64);
  CScreenQuad quad(device, 8, 8, 64, 64, 0xff000000, nullptr, 0xff000000);
  D3D8SetCallRecording(device, true);
  // The colour differs from the one the quad was made with, so this draw also rewrites the
  // vertices, and those calls come at the front of the log.
  quad.Draw(device, 0x80112233);
  const std::vector<std::string> log = D3D8TakeCallLog(device);
  D3D8SetCallRecording(device, false);
  const std::string vb = D3D8ObjectName(quad.vertexBuffer);
  const std::vector<std::string> expected = {
      "SetStreamSource(0, " + vb + ", 24)",
      "SetVertexShader(0x142)",
      "SetTextureStageState(1, D3DTSS_COLOROP, 1)",
      "SetTextureStageState(1, D3DTSS_ALPHAOP, 1)",
      "SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
      "SetRenderState(D3DRS_SRCBLEND, 5)",
      "SetRenderState(D3DRS_DESTBLEND, 6)",
      "SetTexture(0, NULL)",
      "DrawPrimitive(5, 0, 2)",
  };
  // The vertex rewrite (lock and unlock) comes first; the draw calls follow in this order.
  ASSERT_GE(log.size(), expected.size());
  // Compares only the tail of the log; the size check above keeps the subtraction from running
  // past its start.
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()), log.end()),
            expected);
}

// The fading text's clock: hold 7 s, fade-out step 3, one draw every 40 ms.
DWORD g_fakeMilliseconds = 0;
DWORD FakeMilliseconds() { return g_fakeMilliseconds; }

TEST_F(ScreenQuadTest, FadeTextFadesInHoldsAndFadesOutOnTheClock) {
  MakeDevice(640, 480);
  const WinClockSource clock = {nullptr, nullptr, FakeMilliseconds};
  WinSetClockSource(&clock);
  g_fakeMilliseconds = 123456;
  // The point given is the centre: 320 - 90 and 240 - 20 give the top-left corner (230, 220)
  // checked below.
  CFadeText text(device, 640, 480, 320.0f, 240.0f, 7.0f, nullptr);
  EXPECT_FALSE(text.started);
  EXPECT_FLOAT_EQ(text.x, 230.0f);
  EXPECT_FLOAT_EQ(text.y, 220.0f);
  text.Start();
  EXPECT_TRUE(text.started);
  EXPECT_FLOAT_EQ(text.startTime, 123456.0f);

  std::vector<int> alphas;
  for (int frame = 0; frame < 260; ++frame) {
    // The clock starts well above zero, so the hold must be counted from Start and not from the
    // clock's own zero.
    g_fakeMilliseconds = 123456 + 40 * frame;
    text.Draw(device, 0.0f, 0.0f, 3);
    alphas.push_back(text.alpha);
  }
  // The source set earlier points to a local variable, so it is replaced while that variable still
  // exists.
  WinSetClockSource(nullptr);

  std::vector<int> expected;
  int alpha = 0;
  for (int frame = 0; frame < 260; ++frame) {
    // Time decides only the direction, while the steps go by draws. Alpha gains 1 per draw and
    // reaches its cap of 160 at frame 159. From frame 175 it loses 3 per draw, and 53 such steps
    // bring it to 1 at frame 227, where it stays because it is no longer above 3.
    if (40 * frame < 7000)
      alpha = std::min(alpha + 1, 160);
    else if (alpha > 3)
      alpha -= 3;
    expected.push_back(alpha);
  }
  EXPECT_EQ(alphas, expected);
  EXPECT_EQ(alphas[159], 160);
  EXPECT_EQ(alphas[174], 160);  // 6960 ms: still holding
  EXPECT_EQ(alphas[175], 157);  // 7000 ms: fading out
  EXPECT_EQ(alphas.back(), 1);  // the residue stays
  text.Release();
}

// Positions are truncated toward zero, and drift keeps its fractions.
TEST_F(ScreenQuadTest, FadeTextPositionTruncatesTowardZero) {
  MakeDevice(640, 480);
  CFadeText text(device, 640, 480, 89.5f, 20.25f, 1.0f, nullptr);  // top-left (-0.5, 0.25)
  text.Start();
  D3DXMATRIX world;
  text.Draw(device, 0.0f, 0.0f, 3);
  device->GetTransform(D3DTS_WORLD, &world);
  // The corner at -0.5 becomes 0, where rounding down would give -1. The matrix holds the quad's
  // centre measured from the middle of the screen, with y pointing up: 0 + 90 - 320 = -230 across
  // and 220 up.
  EXPECT_FLOAT_EQ(world._41, 0.0f + 90.0f - 320.0f);
  EXPECT_FLOAT_EQ(world._42, -(0.0f + 20.0f - 240.0f));
  for (int i = 0; i < 4; ++i) text.Draw(device, 0.375f, -0.25f, 3);  // to (1.0, -0.75)
  device->GetTransform(D3DTS_WORLD, &world);
  // Four drifts of 0.375 bring x from -0.5 to exactly 1. Had the truncated value been stored each
  // time, x would have stayed at 0. The fourth draw already shows 1, so the drift is added before
  // the position is set.
  EXPECT_FLOAT_EQ(world._41, 1.0f + 90.0f - 320.0f);
  EXPECT_FLOAT_EQ(world._42, -(0.0f + 20.0f - 240.0f));
  text.Release();
}

}  // namespace
