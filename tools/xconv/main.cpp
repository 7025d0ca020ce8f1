// xconv: converts an .X file to the binary or MSZIP-compressed binary form.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "xconv.h"

int main(int argc, char** argv) {
  xconv::Options options;
  const char* in = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bin") == 0) {
      options.output = xconv::Output::Binary;
    } else if (std::strcmp(argv[i], "--bzip") == 0) {
      options.output = xconv::Output::Compressed;
    } else if (std::strcmp(argv[i], "--float64") == 0) {
      options.floatBits = 64;
    } else if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
      options.version = argv[++i];
    } else if (!in) {
      in = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      in = nullptr;
      break;
    }
  }
  if (!in || !out) {
    std::fprintf(stderr,
                 "usage: xconv [--bin | --bzip] [--float64] [--version NNNN] input.x output.x\n");
    return 2;
  }
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "xconv: cannot open %s\n", in);
    return 1;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  const xconv::Result r = xconv::Convert(bytes, options);
  if (!r.ok()) {
    std::fprintf(stderr, "xconv: %s: %s\n", in, r.error.c_str());
    return 1;
  }
  std::ofstream result(out, std::ios::binary);
  result.write(reinterpret_cast<const char*>(r.bytes.data()),
               static_cast<std::streamsize>(r.bytes.size()));
  if (!result) {
    std::fprintf(stderr, "xconv: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
