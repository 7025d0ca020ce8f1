/*
 * Rasterises the Latin-1 glyphs of a font once into a single texture atlas, then draws strings as
 * two-triangle quads sampled from it. A draw call measures the text, looks the run up in a cache
 * and, on a miss, lays it out in a scratch vertex list that is copied into a vertex buffer page. A
 * run that cannot be stored is drawn straight from that list. Begin saves the device state that
 * drawing changes and End restores it; a draw outside such a pair wraps itself in one. The font
 * holds references on the device, the atlas and the pages until its last Release.
 */
#include "d3dx8_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi_font.h"

namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 255;  // Latin-1, which maps one to one onto Unicode
constexpr int kAtlasPadding = 1;
// The code here depends on three things agreeing: this format, the member order of FontVertex and
// the stride passed when drawing. The format asks for 16 bytes of position, 4 of colour and 8 of
// texture coordinates, 28 in total.
constexpr DWORD kFontFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Vertices of drawn runs are kept in vertex buffers of this many vertices, at most kMaxPages of
// them; a run drawn again is drawn from there without being laid out or sent again.
constexpr UINT kPageVertices = 8192;
// When a ninth page would be needed, all pages and runs are dropped together and caching starts
// afresh, so text that changes every frame cannot hold more than 8 x 8192 vertices.
constexpr size_t kMaxPages = 8;

struct FontVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};

// A glyph that fails to load or render keeps these zeros: it draws nothing and does not move the
// pen. A space has an advance but an empty bitmap.
struct Glyph {
  int advance = 0;        // pen advance in pixels
  int left = 0, top = 0;  // bitmap offset from the pen on the baseline (top grows upward)
  int width = 0, height = 0;
  int atlasX = 0, atlasY = 0;
};

// Must list each render state that DrawTextA sets. One set there but absent here would stay
// changed after End. The same holds for the two stage lists below.
constexpr D3DRENDERSTATETYPE kSavedRenderStates[] = {
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,     D3DRS_DESTBLEND,     D3DRS_ALPHATESTENABLE,
    D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE, D3DRS_CULLMODE,      D3DRS_FILLMODE,
    D3DRS_FOGENABLE,        D3DRS_LIGHTING,     D3DRS_STENCILENABLE, D3DRS_CLIPPING,
};
// The address modes are left as they are: every sample falls on a texel centre inside the
// padded atlas, where each mode gives the same texel, and changing them costs the device a
// sampler update at every draw.
constexpr D3DTEXTURESTAGESTATETYPE kSavedStage0States[] = {
    D3DTSS_COLOROP,
    D3DTSS_COLORARG1,
    D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2,
    D3DTSS_MINFILTER,
    D3DTSS_MAGFILTER,
    D3DTSS_MIPFILTER,
    D3DTSS_TEXCOORDINDEX,
    D3DTSS_TEXTURETRANSFORMFLAGS,
};
constexpr D3DTEXTURESTAGESTATETYPE kSavedStage1States[] = {D3DTSS_COLOROP, D3DTSS_ALPHAOP};

// What decides a run's vertices: its characters, rectangle, clipping and colour.
struct RunKey {
  std::string text;
  RECT rect;
  bool clipped;
  D3DCOLOR colour;
  // The hash below takes in the same fields as this comparison, so equal keys get equal hashes.
  // Anything new that affects the vertices belongs in both, or a run would be drawn with another
  // run's geometry.
  bool operator==(const RunKey& o) const {
    return text == o.text && rect.left == o.rect.left && rect.top == o.rect.top &&
           rect.right == o.rect.right && rect.bottom == o.rect.bottom && clipped == o.clipped &&
           colour == o.colour;
  }
};
struct RunKeyHash {
  size_t operator()(const RunKey& k) const {
    size_t h = std::hash<std::string>()(k.text);
    // Mixes the fields in one after another, so the order counts: swapping left and top normally
    // gives another hash. A collision costs just an extra comparison, since the map still checks
    // equality.
    for (long v : {static_cast<long>(k.rect.left), static_cast<long>(k.rect.top),
                   static_cast<long>(k.rect.right), static_cast<long>(k.rect.bottom),
                   static_cast<long>(k.clipped), static_cast<long>(k.colour)})
      h = h * 1000003u ^ std::hash<long>()(v);
    return h;
  }
};
// A range within a page, without a reference of its own. It is usable until DropRuns releases the
// page.
struct CachedRun {
  IDirect3DVertexBuffer8* page;  // owned by the page list
  UINT start, count;             // in vertices
};

class FreeTypeFont final : public ID3DXFont {
 public:
  // Takes a device reference that the destructor gives back, so the device outlives the atlas and
  // the pages made from it.
  explicit FreeTypeFont(IDirect3DDevice8* device) : device_(device) { device_->AddRef(); }

  HRESULT Build(const GdiFontInfo& info);

  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  // The count after the decrement is kept in a local because the object may be gone by the time it
  // is returned. The destructor is private, so outside code has to come through here.
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Begin() override;
  INT DrawTextA(LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR colour) override;
  HRESULT End() override;

 private:
  ~FreeTypeFont() override {
    DropRuns();
    if (texture_) texture_->Release();
    device_->Release();
  }
  // Stores vertices_ as a run; null when it does not fit a page or no buffer can be had.
  const CachedRun* StoreRun(RunKey&& key);
  // Empties the run map before the pages are released, as its entries point at them. Pointers
  // returned earlier by StoreRun are dangling afterwards.
  void DropRuns() {
    runs_.clear();
    for (IDirect3DVertexBuffer8* page : pages_) page->Release();
    pages_.clear();
    pageFill_ = 0;
  }
  // Goes through unsigned char because plain char may be signed: byte 0xE9 must become 233, index
  // 201, and not a negative number. Control characters such as tab and carriage return give null,
  // and callers skip them without moving the pen.
  const Glyph* GlyphOf(char c) const {
    const int code = static_cast<unsigned char>(c);
    return code >= kFirstChar && code <= kLastChar ? &glyphs_[code - kFirstChar] : nullptr;
  }
  void Measure(LPCSTR text, int count, int* width, int* lines) const;
  void LayOut(LPCSTR text, int length, const RECT& rect, bool clipped, D3DCOLOR colour);
  void AddGlyphQuad(const Glyph& g, float penX, float baseline, const RECT& clip, bool clipped,
                    D3DCOLOR colour);

  // Starts at one: the reference that D3DXCreateFont hands to its caller.
  std::atomic<ULONG> refs_{1};
  IDirect3DDevice8* device_;
  IDirect3DTexture8* texture_ = nullptr;
  int atlasWidth_ = 0, atlasHeight_ = 0;
  int lineHeight_ = 0, ascent_ = 0;
  bool underline_ = false, strikeOut_ = false;
  std::array<Glyph, kLastChar - kFirstChar + 1> glyphs_{};
  // Also serves as the source for DrawPrimitiveUP when a run could not be stored, so it must stay
  // untouched between LayOut and the draw.
  std::vector<FontVertex> vertices_;  // reused from draw to draw
  std::unordered_map<RunKey, CachedRun, RunKeyHash> runs_;
  std::vector<IDirect3DVertexBuffer8*> pages_;
  UINT pageFill_ = 0;  // vertices used in the last page

  // State saved by Begin.
  bool begun_ = false;
  DWORD renderStates_[std::size(kSavedRenderStates)] = {};
  DWORD stage0States_[std::size(kSavedStage0States)] = {};
  DWORD stage1States_[std::size(kSavedStage1States)] = {};
  IDirect3DBaseTexture8* savedTexture_ = nullptr;
  DWORD savedShader_ = 0;
  IDirect3DVertexBuffer8* savedStream_ = nullptr;
  UINT savedStride_ = 0;
};

// Renders every glyph once, packs the bitmaps in rows and uploads white texels whose alpha is
// the glyph coverage. Underline and strike-out are drawn as solid bars from a white cell.
HRESULT FreeTypeFont::Build(const GdiFontInfo& info) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return E_FAIL;
  FT_Face face = nullptr;
  // FreeType takes sizes in 1/64 point, and at 72 dpi a point is one pixel: a pixel size of 12.5
  // becomes 800. A failed FT_New_Face leaves the face null, hence the check before it is freed.
  if (FT_New_Face(library, info.facePath.c_str(), info.faceIndex, &face) != 0 ||
      FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(info.pixelSize * 64.0f)), 72,
                       72) != 0) {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return E_FAIL;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  lineHeight_ = std::max(1, static_cast<int>(std::lround(info.cellHeight)));
  ascent_ = static_cast<int>(std::lround(info.ascent));
  underline_ = info.underline;
  strikeOut_ = info.strikeOut;
  // In 1/64 pixel, one twenty-fourth of the font size: at 24 pixels this is 64, so outlines grow
  // by one pixel. The advance below is widened by the same amount to keep emboldened letters
  // apart.
  const FT_Pos embolden = info.emboldenGlyphs ? static_cast<FT_Pos>(info.pixelSize * 64 / 24) : 0;

  // Rasterise into a staging list first, then pack.
  std::vector<std::vector<BYTE>> bitmaps(glyphs_.size());
  for (int code = kFirstChar; code <= kLastChar; ++code) {
    Glyph& g = glyphs_[code - kFirstChar];
    // Embedded bitmap strikes are refused so that a scalable face yields outlines, which the slant
    // and embolden steps need. A character that cannot be loaded is skipped and the rest of the
    // font still builds.
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (info.slantGlyphs) {
        // In 16.16 fixed point the second entry is about 0.213, the share of a point's height
        // added to its x. A point 20 pixels above the baseline moves about 4.3 pixels right, while
        // the baseline stays put.
        FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
        FT_Outline_Transform(&slot->outline, &shear);
      }
      if (embolden) FT_Outline_Embolden(&slot->outline, embolden);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    // Rounds 26.6 fixed point to whole pixels: 672, or 10.5 pixels, plus 32 and shifted by 6 gives
    // 11. Whole advances keep glyph quads on the pixel grid when the rectangle's left edge is
    // whole, as it is in a RECT.
    g.advance = static_cast<int>((slot->advance.x + embolden + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    // The glyph slot is reused by the next load, so its pixels are copied out now. Rows are packed
    // tightly here, whereas FreeType's rows are `pitch` bytes apart.
    auto& pixels = bitmaps[code - kFirstChar];
    pixels.resize(static_cast<size_t>(g.width) * g.height);
    for (int row = 0; row < g.height; ++row)
      std::memcpy(pixels.data() + static_cast<size_t>(row) * g.width,
                  slot->bitmap.buffer + static_cast<ptrdiff_t>(row) * slot->bitmap.pitch,
                  static_cast<size_t>(g.width));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  // Shelf packing into a power-of-two square; the first cell is a solid 2 x 2 block for bars.
  for (atlasWidth_ = 64;; atlasWidth_ *= 2) {
    // The white block takes texels 1 and 2 in both directions and column 3 is padding, so the
    // first glyph starts at x = 4. The shelf starts 2 high to clear the block.
    int x = 2 + 2 * kAtlasPadding, y = kAtlasPadding, shelf = 2;
    bool fits = true;
    for (Glyph& g : glyphs_) {
      // A glyph that would cross the right edge opens a new row below the tallest glyph of the
      // current one. In a 64-texel atlas with x = 50, a width of 14 needs 65 and wraps.
      if (x + g.width + kAtlasPadding > atlasWidth_) {
        x = kAtlasPadding;
        y += shelf + kAtlasPadding;
        shelf = 0;
      }
      g.atlasX = x;
      g.atlasY = y;
      x += g.width + kAtlasPadding;
      shelf = std::max(shelf, g.height);
      // Running past the bottom marks this size as too small. The loop then doubles the side and
      // places all the glyphs again, overwriting the positions of the failed attempt; 4096 is the
      // last size tried.
      if (y + shelf + kAtlasPadding > atlasWidth_) fits = false;
    }
    if (fits) break;
    if (atlasWidth_ >= 4096) return E_FAIL;
  }
  atlasHeight_ = atlasWidth_;

  // A managed texture keeps a system-memory copy that Direct3D restores after a device reset, so
  // the glyphs need not be rendered again. If a later step fails, the destructor releases the
  // texture.
  if (FAILED(device_->CreateTexture(atlasWidth_, atlasHeight_, 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_MANAGED, &texture_)) ||
      !texture_)
    return E_FAIL;
  D3DLOCKED_RECT locked{};
  if (FAILED(texture_->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) return E_FAIL;
  // Rows are found through the locked pitch, which may be larger than four bytes times the width.
  auto texel = [&](int x, int y) {
    return static_cast<BYTE*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch + x * 4;
  };
  // Clears the whole atlas first, so the padding and unused cells have zero alpha and blend to
  // nothing.
  for (int y = 0; y < atlasHeight_; ++y) std::memset(texel(0, y), 0, atlasWidth_ * 4u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) std::memset(texel(kAtlasPadding + x, kAtlasPadding + y), 0xff, 4);
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    const Glyph& g = glyphs_[i];
    for (int row = 0; row < g.height; ++row)
      for (int col = 0; col < g.width; ++col) {
        BYTE* t = texel(g.atlasX + col, g.atlasY + row);
        // Colour stays white even where coverage is low. The stage multiplies it by the vertex
        // colour, so edges fade through alpha alone and do not darken.
        t[0] = t[1] = t[2] = 0xff;  // B, G, R
        t[3] = bitmaps[i][static_cast<size_t>(row) * g.width + col];
      }
  }
  texture_->UnlockRect(0);
  // Room for 512 quads of six vertices, so ordinary runs do not make the list grow.
  vertices_.reserve(512 * 6);
  return S_OK;
}

// Finds the width of the widest line and the number of lines. It must step the pen as LayOut does,
// or DT_CALCRECT would report another extent than the one drawn. Empty text has no lines; "ab\n"
// has two, as a trailing newline opens another.
void FreeTypeFont::Measure(LPCSTR text, int count, int* width, int* lines) const {
  int pen = 0, widest = 0;
  *lines = count > 0 ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] == '\n') {
      widest = std::max(widest, pen);
      pen = 0;
      ++*lines;
    } else if (const Glyph* g = GlyphOf(text[i])) {
      pen += g->advance;
    }
  }
  *width = std::max(widest, pen);
}

HRESULT FreeTypeFont::Begin() {
  // A second Begin keeps the first snapshot; saving again would record the font's own states as
  // the caller's. Calls therefore do not nest: one End closes them all.
  if (begun_) return S_OK;
  for (size_t i = 0; i < std::size(kSavedRenderStates); ++i)
    device_->GetRenderState(kSavedRenderStates[i], &renderStates_[i]);
  for (size_t i = 0; i < std::size(kSavedStage0States); ++i)
    device_->GetTextureStageState(0, kSavedStage0States[i], &stage0States_[i]);
  for (size_t i = 0; i < std::size(kSavedStage1States); ++i)
    device_->GetTextureStageState(1, kSavedStage1States[i], &stage1States_[i]);
  // Nulled before the query so that End has nothing to release if the getter writes nothing. On
  // success the getters for the texture and the stream add a reference, which End gives back.
  savedTexture_ = nullptr;
  device_->GetTexture(0, &savedTexture_);
  device_->GetVertexShader(&savedShader_);
  savedStream_ = nullptr;
  device_->GetStreamSource(0, &savedStream_, &savedStride_);
  begun_ = true;
  return S_OK;
}

HRESULT FreeTypeFont::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  for (size_t i = 0; i < std::size(kSavedRenderStates); ++i)
    device_->SetRenderState(kSavedRenderStates[i], renderStates_[i]);
  for (size_t i = 0; i < std::size(kSavedStage0States); ++i)
    device_->SetTextureStageState(0, kSavedStage0States[i], stage0States_[i]);
  for (size_t i = 0; i < std::size(kSavedStage1States); ++i)
    device_->SetTextureStageState(1, kSavedStage1States[i], stage1States_[i]);
  // Bound again before the saved reference is dropped, so that the object cannot be destroyed in
  // between. The stream below follows the same order.
  device_->SetTexture(0, savedTexture_);
  if (savedTexture_) savedTexture_->Release();
  savedTexture_ = nullptr;
  device_->SetVertexShader(savedShader_);
  // Needed after both ways of drawing: a cached run binds its page to stream 0, and
  // DrawPrimitiveUP leaves that stream unset.
  device_->SetStreamSource(0, savedStream_, savedStride_);
  if (savedStream_) savedStream_->Release();
  savedStream_ = nullptr;
  begun_ = false;
  return S_OK;
}

// Adds one textured quad (x0, y0)-(x1, y1) in pixels with atlas texels (u0, v0)-(u1, v1), cut to
// the clip rectangle. Pixel edges sit half a pixel off the centres, so texels map one to one.
void AddQuad(std::vector<FontVertex>& out, float x0, float y0, float x1, float y1, float u0,
             float v0, float u1, float v1, float atlasW, float atlasH, const RECT& clip,
             bool clipped, D3DCOLOR colour) {
  if (clipped) {
    const float cx0 = static_cast<float>(clip.left), cy0 = static_cast<float>(clip.top);
    const float cx1 = static_cast<float>(clip.right), cy1 = static_cast<float>(clip.bottom);
    // Quads wholly outside, or merely touching an edge, add no vertices. A run clipped away
    // entirely thus ends up empty.
    if (x0 >= cx1 || x1 <= cx0 || y0 >= cy1 || y1 <= cy0) return;
    // Each edge moves together with its texture coordinate, one texel per pixel, so a glyph is cut
    // and not squeezed. With x0 = 10, a clip edge at 13 and u0 = 40, the quad starts at 13 and
    // samples from 43.
    if (x0 < cx0) u0 += cx0 - x0, x0 = cx0;
    if (y0 < cy0) v0 += cy0 - y0, y0 = cy0;
    if (x1 > cx1) u1 -= x1 - cx1, x1 = cx1;
    if (y1 > cy1) v1 -= y1 - cy1, y1 = cy1;
  }
  // Pre-transformed pixel centres lie on whole coordinates. A quad from 10 to 14 becomes 9.5 to
  // 13.5 and covers pixels 10 to 13, with pixel 10 sampling half a texel in, at a texel centre.
  const float sx0 = x0 - 0.5f, sy0 = y0 - 0.5f, sx1 = x1 - 0.5f, sy1 = y1 - 0.5f;
  const float tu0 = u0 / atlasW, tv0 = v0 / atlasH, tu1 = u1 / atlasW, tv1 = v1 / atlasH;
  const FontVertex a{sx0, sy0, 0.0f, 1.0f, colour, tu0, tv0};
  const FontVertex b{sx1, sy0, 0.0f, 1.0f, colour, tu1, tv0};
  const FontVertex c{sx0, sy1, 0.0f, 1.0f, colour, tu0, tv1};
  const FontVertex d{sx1, sy1, 0.0f, 1.0f, colour, tu1, tv1};
  // Two triangles, a-b-c and b-d-c, sharing the diagonal. The list is not indexed, so b and c are
  // repeated and each quad costs six vertices.
  out.insert(out.end(), {a, b, c, b, d, c});
}

void FreeTypeFont::AddGlyphQuad(const Glyph& g, float penX, float baseline, const RECT& clip,
                                bool clipped, D3DCOLOR colour) {
  if (g.width == 0 || g.height == 0) return;
  const float x0 = penX + static_cast<float>(g.left);
  // `top` counts upward from the baseline while screen y grows downward: with the baseline at 20
  // and a top of 12, the bitmap starts at y = 8.
  const float y0 = baseline - static_cast<float>(g.top);
  const float ax = static_cast<float>(g.atlasX), ay = static_cast<float>(g.atlasY);
  AddQuad(vertices_, x0, y0, x0 + static_cast<float>(g.width), y0 + static_cast<float>(g.height),
          ax, ay, ax + static_cast<float>(g.width), ay + static_cast<float>(g.height),
          static_cast<float>(atlasWidth_), static_cast<float>(atlasHeight_), clip, clipped, colour);
}

// The run's glyph and bar quads, in pixels, into vertices_.
void FreeTypeFont::LayOut(LPCSTR text, int length, const RECT& rect, bool clipped, D3DCOLOR colour) {
  vertices_.clear();
  float pen = static_cast<float>(rect.left);
  float lineTop = static_cast<float>(rect.top);
  auto addBars = [&](float from, float to) {
    if (to <= from) return;
    // One fourteenth of the line height, and at least a pixel: a height of 28 gives 2, a height of
    // 20 gives 1.
    const float thickness = std::max(1.0f, std::round(static_cast<float>(lineHeight_) / 14.0f));
    const float u = kAtlasPadding + 0.5f, v = kAtlasPadding + 0.5f;
    if (underline_) {
      const float y = lineTop + static_cast<float>(ascent_) + thickness;
      AddQuad(vertices_, from, y, to, y + thickness, u, v, u + 1, v + 1,
              static_cast<float>(atlasWidth_), static_cast<float>(atlasHeight_), rect, clipped,
              colour);
    }
    if (strikeOut_) {
      const float y = lineTop + std::round(static_cast<float>(ascent_) * 0.65f);
      AddQuad(vertices_, from, y, to, y + thickness, u, v, u + 1, v + 1,
              static_cast<float>(atlasWidth_), static_cast<float>(atlasHeight_), rect, clipped,
              colour);
    }
  };
  // Bars are added per line, when its end is known: at each newline and once after the loop. One
  // bar spans all the line's advances, spaces included.
  float lineStart = pen;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      addBars(lineStart, pen);
      pen = lineStart = static_cast<float>(rect.left);
      lineTop += static_cast<float>(lineHeight_);
      continue;
    }
    const Glyph* g = GlyphOf(text[i]);
    if (!g) continue;
    AddGlyphQuad(*g, pen, lineTop + static_cast<float>(ascent_), rect, clipped, colour);
    pen += static_cast<float>(g->advance);
  }
  addBars(lineStart, pen);
}

const CachedRun* FreeTypeFont::StoreRun(RunKey&& key) {
  const UINT count = static_cast<UINT>(vertices_.size());
  // The caller still has the vertices when this gives up. A page takes at most 1365 quads; a
  // longer run is laid out and sent anew at each draw.
  if (count == 0 || count > kPageVertices) return nullptr;
  // Runs do not span pages. With 8100 vertices used, a run of 120 would end at 8220, so it opens a
  // new page and the last 92 places stay empty.
  if (pages_.empty() || pageFill_ + count > kPageVertices) {
    if (pages_.size() == kMaxPages) DropRuns();
    IDirect3DVertexBuffer8* page = nullptr;
    if (FAILED(device_->CreateVertexBuffer(kPageVertices * sizeof(FontVertex), D3DUSAGE_WRITEONLY,
                                           kFontFvf, D3DPOOL_MANAGED, &page)) ||
        !page)
      return nullptr;
    pages_.push_back(page);
    pageFill_ = 0;
  }
  IDirect3DVertexBuffer8* page = pages_.back();
  BYTE* data = nullptr;
  const UINT bytes = count * sizeof(FontVertex);
  // Earlier runs of the page may still be in use by queued draws: write only past them.
  if (FAILED(page->Lock(pageFill_ * sizeof(FontVertex), bytes, &data, D3DLOCK_NOOVERWRITE)) || !data)
    return nullptr;
  std::memcpy(data, vertices_.data(), bytes);
  page->Unlock();
  const CachedRun run{page, pageFill_, count};
  // Advanced after a successful copy, so a failed lock leaves the space for the next run.
  pageFill_ += count;
  // The pointer leads into the map's node, which stays put when the map rehashes; it is good until
  // DropRuns.
  return &runs_.emplace(std::move(key), run).first->second;
}

INT FreeTypeFont::DrawTextA(LPCSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR colour) {
  if (!text || !rect) return 0;
  // A count past the terminator stops at it.
  const int length = count < 0 ? static_cast<int>(std::strlen(text))
                               : static_cast<int>(strnlen(text, static_cast<size_t>(count)));
  int width = 0, lines = 0;
  Measure(text, length, &width, &lines);
  const int height = lines * lineHeight_;
  // Measuring returns before any device call or cache lookup and leaves left and top alone.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }

  const bool clipped = !(format & DT_NOCLIP);
  RunKey key{std::string(text, static_cast<size_t>(length)), *rect, clipped, colour};
  const CachedRun* run = nullptr;
  // The lookup comes first, and the key is moved into the map on a miss alone.
  if (const auto found = runs_.find(key); found != runs_.end()) run = &found->second;
  if (!run) {
    LayOut(text, length, *rect, clipped, colour);
    // Text without visible quads, such as spaces in a font without bars, ends here: no state is
    // touched and nothing is cached, but the height is still returned.
    if (vertices_.empty()) return height;
    run = StoreRun(std::move(key));
  }

  const bool implicitBegin = !begun_;
  if (implicitBegin) Begin();
  // The full state is set at each draw, not in Begin, so the caller may change states between two
  // draws of one Begin/End pair.
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  device_->SetRenderState(D3DRS_CLIPPING, TRUE);
  device_->SetTexture(0, texture_);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  device_->SetVertexShader(kFontFvf);
  if (run) {
    device_->SetStreamSource(0, run->page, sizeof(FontVertex));
    device_->DrawPrimitive(D3DPT_TRIANGLELIST, run->start, run->count / 3);
  } else {
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices_.size() / 3),
                             vertices_.data(), sizeof(FontVertex));
  }
  if (implicitBegin) End();
  return height;
}

}  // namespace

HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** out) {
  if (out) *out = nullptr;
  if (!device || !font || !out) return D3DERR_INVALIDCALL;
  GdiFontInfo info;
  if (!GdiGetFontInfo(font, &info)) return E_FAIL;
  auto* created = new FreeTypeFont(device);
  const HRESULT hr = created->Build(info);
  // Releasing the only reference destroys the half-built font along with its atlas and its device
  // reference. `out` stays null.
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *out = created;
  return S_OK;
}
