/*
 * Runs DecodeImage on PNG and JPEG files built in memory and checks the size, format, alpha flag
 * and 0xAARRGGBB texels that come back. PNG results are compared exactly and coloured JPEG ones
 * within a tolerance, since that format is lossy. Further tests feed it broken input, first chosen
 * by hand and then damaged by a repeatable number sequence. They expect either a complete image or
 * an empty one with an error message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image_decode.h"
#include "image_fixtures.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
// After a failure the caller still receives the image and goes on.
DecodedImage MustDecode(const Bytes& file) {
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(DecodeImage(file.data(), file.size(), image, error)) << error;
  return image;
}

// Shift 24 picks alpha, 16 red, 8 green and 0 blue: Channel(0xffc08040, 8) is 0x80.
int Channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xff); }

TEST(ImageDecode, PngTexelsArriveExactlyInRowOrder) {
  // Six different texels in a 3x2 picture expose swapped rows, columns or channels. 0x80ff0000
  // must keep its full red, so colour may not be multiplied by alpha.
  const std::vector<std::uint32_t> texels = {0xff102030, 0x80ff0000, 0x00000000,
                                             0xff00ff00, 0x7f0000ff, 0xffffffff};
  const DecodedImage image = MustDecode(EncodePngRgba(3, 2, texels));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(image.format, ImageFileFormat::Png);
  EXPECT_TRUE(image.hasAlpha);
  EXPECT_EQ(image.texels, texels);
}

TEST(ImageDecode, PngGreyAndPaletteBecomeArgb) {
  const DecodedImage grey = MustDecode(EncodePngGrey(2, 1, {0x00, 0x80}));
  // A grey level is copied to red, green and blue with full alpha, so 0x80 becomes 0xff808080.
  EXPECT_EQ(grey.texels, (std::vector<std::uint32_t>{0xff000000, 0xff808080}));
  EXPECT_FALSE(grey.hasAlpha);

  // The palette has a clear and a half-clear entry, so the image has to report alpha, and index 0
  // is used twice to show a repeated lookup.
  const DecodedImage palette = MustDecode(
      EncodePngPalette(2, 2, {0, 1, 2, 0}, {0xffff0000, 0x00000000, 0x8000ff00}));
  EXPECT_EQ(palette.texels,
            (std::vector<std::uint32_t>{0xffff0000, 0x00000000, 0x8000ff00, 0xffff0000}));
  EXPECT_TRUE(palette.hasAlpha);
}

TEST(ImageDecode, PngGammaIsCorrectedOnlyWhenNoticeablyOff) {
  const Bytes plain = EncodePngGrey(1, 1, {0x80});
  struct Case {
    std::uint32_t gamma;  // x 100000
    int expected;
  };
  // Display gamma times file gamma decides: near 1 the texel stays as it is, otherwise it is
  // raised to the inverse of the product. For 128 that gives 255 x 0.502^0.4545, about 186.
  const Case cases[] = {
      {45455, 0x80},  // 2.2 x 0.45455 = 1.0
      {44000, 0x80},  // 0.968: within the 0.05 margin
      {100000, 186},  // linear file on a 2.2 display: 255 (128/255)^(1/2.2)
  };
  for (const Case& c : cases) {
    const DecodedImage image = MustDecode(WithPngGamma(plain, c.gamma));
    ASSERT_EQ(image.texels.size(), 1u);
    EXPECT_NEAR(Channel(image.texels[0], 16), c.expected, 1) << "gamma " << c.gamma;
    // Gamma applies to colour only, so alpha must stay full.
    EXPECT_EQ(Channel(image.texels[0], 24), 0xff);
  }
}

TEST(ImageDecode, JpegColourAndGreyAreOpaque) {
  const std::vector<std::uint32_t> colour(8 * 8, 0xffc08040);
  const DecodedImage rgb = MustDecode(EncodeJpegRgb(8, 8, colour));
  EXPECT_EQ(rgb.width, 8u);
  EXPECT_EQ(rgb.height, 8u);
  EXPECT_EQ(rgb.format, ImageFileFormat::Jpeg);
  EXPECT_FALSE(rgb.hasAlpha);
  for (std::uint32_t t : rgb.texels) {
    EXPECT_EQ(Channel(t, 24), 0xff);
    EXPECT_NEAR(Channel(t, 16), 0xc0, 3);
    EXPECT_NEAR(Channel(t, 8), 0x80, 3);
    EXPECT_NEAR(Channel(t, 0), 0x40, 3);
  }

  // Top half black, bottom half white: rows must come out top first.
  std::vector<std::uint8_t> levels(16 * 16, 0);
  // Index 128 is the first texel of row 8. The edge falls between 8x8 JPEG blocks, so each block
  // has a single level and black and white can be compared exactly below.
  for (int i = 16 * 8; i < 16 * 16; ++i) levels[i] = 0xff;
  const DecodedImage grey = MustDecode(EncodeJpegGrey(16, 16, levels));
  ASSERT_EQ(grey.texels.size(), 256u);
  EXPECT_EQ(grey.texels[0], 0xff000000u);
  EXPECT_EQ(grey.texels[255], 0xffffffffu);
  // Row 12, column 3 lies in the white half; its three colour channels must agree.
  const std::uint32_t mid = grey.texels[12 * 16 + 3];
  EXPECT_EQ(Channel(mid, 16), Channel(mid, 8));
  EXPECT_EQ(Channel(mid, 8), Channel(mid, 0));
}

TEST(ImageDecode, BadInputFailsWithAMessage) {
  const Bytes png = EncodePngRgba(4, 4, std::vector<std::uint32_t>(16, 0xff336699));
  const Bytes jpeg = EncodeJpegRgb(32, 32, std::vector<std::uint32_t>(32 * 32, 0xff336699));
  Bytes pngBadCrc = png;
  // Byte 20 is the first byte of the height. The stored checksum is left alone, so it no longer
  // matches.
  pngBadCrc[20] ^= 0x01;  // inside the header chunk
  Bytes jpegGarbage = jpeg;
  // The first two bytes stay, so the data still starts with the JPEG marker and the failure has to
  // come from the body.
  for (std::size_t i = 2; i < jpegGarbage.size(); ++i) jpegGarbage[i] = static_cast<unsigned char>(i * 37);

  struct Case {
    const char* name;
    Bytes data;
  };
  // The PNG header chunk ends at byte 33, so a cut at 40 leaves seven bytes of the next chunk. The
  // end chunk takes 12 bytes, so dropping 14 also cuts into the chunk before it.
  const Case cases[] = {
      {"empty", {}},
      {"unknown format", Bytes(64, 'x')},
      {"png cut after the header", Bytes(png.begin(), png.begin() + 40)},
      {"png cut before its end", Bytes(png.begin(), png.end() - 14)},
      {"png header checksum wrong", pngBadCrc},
      {"png wider than allowed", WithPngWidth(png, kMaxImageSide + 1)},
      {"jpeg cut in half", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
      {"jpeg markers only", Bytes{0xff, 0xd8, 0xff, 0xd9, 0, 0, 0, 0}},
      {"jpeg body scrambled", jpegGarbage},
  };
  for (const Case& c : cases) {
    DecodedImage image;
    // A leftover width shows whether a failed decode resets the image it was given.
    image.width = 7;
    std::string error;
    EXPECT_FALSE(DecodeImage(c.data.data(), c.data.size(), image, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(image.width, 0u) << c.name;
    EXPECT_TRUE(image.texels.empty()) << c.name;
  }
  DecodedImage image;
  std::string error;
  // A null pointer must be refused even when the length claims 100 bytes.
  EXPECT_FALSE(DecodeImage(nullptr, 100, image, error));
}

}  // namespace

namespace {

// Damaged files, made deterministically: a decode either fails cleanly or yields a whole image.
TEST(ImageDecode, DamagedFilesNeverYieldPartialResults) {
  std::vector<std::uint32_t> picture(16 * 16);
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = 0xff000000u | static_cast<std::uint32_t>(i * 0x010203u);
  const Bytes originals[] = {EncodePngRgba(16, 16, picture), EncodeJpegRgb(16, 16, picture)};
  // A fixed seed gives the same damage on each run, so a failure can be repeated. Unsigned
  // arithmetic wraps, and each call returns 15 bits: the first gives 2745024 >> 16 = 41.
  std::uint32_t seed = 1;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7fff;
  };
  for (const Bytes& original : originals) {
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = original;
      // One to four bytes are overwritten in each round.
      const int flips = 1 + static_cast<int>(next() % 4);
      for (int f = 0; f < flips; ++f)
        damaged[next() % damaged.size()] = static_cast<unsigned char>(next());
      // Every third round also shortens the file, to anything from no bytes up to one less than
      // its full length.
      if (round % 3 == 0) damaged.resize(next() % damaged.size());
      DecodedImage image;
      std::string error;
      // Damage may go unnoticed, so success is allowed, but then the texel count has to match the
      // reported size.
      if (DecodeImage(damaged.data(), damaged.size(), image, error)) {
        EXPECT_GT(image.width, 0u);
        EXPECT_EQ(image.texels.size(), static_cast<std::size_t>(image.width) * image.height);
      } else {
        EXPECT_TRUE(image.texels.empty());
        EXPECT_FALSE(error.empty());
      }
    }
  }
}

}  // namespace
