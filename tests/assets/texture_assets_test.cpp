// The embedded textures decode as the texture loader needs them and look the way the scenes use
// them: seamless tiles, pictures on pure black, sphere maps with sky above ground.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "embedded.h"
#include "image.h"

using assetgen::DecodedImage;

namespace {

bool IsPng(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0; }

DecodedImage Decode(const char* name)
{
    auto bytes = EmbeddedResource(name);
    if (!bytes) throw std::runtime_error(std::string(name) + " is not embedded");
    bool png = bytes->size() > 4 && (*bytes)[0] == 0x89 && (*bytes)[1] == 'P';
    return png ? assetgen::ReadPng(*bytes) : assetgen::ReadJpeg(*bytes);
}

// Luminance of texel (x, y), 0..255.
double Lum(const DecodedImage& img, int x, int y)
{
    const uint8_t* t = &img.bytes[(size_t(y) * img.width + x) * img.channels];
    return img.channels == 1 ? t[0] : 0.299 * t[0] + 0.587 * t[1] + 0.114 * t[2];
}

bool PureBlack(const DecodedImage& img, int x, int y)
{
    const uint8_t* t = &img.bytes[(size_t(y) * img.width + x) * img.channels];
    for (int c = 0; c < img.channels; ++c)
        if (t[c] != 0) return false;
    return true;
}

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

TEST(TextureAssets, EveryTextureDecodesWithPowerOfTwoSizes)
{
    for (const ListedResource& r : ReadResourceList(LR_RESOURCES_DIR "/textures.list")) {
        SCOPED_TRACE(r.name);
        auto bytes = EmbeddedResource(r.name.c_str());
        ASSERT_TRUE(bytes.has_value());
        DecodedImage img = IsPng(r.path) ? assetgen::ReadPng(*bytes) : assetgen::ReadJpeg(*bytes);
        EXPECT_TRUE(PowerOfTwo(img.width)) << img.width;
        EXPECT_TRUE(PowerOfTwo(img.height)) << img.height;
        if (IsPng(r.path)) {
            EXPECT_TRUE(!img.hasGamma || std::fabs(img.gamma - 1 / 2.2) < 1e-3) << img.gamma;
        } else {
            EXPECT_FALSE(img.progressive);
            EXPECT_TRUE(img.channels == 1 || img.channels == 3);
        }
    }
}

TEST(TextureAssets, PicturesStandOnPureBlack)
{
    // The colour key turns exactly black texels transparent: the background must be exactly
    // black all round, and the words must be there.
    for (const char* name : {"KESTRIN", "RESTRICTED", "TEXT1", "TEXT2", "TEXT3", "TEXT4", "TEXT5"}) {
        SCOPED_TRACE(name);
        DecodedImage img = Decode(name);
        for (int x = 0; x < img.width; ++x) {
            EXPECT_TRUE(PureBlack(img, x, 0) && PureBlack(img, x, img.height - 1)) << "column " << x;
        }
        int black = 0, bright = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                black += PureBlack(img, x, y);
                bright += Lum(img, x, y) > 160;
            }
        }
        const int total = img.width * img.height;
        EXPECT_GT(black, total / 2);
        EXPECT_GT(bright, total / 20);
    }
    // TEXT1 repeats across the text plane: nothing may touch its left or right edge.
    DecodedImage text1 = Decode("TEXT1");
    for (int y = 0; y < text1.height; ++y) {
        for (int x : {0, 1, 2, 3, text1.width - 4, text1.width - 3, text1.width - 2, text1.width - 1})
            EXPECT_TRUE(PureBlack(text1, x, y)) << x << ", " << y;
    }
}

TEST(TextureAssets, OpaqueSurfacesHaveNoKeyedHoles)
{
    // Surfaces drawn opaque must not lose texels to the black colour key.
    for (const char* name : {"CONCRETE01", "METAL01", "METAL02", "METAL05", "METAL07", "WARN01", "ENV01", "ENV02",
                             "ENV03", "ENV04", "ENV05", "ENV06"}) {
        DecodedImage img = Decode(name);
        int holes = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) holes += PureBlack(img, x, y);
        EXPECT_EQ(holes, 0) << name;
    }
}

TEST(TextureAssets, TilingTexturesHaveNoSeams)
{
    // The jump across the picture's wrap-around edge is no larger than between neighbouring
    // texels inside it, horizontally and vertically.
    for (const char* name : {"CONCRETE01", "TEKNO01", "METAL01", "METAL02", "METAL05", "METAL07"}) {
        DecodedImage img = Decode(name);
        auto columnStep = [&](int a, int b) {
            double sum = 0;
            for (int y = 0; y < img.height; ++y) sum += std::fabs(Lum(img, a, y) - Lum(img, b, y));
            return sum / img.height;
        };
        auto rowStep = [&](int a, int b) {
            double sum = 0;
            for (int x = 0; x < img.width; ++x) sum += std::fabs(Lum(img, x, a) - Lum(img, x, b));
            return sum / img.width;
        };
        double inside = 0, insideRows = 0;
        for (int x = 1; x < img.width; ++x) inside = std::max(inside, columnStep(x - 1, x));
        for (int y = 1; y < img.height; ++y) insideRows = std::max(insideRows, rowStep(y - 1, y));
        EXPECT_LE(columnStep(img.width - 1, 0), inside + 1.0) << name;
        EXPECT_LE(rowStep(img.height - 1, 0), insideRows + 1.0) << name;
    }
}

TEST(TextureAssets, SphereMapsReflectSkyAboveGround)
{
    // Chrome reads as chrome when the upper half of the mapped disc (the reflected sky) is
    // brighter than the lower half (the ground). The ground stays well above black, because the
    // scenes often modulate two sphere maps, which darkens it twice.
    for (const char* name : {"ENV01", "ENV03", "ENV05", "ENV06"}) {
        DecodedImage img = Decode(name);
        double upper = 0, lower = 0;
        int nu = 0, nl = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                double dx = (x + 0.5) / img.width * 2 - 1, dy = (y + 0.5) / img.height * 2 - 1;
                if (dx * dx + dy * dy > 0.9) continue;
                if (dy < -0.1) {
                    upper += Lum(img, x, y);
                    ++nu;
                } else if (dy > 0.1) {
                    lower += Lum(img, x, y);
                    ++nl;
                }
            }
        }
        EXPECT_GT(upper / nu, 1.15 * (lower / nl)) << name;
        EXPECT_GT(lower / nl, 60) << name;
    }
}

TEST(TextureAssets, ParticleGlowFadesToBlackAtItsRim)
{
    DecodedImage img = Decode("PARTICLE01");
    EXPECT_GT(Lum(img, img.width / 2, img.height / 2), 200);
    for (int i = 0; i < img.width; ++i) {
        EXPECT_LT(Lum(img, i, 0), 4);
        EXPECT_LT(Lum(img, 0, i), 4);
    }
}

}  // namespace
