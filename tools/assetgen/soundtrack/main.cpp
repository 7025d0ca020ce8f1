// soundtrack <output.mp3>: renders and encodes the demo's track.
#include <cstdio>
#include <exception>
#include <fstream>

#include "mp3_writer.h"
#include "score.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.mp3>\n", argv[0]);
    return 2;
  }
  try {
    // Render and encode both finish before the output file is opened, so an exception in either
    // leaves an existing file untouched.
    const auto bytes = soundtrack::EncodeMp3(soundtrack::RenderSoundtrack());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Closing first flushes the stream, so this one test covers a failed open, write or final
    // flush.
    if (!out) {
      std::fprintf(stderr, "soundtrack: cannot write %s\n", argv[1]);
      return 1;
    }
    std::printf("%s: %zu bytes\n", argv[1], bytes.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soundtrack: %s\n", e.what());
    return 1;
  }
  return 0;
}
