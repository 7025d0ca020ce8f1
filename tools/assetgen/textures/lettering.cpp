// Text pictures: words set with FreeType on pure black, which the colour key makes transparent.
#include <cmath>
#include <functional>

#include "font.h"
#include "textures.h"

namespace assetgen {

namespace {

const char* const kBoldFace = "Liberation Sans:bold";

// Coverage below this stays pure black, so the faint fringe of a glyph does not become an
// opaque near-black rim once the colour key has removed the background.
constexpr float kInkThreshold = 0.12f;

// Paints `mask` at (x0, y0); colour(fx, fy) gives the ink colour at the mask's relative position.
void Stamp(Image& img, const TextMask& mask, int x0, int y0, const std::function<Vec3(double, double)>& colour)
{
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            float a = mask.At(x, y);
            int px = x0 + x, py = y0 + y;
            if (a < kInkThreshold || px < 0 || py < 0 || px >= img.Width() || py >= img.Height()) continue;
            Vec3 c = colour(double(x) / mask.width, double(y) / mask.height);
            Vec3& t = img.At(px, py);
            t = t * (1 - a) + c * a;
        }
    }
}

// The largest pixel size at which `text` fits in maxWidth x maxHeight.
TextMask Fit(const Font& font, const char* text, int maxWidth, int maxHeight, int tracking)
{
    TextMask best;
    for (int size = 8; size < 400; ++size) {
        TextMask m = font.Render(text, size, tracking * size / 64);
        if (m.width > maxWidth || m.height > maxHeight) break;
        best = std::move(m);
    }
    return best;
}

void FillRect(Image& img, int x0, int y0, int x1, int y1, const Vec3& c)
{
    for (int y = std::max(0, y0); y < std::min(img.Height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.Width(), x1); ++x) img.At(x, y) = c;
}

}  // namespace

Image MakeLogo()
{
    Image img(512, 128);
    Font font(kBoldFace);
    TextMask m = Fit(font, "KESTRIN", 470, 84, 10);
    int x0 = (img.Width() - m.width) / 2, y0 = 14 + (84 - m.height) / 2;
    // Chrome: sky-blue fading to white above a sharp horizon, dark steel rising to ice below.
    Stamp(img, m, x0, y0, [](double, double fy) {
        if (fy < 0.52) return Mix(Vec3{0.55, 0.75, 1.0}, Vec3{1.0, 1.0, 1.0}, fy / 0.52);
        return Mix(Vec3{0.16, 0.22, 0.38}, Vec3{0.70, 0.85, 1.0}, (fy - 0.52) / 0.48);
    });
    // Two thin rules framing the word.
    int ruleY = y0 + m.height + 10;
    FillRect(img, x0, ruleY, x0 + m.width, ruleY + 3, Vec3{0.35, 0.6, 0.95});
    FillRect(img, x0 + m.width / 4, ruleY + 6, x0 + m.width * 3 / 4, ruleY + 7, Vec3{0.25, 0.4, 0.7});
    return img;
}

Image MakeRestrictedBanner()
{
    Image img(512, 128);
    const Vec3 red{0.95, 0.16, 0.10};
    // Frame of the sign.
    FillRect(img, 10, 14, 502, 20, red);
    FillRect(img, 10, 108, 502, 114, red);
    FillRect(img, 10, 14, 16, 114, red);
    FillRect(img, 496, 14, 502, 114, red);
    // Chevrons at both ends, pointing inwards.
    for (int y = 26; y < 102; ++y) {
        for (int x = 0; x < 512; ++x) {
            int lx = x < 256 ? x - 22 : 489 - x;
            if (lx < 0 || lx >= 40) continue;
            double s = std::fmod(lx + std::fabs(y - 64.0) * 0.8, 20.0);
            if (s < 9) img.At(x, y) = Vec3{0.98, 0.55, 0.08};
        }
    }
    Font font(kBoldFace);
    TextMask m = Fit(font, "RESTRICTED", 380, 64, 6);
    int x0 = (img.Width() - m.width) / 2, y0 = (img.Height() - m.height) / 2;
    Stamp(img, m, x0, y0, [](double, double fy) { return Mix(Vec3{1.0, 0.92, 0.85}, Vec3{1.0, 0.45, 0.30}, fy); });
    return img;
}

Image MakeTextPicture(const char* text, bool tiling)
{
    Image img(256, 64);
    Font font(kBoldFace);
    const int margin = tiling ? 16 : 8;
    TextMask m = Fit(font, text, img.Width() - 2 * margin, 46, 4);
    int x0 = (img.Width() - m.width) / 2, y0 = (img.Height() - m.height) / 2;
    Stamp(img, m, x0, y0, [](double, double fy) { return Mix(Vec3{1.0, 1.0, 1.0}, Vec3{0.62, 0.78, 1.0}, fy); });
    return img;
}

}  // namespace assetgen
