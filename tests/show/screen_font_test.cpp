/*
 * Checks text drawing at two levels: measuring with the ID3DXFont interface, and printing with
 * CScreenFont onto a real picture that is read back. Most print tests go through Draw, which
 * clears to black, prints one run and returns the frame, so any pixel that is not black counts as
 * ink. FindInk reduces such a picture to its bounds and brightest value, while the stricter tests
 * compare whole pictures. The last test instead surrounds two prints with device state and checks
 * that all of it comes back.
 */
#include "screen_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "d3dx8_font.h"
#include "gdi_font.h"
#include "show_test_support.h"

namespace {

// Starts inside out, with left and top huge and right and bottom at -1, so the first ink pixel
// sets all four sides and a picture without ink stays Empty.
struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  // Packed colours are compared as plain integers, which orders them by brightness only while the
  // three channels are equal, as with the white and grey text used here.
  uint32_t brightest = 0;
  bool Empty() const { return right < 0; }
};

// Works only on a picture cleared to black, since a pixel of value 0 is taken as background.
InkBox FindInk(const Picture& picture) {
  InkBox box;
  for (int y = 0; y < static_cast<int>(picture.height); ++y)
    for (int x = 0; x < static_cast<int>(picture.width); ++x) {
      const uint32_t rgb = picture.Rgb(x, y);
      if (rgb == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      box.brightest = std::max(box.brightest, rgb);
    }
  return box;
}

class ScreenFontTest : public DeviceTest {
 protected:
  Picture Draw(CScreenFont& font, const char* text, int x, int y, D3DCOLOR colour) {
    ClearTo(device, 0xff000000);
    device->BeginScene();
    font.Print(text, x, y, colour);
    device->EndScene();
    return ReadBack(device);
  }
};

TEST_F(ScreenFontTest, CalcRectMeasuresLinesOfCells) {
  MakeDevice(64, 64);
  HFONT gdi = CreateFontA(14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "ARIAL");
  ID3DXFont* font = nullptr;
  ASSERT_EQ(D3DXCreateFont(device, gdi, &font), D3D_OK);
  // Measures without drawing. The rectangle goes in with zero right and bottom, which DT_CALCRECT
  // fills in, while the corner (10, 20) must stay where it was. A count of -1 means the text ends
  // at its terminator.
  auto measure = [&](const char* text, int count = -1) {
    RECT rect = {10, 20, 0, 0};
    const INT height = font->DrawTextA(text, count, &rect, DT_CALCRECT, 0xffffffff);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.bottom - rect.top, height);
    return std::pair<int, int>(rect.right - rect.left, height);
  };
  const auto one = measure("=");
  EXPECT_GT(one.first, 3);
  EXPECT_EQ(one.second, 14);  // a positive GDI height is the cell height
  // Width grows by exactly one cell per character, so nothing is added for overhang or spacing at
  // the end of a run.
  EXPECT_EQ(measure("==").first, 2 * one.first);
  EXPECT_EQ(measure("====", 2).first, 2 * one.first);
  EXPECT_EQ(measure("==", 64).first, 2 * one.first) << "a count past the end stops at it";
  // The widest line sets the width, here three cells, and two lines of 14 give the height of 28.
  EXPECT_EQ(measure("=\n==="), std::make_pair(3 * one.first, 28));
  EXPECT_EQ(measure("").second, 0);
  font->Release();
  DeleteObject(gdi);

  // Starts as a pointer that is not null, so the check below proves that the failing call itself
  // cleared it.
  ID3DXFont* none = reinterpret_cast<ID3DXFont*>(1);
  EXPECT_EQ(D3DXCreateFont(device, nullptr, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
}

// The text's cell starts at (x, y): moving the point moves the picture by exactly as much.
TEST_F(ScreenFontTest, PrintPlacesTheCellAtThePointInTheColour) {
  MakeDevice(320, 240);
  CScreenFont font(device, "ARIAL", 14, true, false, false);
  ASSERT_NE(font.font, nullptr);
  const Picture a = Draw(font, "Loading 45 %", 40, 30, 0xffffffff);
  const Picture b = Draw(font, "Loading 45 %", 47, 33, 0xffffffff);
  const InkBox boxA = FindInk(a);
  ASSERT_FALSE(boxA.Empty());
  EXPECT_GE(boxA.left, 40);
  EXPECT_GE(boxA.top, 30);
  // The cell is 14 high and starts at row 30, so ink may reach row 43 at most.
  EXPECT_LT(boxA.bottom, 30 + 14);
  EXPECT_EQ(boxA.brightest, 0xffffffu);
  // Picture b was printed 7 columns right and 3 rows down. The loops stop that much short of the
  // edges so that the shifted lookup stays inside the picture.
  for (int y = 0; y < 240 - 3; ++y)
    for (int x = 0; x < 320 - 7; ++x) ASSERT_EQ(a.At(x, y), b.At(x + 7, y + 3)) << x << "," << y;

  // A darker colour changes the brightness of the ink but not its left edge.
  const InkBox grey = FindInk(Draw(font, "Loading 45 %", 40, 30, 0xff373737));
  EXPECT_EQ(grey.brightest, 0x373737u);
  EXPECT_EQ(grey.left, boxA.left);
  const InkBox half = FindInk(Draw(font, "Loading 45 %", 40, 30, 0x80ffffff));
  // Alpha 0x80 of white over black gives about 128 in each channel; the tolerance of 2 allows for
  // rounding.
  EXPECT_NEAR(static_cast<int>(half.brightest & 0xff), 128, 2);
}

// The font keeps the vertices of runs it has drawn and draws them again from there: a run drawn
// again, after other runs and after so many that the store starts over, gives its first picture.
TEST_F(ScreenFontTest, RunsDrawnAgainGiveTheirFirstPicture) {
  MakeDevice(320, 240);
  CScreenFont font(device, "ARIAL", 14, true, false, false);
  ASSERT_NE(font.font, nullptr);
  const Picture first = Draw(font, "Loading 45 %", 40, 30, 0xffffffff);
  // Differs from the first run in text, position and colour. The two pictures must differ, or the
  // checks below could not notice one run being drawn in place of the other.
  const Picture other = Draw(font, "Loading 46 %", 41, 30, 0xff373737);
  ASSERT_FALSE(FindInk(first).Empty());
  auto same = [](const Picture& a, const Picture& b) { return a.argb == b.argb; };
  ASSERT_FALSE(same(first, other));

  EXPECT_TRUE(same(Draw(font, "Loading 45 %", 40, 30, 0xffffffff), first));
  EXPECT_TRUE(same(Draw(font, "Loading 46 %", 41, 30, 0xff373737), other));
  // Many more runs than the store holds, each of about forty glyphs.
  ClearTo(device, 0xff000000);
  device->BeginScene();
  char text[64];
  for (int i = 0; i < 800; ++i) {
    // The number in front makes every run's text different, so none of the 800 can be served by an
    // earlier one. Each text is 44 characters, which fits the buffer of 64.
    std::snprintf(text, sizeof text, "%04d ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijkl", i);
    font.Print(text, i % 50, i % 200, 0xff808080);
  }
  device->EndScene();
  // The first round draws the two runs after the flood has pushed through the store, and the
  // second draws them once more right after that.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(same(Draw(font, "Loading 45 %", 40, 30, 0xffffffff), first));
    EXPECT_TRUE(same(Draw(font, "Loading 46 %", 41, 30, 0xff373737), other));
  }
}

TEST_F(ScreenFontTest, DrawingRestoresTheDeviceState) {
  MakeDevice(64, 64);
  CScreenFont font(device, "ARIAL", 14, true, false, false);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  // From here to SetStreamSource the test gives the device its own texture, states, vertex format
  // and stream, so that anything the font changes and fails to put back shows up in the reads
  // below.
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR);
  device->SetVertexShader(0x142);
  IDirect3DVertexBuffer8* stream = nullptr;
  // The 96 bytes hold four vertices at the stride of 24 used when the buffer is bound.
  ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x142, D3DPOOL_MANAGED, &stream), D3D_OK);
  device->SetStreamSource(0, stream, 24);

  device->BeginScene();
  EXPECT_EQ(font.Print("state", 1, 1, 0xffffffff), D3D_OK);
  EXPECT_EQ(font.Print("state", 1, 1, 0xffffffff), D3D_OK);  // the second from the kept run
  device->EndScene();

  DWORD value = 0;
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(FALSE));
  device->GetRenderState(D3DRS_ZENABLE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DZB_TRUE));
  device->GetRenderState(D3DRS_LIGHTING, &value);
  EXPECT_EQ(value, static_cast<DWORD>(TRUE));
  device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CW));
  device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_SELECTARG2));
  device->GetTextureStageState(0, D3DTSS_MINFILTER, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR));
  device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
  device->GetTextureStageState(0, D3DTSS_ADDRESSU, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_MIRROR));
  device->GetVertexShader(&value);
  EXPECT_EQ(value, 0x142u);
  IDirect3DVertexBuffer8* boundStream = nullptr;
  UINT stride = 0;
  device->GetStreamSource(0, &boundStream, &stride);
  EXPECT_EQ(boundStream, stream);
  EXPECT_EQ(stride, 24u);
  // GetStreamSource adds a reference to the buffer it returns, so it is given back here; the same
  // holds for GetTexture below.
  if (boundStream) boundStream->Release();
  device->SetStreamSource(0, nullptr, 0);
  // Once unbound, the buffer must drop to zero references, which shows that saving and restoring
  // the stream left none behind.
  EXPECT_EQ(stream->Release(), 0u);
  IDirect3DBaseTexture8* bound = nullptr;
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, texture);
  if (bound) bound->Release();
  device->SetTexture(0, nullptr);
  EXPECT_EQ(texture->Release(), 0u);
}

}  // namespace
