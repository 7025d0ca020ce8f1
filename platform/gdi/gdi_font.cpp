/*
 * Emulates the GDI font and device context calls on top of Fontconfig and FreeType. Creating a
 * font matches it to a face file at once and stores the sizes derived from that face; a context
 * merely points at its selected font. Handles are object addresses, checked against a set of live
 * objects before use. One mutex guards that state: the exported functions take it, directly or
 * through another, and the helpers expect it to be held.
 */
#include "gdi_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

enum class GdiKind : std::uint32_t { Font = 0x464f4e54u, Dc = 0x44435f5fu };

// There is no virtual destructor, so objects must be deleted through their concrete type, as
// DeleteObject and DeleteDC do.
struct GdiObject {
  GdiKind kind;
};

struct GdiFont : GdiObject {
  LOGFONTA logFont{};
  GdiFontInfo info;
  // False when no usable face was found. The handle is valid even so, but info may be half filled
  // and is not handed out.
  bool resolved = false;
  bool stock = false;
  int selections = 0;  // contexts that hold this font selected
};

struct GdiDc : GdiObject {
  // Not null once CreateCompatibleDC has returned, so users of a live context need no check.
  GdiFont* selected = nullptr;
};

// A zero height asks for the default size: this cell height in pixels.
constexpr float kDefaultCellHeight = 16.0f;

struct GdiState {
  std::mutex mutex;
  // The handles that may be dereferenced. Creation and deletion must keep this in step with the
  // heap.
  std::unordered_set<const GdiObject*> live;
  GdiFont* stockFont = nullptr;
  FT_Library freetype = nullptr;
};

GdiState& State() {
  static GdiState state;
  return state;
}

// Tests membership before reading kind, so a handle absent from the set is not dereferenced.
// Returns null for an object of the other kind.
template <typename T>
T* Lookup(GdiState& state, const void* handle, GdiKind kind) {
  auto* object = static_cast<const GdiObject*>(handle);
  if (!handle || !state.live.count(object) || object->kind != kind) return nullptr;
  return static_cast<T*>(const_cast<GdiObject*>(object));
}

// Cell metrics of a face in font units: the Windows ascent and descent where the face has them
// (that is what GDI sizes by), else the horizontal header's.
bool ReadCellMetrics(FT_Library library, const std::string& path, int index, float* unitsPerEm,
                     float* ascent, float* descent) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), index, &face) != 0) return false;
  bool ok = face->units_per_EM != 0;
  if (ok) {
    *unitsPerEm = static_cast<float>(face->units_per_EM);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table by version 0xffff. In the fallback the descender is
    // normally negative, so it is negated: 900 and -300 give a cell of 1200 units.
    if (os2 && os2->version != 0xffff && os2->usWinAscent + os2->usWinDescent > 0) {
      *ascent = static_cast<float>(os2->usWinAscent);
      *descent = static_cast<float>(os2->usWinDescent);
    } else {
      *ascent = static_cast<float>(face->ascender);
      *descent = static_cast<float>(-face->descender);
    }
    // Resolve divides by this sum.
    ok = *ascent + *descent > 0.0f;
  }
  FT_Done_Face(face);
  return ok;
}

// Finds the face for a logical font and sizes it. Called with the state locked.
bool Resolve(GdiState& state, GdiFont& font) {
  const LOGFONTA& lf = font.logFont;
  GdiFontInfo& info = font.info;
  // The length limit covers a name that fills the array without a terminator.
  info.faceName.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  info.weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  info.italic = lf.lfItalic != 0;
  info.underline = lf.lfUnderline != 0;
  info.strikeOut = lf.lfStrikeOut != 0;

  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  const char* family = info.faceName.empty() ? "sans-serif" : info.faceName.c_str();
  // The clamp serves the query alone; info.weight keeps the requested value.
  int weight = info.weight < 1 ? 1 : (info.weight > 1000 ? 1000 : info.weight);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, info.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have been applied, configuration rules first and
  // defaults second.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Picks the nearest font, so an unknown family normally yields a substitute and not a failure.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;

  FcChar8* file = nullptr;
  // These values stand if the match lacks a property.
  int index = 0, matchedWeight = FC_WEIGHT_REGULAR, matchedSlant = FC_SLANT_ROMAN;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    // The string belongs to match, so it must be copied before the pattern is destroyed.
    info.facePath = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
  }
  FcPatternDestroy(match);
  if (!found) return false;
  info.faceIndex = index;
  // Asks for synthetic bold when the matched face is too light: a request for 700 that finds a
  // regular face sets it, one that finds a bold face does not.
  info.emboldenGlyphs = info.weight >= 600 && matchedWeight < FC_WEIGHT_DEMIBOLD;
  info.slantGlyphs = info.italic && matchedSlant == FC_SLANT_ROMAN;

  // Created on first need and shared by later fonts; a failure leaves it null so that the next
  // font tries again.
  if (!state.freetype && FT_Init_FreeType(&state.freetype) != 0) {
    state.freetype = nullptr;
    return false;
  }
  float unitsPerEm = 0, ascent = 0, descent = 0;
  if (!ReadCellMetrics(state.freetype, info.facePath, index, &unitsPerEm, &ascent, &descent))
    return false;
  const float cellUnits = ascent + descent;
  // A negative height is the em size, a positive one the whole cell. With 1000 units per em,
  // ascent 900 and descent 300, -20 gives an em of 20 and a cell of 24, and +24 gives the same
  // pair; the ascent is then 18.
  if (lf.lfHeight < 0) {
    info.pixelSize = -static_cast<float>(lf.lfHeight);
    info.cellHeight = info.pixelSize * cellUnits / unitsPerEm;
  } else {
    info.cellHeight = lf.lfHeight > 0 ? static_cast<float>(lf.lfHeight) : kDefaultCellHeight;
    info.pixelSize = info.cellHeight * unitsPerEm / cellUnits;
  }
  info.ascent = info.pixelSize * ascent / unitsPerEm;
  return true;
}

// Registers the font even if no face was found, so creation succeeds and the info queries report
// the failure later.
GdiFont* NewFont(GdiState& state, const LOGFONTA& logFont) {
  auto* font = new GdiFont;
  font->kind = GdiKind::Font;
  font->logFont = logFont;
  font->resolved = Resolve(state, *font);
  state.live.insert(font);
  return font;
}

// Made on first use and kept. Its zero height selects the default cell height.
GdiFont* StockFont(GdiState& state) {
  if (!state.stockFont) {
    LOGFONTA logFont{};
    std::strcpy(logFont.lfFaceName, "sans-serif");
    state.stockFont = NewFont(state, logFont);
    state.stockFont->stock = true;
  }
  return state.stockFont;
}

}  // namespace

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
  if (!logFont) return nullptr;
  GdiState& state = State();
  std::lock_guard lock(state.mutex);
  LOGFONTA copy = *logFont;
  copy.lfFaceName[LF_FACESIZE - 1] = '\0';
  return reinterpret_cast<HFONT>(NewFont(state, copy));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA logFont{};
  logFont.lfHeight = height;
  logFont.lfWidth = width;
  logFont.lfEscapement = escapement;
  logFont.lfOrientation = orientation;
  logFont.lfWeight = weight;
  logFont.lfItalic = static_cast<BYTE>(italic != 0);
  logFont.lfUnderline = static_cast<BYTE>(underline != 0);
  logFont.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  logFont.lfCharSet = static_cast<BYTE>(charSet);
  logFont.lfOutPrecision = static_cast<BYTE>(outPrecision);
  logFont.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  logFont.lfQuality = static_cast<BYTE>(quality);
  logFont.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // The struct starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a long name is
  // cut but stays terminated.
  if (faceName) std::strncpy(logFont.lfFaceName, faceName, LF_FACESIZE - 1);
  // The lock is taken in there; taking it here as well would deadlock.
  return CreateFontIndirectA(&logFont);
}

HDC CreateCompatibleDC(HDC) {
  GdiState& state = State();
  std::lock_guard lock(state.mutex);
  auto* dc = new GdiDc;
  dc->kind = GdiKind::Dc;
  dc->selected = StockFont(state);
  dc->selected->selections++;
  state.live.insert(dc);
  return reinterpret_cast<HDC>(dc);
}

// Both handles are checked before anything changes, so a failed call leaves the selection alone.
// Selecting the current font again takes its count down and up, which balances.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  GdiState& state = State();
  std::lock_guard lock(state.mutex);
  GdiDc* dc = Lookup<GdiDc>(state, handle, GdiKind::Dc);
  GdiFont* font = Lookup<GdiFont>(state, object, GdiKind::Font);
  if (!dc || !font) return nullptr;
  GdiFont* previous = dc->selected;
  previous->selections--;
  font->selections++;
  dc->selected = font;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  GdiState& state = State();
  std::lock_guard lock(state.mutex);
  GdiFont* font = Lookup<GdiFont>(state, object, GdiKind::Font);
  if (!font) return FALSE;
  if (font->stock) return TRUE;  // stock objects are never freed
  // A selected font stays valid; the caller must first select another one or delete the context.
  if (font->selections > 0) return FALSE;
  state.live.erase(font);
  delete font;
  return TRUE;
}

BOOL DeleteDC(HDC handle) {
  GdiState& state = State();
  std::lock_guard lock(state.mutex);
  GdiDc* dc = Lookup<GdiDc>(state, handle, GdiKind::Dc);
  if (!dc) return FALSE;
  // Gives up the context's hold without deleting the font. The pointer is still good because
  // DeleteObject refuses selected fonts.
  dc->selected->selections--;
  state.live.erase(dc);
  delete dc;
  return TRUE;
}

// Hands out a copy, which stays usable after the font is deleted.
bool GdiGetFontInfo(HFONT handle, GdiFontInfo* info) {
  GdiState& state = State();
  std::lock_guard lock(state.mutex);
  GdiFont* font = Lookup<GdiFont>(state, handle, GdiKind::Font);
  if (!font || !font->resolved || !info) return false;
  *info = font->info;
  return true;
}

bool GdiGetSelectedFontInfo(HDC handle, GdiFontInfo* info) {
  GdiState& state = State();
  std::lock_guard lock(state.mutex);
  GdiDc* dc = Lookup<GdiDc>(state, handle, GdiKind::Dc);
  if (!dc || !dc->selected->resolved || !info) return false;
  *info = dc->selected->info;
  return true;
}
