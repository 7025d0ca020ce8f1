/*
 * Checks the music file at LR_TRACK as raw bytes, as decoded sound and, when LR_HAVE_SOUNDTRACK is
 * defined, against the generator that can rebuild it. The byte tests read the file through one
 * helper and share the tag size and playing time below. The frame walk starts where the tag must
 * end, so a tag of another size shows up there as a lost frame sync. The decoding test opens the
 * file itself through libmpg123 and measures length and peak level.
 */
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef LR_HAVE_SOUNDTRACK
#include "mp3_writer.h"
#include "score.h"
#endif

namespace {

constexpr std::size_t kTagBytes = 256;
constexpr double kDuration = 163.6;

// A file that cannot be opened gives an empty vector, not an error, so the size checks in the
// tests are what report it.
std::vector<std::uint8_t> Track() {
  std::ifstream in(LR_TRACK, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Track, StartsWithA256ByteId3v23TagHoldingTheTitle) {
  const std::vector<std::uint8_t> t = Track();
  ASSERT_GT(t.size(), kTagBytes + 4);
  EXPECT_EQ(std::string(t.begin(), t.begin() + 3), "ID3");
  EXPECT_EQ(t[3], 3);  // version 2.3
  EXPECT_EQ(t[4], 0);
  EXPECT_EQ(t[5], 0);  // no flags
  // The tag size holds 7 bits a byte and leaves out its own 10-byte header: 256 - 10 = 246 is
  // stored as 0, 0, 1, 118.
  const std::uint32_t size = (t[6] << 21) | (t[7] << 14) | (t[8] << 7) | t[9];
  EXPECT_EQ(size + 10, kTagBytes);
  EXPECT_EQ(std::string(t.begin() + 10, t.begin() + 14), "TIT2");
  // In version 2.3 a frame size uses all 8 bits of a byte. It counts the encoding byte and the 18
  // title characters, hence 19.
  const std::uint32_t frame = (t[14] << 24) | (t[15] << 16) | (t[16] << 8) | t[17];
  ASSERT_EQ(frame, 19u);
  EXPECT_EQ(t[20], 0);  // ISO-8859-1
  EXPECT_EQ(std::string(t.begin() + 21, t.begin() + 21 + 18), "D3Kestrin Lumenrig");
  EXPECT_TRUE(std::all_of(t.begin() + 21 + 18, t.begin() + kTagBytes, [](auto b) { return b == 0; }));
  EXPECT_EQ(t[kTagBytes], 0xFF);  // the first frame follows at once
}

// Every frame is MPEG-1 Layer III, 128 kbit/s, 44.1 kHz; they run to the end without a gap.
TEST(Track, IsConstant128kMpeg1LayerThreeWithoutAnInfoFrame) {
  const std::vector<std::uint8_t> t = Track();
  std::size_t at = kTagBytes, frames = 0;
  while (at + 4 <= t.size()) {
    const std::uint32_t h = (t[at] << 24) | (t[at + 1] << 16) | (t[at + 2] << 8) | t[at + 3];
    ASSERT_EQ(h >> 21, 0x7FFu) << "no frame sync at " << at;
    ASSERT_EQ((h >> 19) & 3, 3u) << "not MPEG-1 at " << at;
    ASSERT_EQ((h >> 17) & 3, 1u) << "not Layer III at " << at;
    ASSERT_EQ((h >> 12) & 15, 9u) << "not 128 kbit/s at " << at;
    ASSERT_EQ((h >> 10) & 3, 0u) << "not 44.1 kHz at " << at;
    // 144 * 128000 / 44100 is 417.96, so a frame has 417 bytes, or 418 when its padding bit is
    // set.
    const std::size_t bytes = 417 + ((h >> 9) & 1);
    if (frames == 0) {
      const std::string first(t.begin() + at, t.begin() + at + bytes);
      EXPECT_EQ(first.find("Xing"), std::string::npos);
      EXPECT_EQ(first.find("Info"), std::string::npos);
    }
    at += bytes;
    ++frames;
  }
  // Up to three stray bytes after the last frame end the loop too, and then this fails.
  EXPECT_EQ(at, t.size());
  // A frame holds 1152 samples per channel, so 163.6 s is about 6263 frames.
  EXPECT_NEAR(frames * 1152.0 / 44100, kDuration, 0.5);
  // As close to 2,618,171 bytes as whole frames allow.
  EXPECT_LE(std::abs(static_cast<long>(t.size()) - 2618171L), 418);
}

TEST(Track, DecodesCleanlyWithoutClipping) {
  int error = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  ASSERT_NE(mh, nullptr);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  ASSERT_EQ(mpg123_open(mh, LR_TRACK), MPG123_OK);
  long rate = 0;
  int channels = 0, encoding = 0;
  ASSERT_EQ(mpg123_getformat(mh, &rate, &channels, &encoding), MPG123_OK);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 2);
  mpg123_frameinfo info{};
  ASSERT_EQ(mpg123_info(mh, &info), MPG123_OK);
  EXPECT_EQ(info.version, MPG123_1_0);
  EXPECT_EQ(info.layer, 3);
  EXPECT_EQ(info.bitrate, 128);
  EXPECT_EQ(info.vbr, MPG123_CBR);

  mpg123_id3v1* v1 = nullptr;
  mpg123_id3v2* v2 = nullptr;
  // The scan reads through to the end of the file, where an ID3v1 tag would sit; without it the
  // null check on v1 would prove little.
  mpg123_scan(mh);
  ASSERT_EQ(mpg123_id3(mh, &v1, &v2), MPG123_OK);
  ASSERT_NE(v2, nullptr);
  ASSERT_NE(v2->title, nullptr);
  EXPECT_STREQ(v2->title->p, "D3Kestrin Lumenrig");
  EXPECT_EQ(v1, nullptr);

  // Clearing the accepted formats first leaves 16-bit stereo as the one possible output, which the
  // int16 buffer relies on.
  ASSERT_EQ(mpg123_format_none(mh), MPG123_OK);
  ASSERT_EQ(mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16), MPG123_OK);
  std::vector<std::int16_t> buffer(32768);
  std::size_t samples = 0;
  int peak = 0;
  int rc;
  for (;;) {
    std::size_t done = 0;
    rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size() * 2, &done);
    // Widening to int first lets -32768 count as 32768.
    for (std::size_t i = 0; i < done / 2; ++i) peak = std::max(peak, std::abs(int{buffer[i]}));
    samples += done / 2;
    // MPG123_NEW_FORMAT is a notice, not an end, so reading goes on after it.
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
  }
  EXPECT_EQ(rc, MPG123_DONE) << mpg123_strerror(mh);
  mpg123_close(mh);
  mpg123_delete(mh);
  EXPECT_NEAR(samples / 2.0 / 44100, kDuration, 0.5);
  EXPECT_LT(peak, 32000);   // headroom: no clipping after decoding
  EXPECT_GT(peak, 16000);   // and not a quiet track
}

#ifdef LR_HAVE_SOUNDTRACK
// The music changes where the show switches scenes (in seconds of the track).
TEST(Track, SectionsStartWhereTheScenesSwitch) {
  // These are the starts of sections 1 to 14; section 0 starts at 0, so there is one section more
  // than switches.
  constexpr double kSwitches[] = {7.8,   14.3,  20.5,  41.3,  68.7, 75.7,  95.7,
                                  108.8, 121.5, 123.9, 127.2, 135.0, 148.5, 161.6};
  const auto sections = soundtrack::Sections();
  ASSERT_EQ(sections.size(), std::size(kSwitches) + 1);
  EXPECT_EQ(soundtrack::SectionStartSeconds(0), 0.0);
  for (std::size_t i = 0; i < std::size(kSwitches); ++i)
    EXPECT_NEAR(soundtrack::SectionStartSeconds(i + 1), kSwitches[i], 0.25) << sections[i + 1].name;
}

// The match is byte for byte, so a generator change that alters the output fails here until the
// track is rebuilt.
TEST(Track, GeneratorRegeneratesTheCommittedFile) {
  const std::vector<std::uint8_t> made = soundtrack::EncodeMp3(soundtrack::RenderSoundtrack());
  const std::vector<std::uint8_t> committed = Track();
  ASSERT_EQ(made.size(), committed.size());
  EXPECT_TRUE(made == committed);
}

TEST(Track, TagIsExactly256Bytes) {
  EXPECT_EQ(soundtrack::MakeId3Tag(soundtrack::kTitle).size(), soundtrack::kTagBytes);
  EXPECT_THROW(soundtrack::MakeId3Tag(std::string(300, 'x')), std::invalid_argument);
}
#endif

}  // namespace
