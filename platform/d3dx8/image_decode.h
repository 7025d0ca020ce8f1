// Decoding of JPEG and PNG images held in memory into 32-bit ARGB texels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ImageFileFormat { Jpeg, Png };

struct DecodedImage {
  unsigned width = 0;
  unsigned height = 0;
  ImageFileFormat format = ImageFileFormat::Png;
  bool hasAlpha = false;               // the file carried alpha or transparency
  std::vector<std::uint32_t> texels;   // 0xAARRGGBB, rows top to bottom
};

// Largest width or height accepted; bigger images are refused before anything is allocated.
inline constexpr unsigned kMaxImageSide = 16384;

// Decodes a JPEG (grey or colour) or a PNG (any colour type and depth) from size bytes at data.
// Returns false with a message in error for unknown, corrupt, truncated or oversized input.
bool DecodeImage(const void* data, std::size_t size, DecodedImage& out, std::string& error);
