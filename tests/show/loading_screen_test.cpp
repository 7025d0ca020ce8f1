#include <algorithm>
#include <cstring>
#include <set>

#include "loader.h"
#include "screen_font.h"
#include "show_fixture.h"

namespace {

constexpr int kBarTop = 255, kBarBottom = 285;  // rows that hold the track at 640 x 480

struct Extent {
  int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
  bool Empty() const { return right < 0; }
};

// Columns and rows of `picture` within rows [top, bottom] whose colour satisfies `match`.
template <typename Match>
Extent Find(const Picture& picture, int top, int bottom, Match match) {
  Extent e;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < static_cast<int>(picture.width); ++x)
      if (match(picture.Rgb(x, y))) {
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
      }
  return e;
}

// The rows of `picture` within [top, bottom] that hold a pixel satisfying `match`.
template <typename Match>
std::set<int> Rows(const Picture& picture, int top, int bottom, Match match) {
  std::set<int> rows;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < static_cast<int>(picture.width); ++x)
      if (match(picture.Rgb(x, y))) {
        rows.insert(y);
        break;
      }
  return rows;
}

bool IsWhite(uint32_t rgb) { return rgb == 0xffffff; }
bool IsTrackGrey(uint32_t rgb) { return rgb == 0x373737; }
bool IsLit(uint32_t rgb) { return rgb != 0; }
bool BrighterThanTrack(uint32_t rgb) { return (rgb & 0xff) > 0x37; }

class LoadingScreenTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    g_font = new CScreenFont(device, "ARIAL", 14, true, false, false);
    D3D8SetPresentHook(
        device, [](void* context) { *static_cast<Picture*>(context) = ReadBack(g_device); },
        &presented);
  }
  void TearDown() override {
    D3D8SetPresentHook(device, nullptr, nullptr);
    delete g_font;
    g_font = nullptr;
    ShowTest::TearDown();
  }
  const Picture& Step(int n) {
    DrawLoadingScreen(n);
    return presented;
  }
  // The rows one "=" printed alone at (0, 0) in white covers fully.
  std::set<int> GlyphRows() {
    ClearTo(device, 0xff000000);
    device->BeginScene();
    g_font->Print("=", 0, 0, 0xffffffff);
    device->EndScene();
    return Rows(ReadBack(device), 0, 30, IsWhite);
  }
  // One "=" printed alone at (0, 0) in white: where its ink lies relative to the point.
  Extent GlyphInk(bool (*match)(uint32_t)) {
    ClearTo(device, 0xff000000);
    device->BeginScene();
    g_font->Print("=", 0, 0, 0xffffffff);
    device->EndScene();
    return Find(ReadBack(device), 0, 30, match);
  }
  Picture presented;
};

// Columns every 5 pixels from x = 75, four rows from y = 260: a column's ink is the glyph's,
// moved by its corner; white fill has n - 1 columns over the 98 of the grey track.
TEST_F(LoadingScreenTest, TrackAndFillColumns) {
  const Extent glyph = GlyphInk(IsLit);
  const Extent full = GlyphInk(IsWhite);
  ASSERT_FALSE(glyph.Empty());
  ASSERT_FALSE(full.Empty());

  const Picture& start = Step(0);
  const Extent track = Find(start, kBarTop, kBarBottom, IsLit);
  EXPECT_EQ(track.left, 75 + glyph.left);
  EXPECT_EQ(track.right, 560 + glyph.right);
  EXPECT_EQ(track.top, 260 + glyph.top);
  EXPECT_EQ(track.bottom, 265 + glyph.bottom);
  const Extent trackGrey = Find(start, kBarTop, kBarBottom, IsTrackGrey);
  EXPECT_EQ(trackGrey.left, 75 + full.left);
  EXPECT_EQ(trackGrey.right, 560 + full.right);

  for (int n : {0, 1}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(Find(Step(n), kBarTop, kBarBottom, BrighterThanTrack).Empty());
  }
  for (int n : {2, 3, 45, 98, 99, 100}) {
    SCOPED_TRACE(n);
    const Picture& picture = Step(n);
    const Extent fill = Find(picture, kBarTop, kBarBottom, IsWhite);
    EXPECT_EQ(fill.left, 75 + full.left);
    EXPECT_EQ(fill.right, 75 + 5 * (n - 2) + full.right);
    EXPECT_EQ(fill.top, 260 + full.top);
    EXPECT_EQ(fill.bottom, 265 + full.bottom);
    const Extent lit = Find(picture, kBarTop, kBarBottom, IsLit);
    if (n == 99) {
      EXPECT_EQ(fill.right, trackGrey.right) << "the fill covers the track exactly";
    }
    if (n < 99) {
      EXPECT_EQ(lit.right, track.right);
    }
    if (n == 100) {
      EXPECT_EQ(lit.right, track.right + 5) << "one column past the track";
    }
  }
}

// Each column is the glyph printed at four heights, cy + 20, 21, 24 and 25: its full rows are the
// glyph's rows moved by each of the four, in the fill and in the track.
TEST_F(LoadingScreenTest, ColumnsPrintTheGlyphAtFourHeights) {
  const std::set<int> glyph = GlyphRows();
  ASSERT_FALSE(glyph.empty());
  std::set<int> expected;
  for (int d : {20, 21, 24, 25})
    for (int y : glyph) expected.insert(240 + d + y);
  EXPECT_EQ(Rows(Step(45), kBarTop, kBarBottom, IsWhite), expected);
  EXPECT_EQ(Rows(Step(0), kBarTop, kBarBottom, IsTrackGrey), expected);
}

// The text's corner is at x = 320 - len / 2 - 60, y = 240: at step 45 (33 characters) 244.
TEST_F(LoadingScreenTest, TextReadsTheStepInDecimalAndHex) {
  struct Case {
    int n;
    const char* text;
  } cases[] = {{45, "Loading (RC v2.0) ... 45 % (0x2d)"},
               {100, "Loading (RC v2.0) ... 100 % (0x64)"},
               {7, "Loading (RC v2.0) ... 7 % (0x7)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const int x = 320 - static_cast<int>(std::strlen(c.text)) / 2 - 60;
    if (c.n == 45) {
      EXPECT_EQ(x, 244);
    }
    ClearTo(device, 0xff000000);
    device->BeginScene();
    g_font->Print(c.text, x, 240, 0xffffffff);
    device->EndScene();
    const Picture expected = ReadBack(device);
    const Picture& picture = Step(c.n);
    for (int y = 230; y < kBarTop; ++y)
      for (int col = 0; col < 640; ++col)
        ASSERT_EQ(picture.Rgb(col, y), expected.Rgb(col, y)) << col << "," << y;
    for (int y = 0; y < 230; ++y) ASSERT_TRUE(picture.RowIs(y, 0)) << "row " << y;
  }
}

// A step's hundreds of prints need no GL change from one to the next: queued, they reach GL in a
// few calls, and the picture is the one drawn print by print.
TEST_F(LoadingScreenTest, QueuedPrintsDrawWhatPrintByPrintDraws) {
  for (int n : {3, 60, 100}) {
    SCOPED_TRACE(n);
    Step(n);  // the runs of the step are laid out and stored
    D3D8SetDrawQueueing(device, false);
    size_t calls = D3D8GlDrawCalls(device);
    const Picture single = Step(n);
    const size_t singleCalls = D3D8GlDrawCalls(device) - calls;
    D3D8SetDrawQueueing(device, true);
    calls = D3D8GlDrawCalls(device);
    const Picture queued = Step(n);
    const size_t queuedCalls = D3D8GlDrawCalls(device) - calls;
    ASSERT_EQ(single.argb.size(), queued.argb.size());
    size_t differing = 0;
    for (size_t i = 0; i < single.argb.size(); ++i) differing += single.argb[i] != queued.argb[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(singleCalls, 1u + 4u * (98u + std::max(n - 1, 0)));
    EXPECT_LE(queuedCalls, 2u);
  }
}

}  // namespace
