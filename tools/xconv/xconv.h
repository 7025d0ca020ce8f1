// Converts .X data (normally the text form) to the binary form with 32- or 64-bit floats, or to
// the MSZIP-compressed binary form. The standard templates are known to the reader; templates the
// file declares are written into the output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace xconv {

enum class Output { Binary, Compressed };

struct Options {
  Output output = Output::Binary;
  int floatBits = 32;       // 32 or 64
  const char* version = "0303";  // four digits of the header
};

struct Result {
  std::vector<std::uint8_t> bytes;  // the converted file
  std::string error;                // empty on success
  bool ok() const { return error.empty(); }
};

Result Convert(std::span<const std::uint8_t> input, const Options& options = {});

// MSZIP-compresses a binary file (header "xof ....bin ...."); used by Convert.
Result Compress(std::span<const std::uint8_t> binaryFile);

}  // namespace xconv
