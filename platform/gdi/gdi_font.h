// GDI-style logical fonts and memory device contexts. Faces are resolved through fontconfig
// ("Arial" and "ARIAL" find a metric-compatible sans face); heights keep GDI's meaning: a positive
// height is the cell height (ascent + descent), a negative one the character (em) height.
#pragma once

#include <string>

#include "win_types.h"

inline constexpr int LF_FACESIZE = 32;

inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
HFONT CreateFontIndirectA(const LOGFONTA* logFont);

// A memory device context; the argument (the screen's context, or NULL) is not used.
HDC CreateCompatibleDC(HDC dc);
// Selects a font into a context and returns the previously selected one (NULL when none was, or
// when either handle is not a live object of the right kind).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a font (not while it is selected into a context, as GDI forbids) or returns FALSE.
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteDC(HDC dc);

// What a font resolves to, for the layers that rasterise or outline its glyphs with FreeType.
struct GdiFontInfo {
  std::string facePath;     // font file
  int faceIndex = 0;        // face within the file
  float pixelSize = 0.0f;   // em size in pixels (FT_Set_Char_Size / FT_Set_Pixel_Sizes)
  float cellHeight = 0.0f;  // ascent + descent in pixels at that size
  float ascent = 0.0f;      // pixels from the cell top to the baseline
  LONG weight = FW_NORMAL;  // requested weight, FW_DONTCARE taken as FW_NORMAL
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool emboldenGlyphs = false;  // bold requested but the resolved face is not bold
  bool slantGlyphs = false;     // italic requested but the resolved face is upright
  std::string faceName;         // the requested face name
};

// Fill `info` for a font, or for the font selected into a context. False when the handle is not
// live, when no font is selected, or when the face could not be resolved.
bool GdiGetFontInfo(HFONT font, GdiFontInfo* info);
bool GdiGetSelectedFontInfo(HDC dc, GdiFontInfo* info);
