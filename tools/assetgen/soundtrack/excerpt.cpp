// soundtrack-excerpt <input.mp3> <start seconds> <length seconds> <output.wav>: decodes part of
// an MP3 with libmpg123 to a 16-bit WAV, for listening and for measuring with sox.
#include <mpg123.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// Least significant byte first, as WAV requires, whatever the host's byte order.
void Put32(std::ofstream& f, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put16(std::ofstream& f, std::uint16_t v) {
  f.put(static_cast<char>(v & 0xff));
  f.put(static_cast<char>(v >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <input.mp3> <start s> <length s> <output.wav>\n", argv[0]);
    return 2;
  }
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  // Clearing all formats and allowing just one makes the decoder convert to 44100 Hz, 16-bit
  // stereo, which the header below states as fixed values. This has to precede the open.
  if (!mh || mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO, 0) != MPG123_OK ||
      mpg123_format_none(mh) != MPG123_OK ||
      mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_open(mh, argv[1]) != MPG123_OK) {
    std::fprintf(stderr, "soundtrack-excerpt: cannot open %s\n", argv[1]);
    return 1;
  }
  const long rate = 44100;
  // Seeking counts stereo frames, not bytes: 1.5 seconds is frame 66150.
  const off_t start = static_cast<off_t>(std::atof(argv[2]) * rate);
  const std::size_t frames = static_cast<std::size_t>(std::atof(argv[3]) * rate);
  if (mpg123_seek(mh, start, SEEK_SET) < 0) {
    std::fprintf(stderr, "soundtrack-excerpt: cannot seek\n");
    return 1;
  }
  std::vector<std::int16_t> pcm(frames * 2);
  std::size_t got = 0;
  while (got < pcm.size()) {
    size_t done = 0;
    // The call counts bytes while `got` counts 16-bit samples, hence the factors of 2.
    const int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(pcm.data() + got),
                               (pcm.size() - got) * 2, &done);
    got += done / 2;
    // A new-format notice is not an end. Other codes stop the loop, and what was decoded so far is
    // still written.
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  std::ofstream out(argv[4], std::ios::binary);
  out.write("RIFF", 4);
  // Bytes after this field: 4 for "WAVE", 24 for the format chunk, 8 for the data header, then the
  // samples.
  Put32(out, static_cast<std::uint32_t>(36 + got * 2));
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, 2);
  Put32(out, rate);
  // Bytes per second: 4 per frame, from two channels of 2 bytes.
  Put32(out, rate * 4);
  Put16(out, 4);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, static_cast<std::uint32_t>(got * 2));
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(got * 2));
  return out ? 0 : 1;
}
