// Encodes the rendered mix as the resource's MP3: a 256-byte ID3v2.3 tag with the title, then
// constant 128 kbit/s MPEG-1 Layer III frames at 44.1 kHz, without a VBR/Info header frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "synth.h"

namespace soundtrack {

inline constexpr std::size_t kTagBytes = 256;
inline constexpr std::string_view kTitle = "D3Kestrin Lumenrig";

// The ID3v2.3 tag: header, one TIT2 frame with `title` (ISO-8859-1), zero padding to kTagBytes.
std::vector<std::uint8_t> MakeId3Tag(std::string_view title);

// The whole file; throws std::runtime_error when the encoder fails.
std::vector<std::uint8_t> EncodeMp3(const Bus& mix);

}  // namespace soundtrack
