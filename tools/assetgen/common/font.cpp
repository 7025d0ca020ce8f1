/*
 * Finds an installed font file through fontconfig, opens it with FreeType and draws strings into a
 * floating-point coverage mask. The constructor resolves the pattern to a path and loads the first
 * face of that file, and the library and face handles stay open until the destructor. Drawing
 * takes two passes: the first lays glyphs along a pen and tracks the bounds of their ink, the
 * second copies them into a mask of just that size. Each call sets the size of the shared face, so
 * calls on one Font must not overlap between threads.
 */
#include "font.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace assetgen {

namespace {

std::string FindFontFile(const std::string& pattern)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw std::runtime_error("fontconfig: no configuration");
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    std::string path;
    if (pat) {
        // FcFontMatch expects a pattern already completed by the configuration's rules and the
        // defaults, so both substitutions come first.
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pat, &result);
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        // fontconfig falls back to any face; only the asked-for family gives the same pictures.
        const std::string wanted = pattern.substr(0, pattern.find(':'));
        // For "Liberation Sans:bold" the family must equal "Liberation Sans" exactly, case
        // included; the style is not compared. Both strings belong to match, so path takes a copy
        // before match is destroyed.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            wanted == reinterpret_cast<const char*>(family))
            path = reinterpret_cast<const char*>(file);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pat);
    }
    FcConfigDestroy(config);
    if (path.empty()) throw std::runtime_error("font not installed: " + pattern);
    return path;
}

}  // namespace

Font::Font(const std::string& pattern) : path_(FindFontFile(pattern))
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType initialisation failed");
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path_.c_str(), 0, &face)) {
        // A constructor that throws gets no destructor call, so the library is released here.
        FT_Done_FreeType(lib);
        throw std::runtime_error("cannot open font " + path_);
    }
    library_ = lib;
    face_ = face;
}

Font::~Font()
{
    // The face belongs to the library and has to go first.
    FT_Done_Face(static_cast<FT_Face>(face_));
    FT_Done_FreeType(static_cast<FT_Library>(library_));
}

TextMask Font::Render(const std::string& text, int pixelHeight, int tracking) const
{
    FT_Face face = static_cast<FT_Face>(face_);
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)))
        throw std::runtime_error("cannot size font " + path_);

    struct Glyph {
        int x, y, w, h;
        std::vector<uint8_t> pixels;
    };
    std::vector<Glyph> glyphs;
    int pen = 0;
    FT_UInt previous = 0;
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (unsigned char c : text) {
        FT_UInt index = FT_Get_Char_Index(face, c);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
            // Kerning comes in 1/64 pixel units, so -64 moves the pen back by one pixel.
            pen += int(kern.x >> 6);
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
            throw std::runtime_error("cannot render glyph of " + path_);
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // bitmap_top counts up from the baseline while mask rows run down, hence the sign: a top
        // 12 pixels above the baseline gives y = -12.
        Glyph g{pen + slot->bitmap_left, -slot->bitmap_top, int(bm.width), int(bm.rows), {}};
        // The slot is overwritten by the next FT_Load_Glyph, so the pixels are copied. Rows lie
        // bm.pitch bytes apart, which can exceed the width, and are packed here.
        g.pixels.resize(size_t(g.w) * g.h);
        for (int row = 0; row < g.h; ++row)
            std::copy_n(bm.buffer + row * bm.pitch, g.w, g.pixels.begin() + row * g.w);
        // Blank glyphs such as spaces move the pen but leave the bounds alone.
        if (g.w > 0 && g.h > 0) {
            minX = std::min(minX, g.x);
            minY = std::min(minY, g.y);
            maxX = std::max(maxX, g.x + g.w);
            maxY = std::max(maxY, g.y + g.h);
        }
        glyphs.push_back(std::move(g));
        pen += int(slot->advance.x >> 6) + tracking;
        previous = index;
    }

    TextMask mask;
    // Without any ink the bounds keep their starting extremes, and the result is an empty 0 by 0
    // mask.
    if (minX > maxX) return mask;
    mask.width = maxX - minX;
    mask.height = maxY - minY;
    mask.coverage.assign(size_t(mask.width) * mask.height, 0.f);
    for (const Glyph& g : glyphs) {
        for (int row = 0; row < g.h; ++row) {
            for (int col = 0; col < g.w; ++col) {
                float& dst = mask.coverage[size_t(g.y - minY + row) * mask.width + (g.x - minX + col)];
                // Where glyphs overlap the larger coverage wins, which keeps the value within 0..1
                // where a sum could pass it.
                dst = std::max(dst, g.pixels[size_t(row) * g.w + col] / 255.f);
            }
        }
    }
    return mask;
}

}  // namespace assetgen
