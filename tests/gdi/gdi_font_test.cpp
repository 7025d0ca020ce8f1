/*
 * Checks the GDI font functions by creating fonts and reading back, through GdiGetFontInfo or a
 * device context, what each handle resolved to. The tests cover the font file chosen for a face
 * and style, the meaning of the height's sign, fields carried over from LOGFONTA, selection into a
 * context, and the refusal of dead or mistyped handles. Expected sizes are computed from the font
 * file itself, read with FreeType. A font has to be selected out of its context before it can be
 * deleted, and the selection test follows that order.
 */
#include "gdi_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole string comes back.
// "a/b.ttf" gives "b.ttf".
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Everything but height, weight, italic and face is left at zero. The sign of height is passed on,
// as it selects cell or em sizing.
HFONT MakeFont(int height, int weight, bool italic, const char* face) {
  return CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, 0, 0, 0, 0, 0, face);
}

TEST(GdiFont, FaceNamesResolveToMetricCompatibleSans) {
  struct Case {
    const char* face;
    int weight;
    bool italic;
    const char* file;
  } cases[] = {
      {"ARIAL", FW_NORMAL, false, "LiberationSans-Regular.ttf"},
      {"Arial", FW_DONTCARE, false, "LiberationSans-Regular.ttf"},
      {"ARIAL", FW_BOLD, false, "LiberationSans-Bold.ttf"},
      {"Arial", FW_NORMAL, true, "LiberationSans-Italic.ttf"},
      {"arial", FW_BOLD, true, "LiberationSans-BoldItalic.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight) +
                 (c.italic ? " italic" : ""));
    HFONT font = MakeFont(14, c.weight, c.italic, c.face);
    ASSERT_NE(font, nullptr);
    GdiFontInfo info;
    ASSERT_TRUE(GdiGetFontInfo(font, &info));
    EXPECT_EQ(FileName(info.facePath), c.file);
    // The bold and italic files already contain the style, so applying it again to the glyphs
    // would double it.
    EXPECT_FALSE(info.emboldenGlyphs);
    EXPECT_FALSE(info.slantGlyphs);
    EXPECT_EQ(info.italic, c.italic);
    // FW_DONTCARE is expected to be reported as the weight actually used.
    EXPECT_EQ(info.weight, c.weight == FW_DONTCARE ? FW_NORMAL : c.weight);
    EXPECT_TRUE(DeleteObject(font));
  }
}

// GDI sizes a positive height as the cell (Windows ascent + descent), a negative one as the em.
TEST(GdiFont, HeightKeepsGdiMeaning) {
  HFONT cell = MakeFont(14, FW_BOLD, false, "ARIAL");
  HFONT em = MakeFont(-14, FW_BOLD, false, "ARIAL");
  GdiFontInfo cellInfo, emInfo;
  ASSERT_TRUE(GdiGetFontInfo(cell, &cellInfo));
  ASSERT_TRUE(GdiGetFontInfo(em, &emInfo));

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  // Opens the very file and face index the font resolved to, so the expected values follow
  // whichever font is installed.
  ASSERT_EQ(FT_New_Face(library, cellInfo.facePath.c_str(), cellInfo.faceIndex, &face), 0);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  ASSERT_NE(os2, nullptr);
  // With 2288 units per cell and 2048 per em, for example, a height of 14 would give an em of 14 *
  // 2048 / 2288, about 12.53 pixels, and -14 a cell of about 15.64.
  const float units = static_cast<float>(os2->usWinAscent + os2->usWinDescent);
  const float upem = static_cast<float>(face->units_per_EM);
  const float ascent = static_cast<float>(os2->usWinAscent);
  // The OS/2 table belongs to the face, so its values are copied out before this call.
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  EXPECT_FLOAT_EQ(cellInfo.cellHeight, 14.0f);
  EXPECT_FLOAT_EQ(cellInfo.pixelSize, 14.0f * upem / units);
  // Fails if a positive height were taken as the em, which would give exactly 14.
  EXPECT_LT(cellInfo.pixelSize, 14.0f);
  EXPECT_FLOAT_EQ(cellInfo.ascent, cellInfo.pixelSize * ascent / upem);
  EXPECT_FLOAT_EQ(emInfo.pixelSize, 14.0f);
  EXPECT_FLOAT_EQ(emInfo.cellHeight, 14.0f * units / upem);
  DeleteObject(cell);
  DeleteObject(em);
}

TEST(GdiFont, LogFontFieldsCarryOver) {
  LOGFONTA lf{};
  lf.lfHeight = 3;
  lf.lfStrikeOut = TRUE;
  lf.lfUnderline = TRUE;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  GdiFontInfo info;
  ASSERT_TRUE(GdiGetFontInfo(font, &info));
  EXPECT_TRUE(info.strikeOut);
  EXPECT_TRUE(info.underline);
  EXPECT_FALSE(info.italic);
  EXPECT_EQ(info.faceName, "Arial");
  EXPECT_FLOAT_EQ(info.cellHeight, 3.0f);

  // A face name that fills the whole array without a terminator is cut, not overrun.
  std::memset(lf.lfFaceName, 'A', LF_FACESIZE);
  HFONT longName = CreateFontIndirectA(&lf);
  ASSERT_TRUE(GdiGetFontInfo(longName, &info));
  // One place of the array is kept for the terminator, so the last character is dropped.
  EXPECT_EQ(info.faceName.size(), static_cast<size_t>(LF_FACESIZE - 1));
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
  DeleteObject(font);
  DeleteObject(longName);
}

// The round trip of a text mesh build: select, read through the context, select back, delete.
TEST(GdiFont, SelectIntoContextAndBack) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HFONT font = MakeFont(-20, FW_NORMAL, false, "Arial");
  HGDIOBJ previous = SelectObject(dc, font);
  ASSERT_NE(previous, nullptr);  // the context's default font
  GdiFontInfo info;
  ASSERT_TRUE(GdiGetSelectedFontInfo(dc, &info));
  EXPECT_FLOAT_EQ(info.pixelSize, 20.0f);

  // The refused delete must leave the font intact: the next line expects the same handle back from
  // the context.
  EXPECT_FALSE(DeleteObject(font)) << "a selected font must not be freed";
  EXPECT_EQ(SelectObject(dc, previous), font);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(previous)) << "deleting a stock font is harmless";
  // The context must still have a usable font after the delete of its default one.
  ASSERT_TRUE(GdiGetSelectedFontInfo(dc, &info));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiFont, DeadOrWrongHandlesAreRefused) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = MakeFont(10, FW_NORMAL, false, "Arial");
  GdiFontInfo info;
  // The casts below pass live handles of the wrong kind, which must be told apart by what they
  // refer to, not by being non-null.
  EXPECT_EQ(SelectObject(dc, dc), nullptr);
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(font), font), nullptr);
  EXPECT_FALSE(GdiGetFontInfo(reinterpret_cast<HFONT>(dc), &info));
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(font)));
  EXPECT_TRUE(DeleteObject(font));
  // From here on the font handle is dead, and deleting, querying or selecting it must fail without
  // disturbing the context.
  EXPECT_FALSE(DeleteObject(font));
  EXPECT_FALSE(GdiGetFontInfo(font, &info));
  EXPECT_EQ(SelectObject(dc, font), nullptr);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(GdiGetSelectedFontInfo(dc, &info));
  EXPECT_FALSE(DeleteObject(nullptr));
}

}  // namespace
