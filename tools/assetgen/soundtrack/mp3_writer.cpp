/*
 * Builds a complete MP3 in memory: a fixed-size title tag, then the mix pushed through LAME in
 * chunks and flushed. MakeId3Tag lays out the tag and EncodeMp3 appends the audio to that same
 * vector. The encoder has to be configured, initialised, fed and then flushed in that order, and
 * failures surface as exceptions.
 */
#include "mp3_writer.h"

#include <lame/lame.h>

#include <memory>
#include <stdexcept>

namespace soundtrack {
namespace {

// Spreads 28 bits over four bytes of seven, so no byte has its top bit set: 246 becomes 0, 0, 1,
// 118.
void PutSyncSafe(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back((v >> shift) & 0x7f);
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xff);
}

struct LameCloser {
  void operator()(lame_global_flags* f) const { lame_close(f); }
};

}  // namespace

std::vector<std::uint8_t> MakeId3Tag(std::string_view title) {
  const std::size_t frameBody = 1 + title.size();  // encoding byte, text
  if (10 + 10 + frameBody > kTagBytes) throw std::invalid_argument("title too long for the tag");
  std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  // The stored size leaves out the 10-byte header but counts the padding: 256 - 10 = 246.
  PutSyncSafe(tag, kTagBytes - 10);
  tag.insert(tag.end(), {'T', 'I', 'T', '2'});
  PutBigEndian(tag, static_cast<std::uint32_t>(frameBody));
  tag.insert(tag.end(), {0, 0, 0});  // frame flags, ISO-8859-1
  tag.insert(tag.end(), title.begin(), title.end());
  // The length check above makes this a pure extension. The 18-character kTitle uses 39 bytes and
  // gets 217 zeros.
  tag.resize(kTagBytes, 0);
  return tag;
}

std::vector<std::uint8_t> EncodeMp3(const Bus& mix) {
  // Owned from here on, so the throws below still close the encoder.
  std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
  if (!lame) throw std::runtime_error("lame_init failed");
  lame_set_in_samplerate(lame.get(), kSampleRate);
  lame_set_out_samplerate(lame.get(), kSampleRate);
  lame_set_num_channels(lame.get(), 2);
  lame_set_mode(lame.get(), JOINT_STEREO);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), 128);
  lame_set_quality(lame.get(), 2);
  lame_set_bWriteVbrTag(lame.get(), 0);
  lame_set_write_id3tag_automatic(lame.get(), 0);
  if (lame_init_params(lame.get()) < 0) throw std::runtime_error("lame_init_params failed");

  std::vector<std::uint8_t> out = MakeId3Tag(kTitle);
  constexpr int kChunk = 8192;
  // Room for the worst case of one chunk, 10240 + 7200 = 17440 bytes; the flush reuses it.
  std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
  for (std::size_t at = 0; at < mix.Frames(); at += kChunk) {
    const int n = static_cast<int>(std::min<std::size_t>(kChunk, mix.Frames() - at));
    // May return zero bytes while LAME holds samples back for a later frame, which is why the
    // flush is needed.
    const int bytes = lame_encode_buffer_ieee_float(lame.get(), mix.left.data() + at,
                                                    mix.right.data() + at, n, buffer.data(),
                                                    static_cast<int>(buffer.size()));
    if (bytes < 0) throw std::runtime_error("lame_encode_buffer_ieee_float failed");
    out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
  }
  const int bytes = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (bytes < 0) throw std::runtime_error("lame_encode_flush failed");
  out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
  return out;
}

}  // namespace soundtrack
