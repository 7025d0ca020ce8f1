// Small JPEG and PNG files encoded in memory for the decoder and texture tests.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<unsigned char>;

// texels are 0xAARRGGBB, rows top to bottom.
Bytes EncodePngRgba(unsigned width, unsigned height, const std::vector<std::uint32_t>& texels);
Bytes EncodePngGrey(unsigned width, unsigned height, const std::vector<std::uint8_t>& levels);
// A palette image: indices into palette (0xAARRGGBB, alpha kept as transparency).
Bytes EncodePngPalette(unsigned width, unsigned height, const std::vector<std::uint8_t>& indices,
                       const std::vector<std::uint32_t>& palette);
// Replaces the sRGB mark by a gAMA chunk (gamma x 100000) right after the header chunk.
Bytes WithPngGamma(Bytes png, std::uint32_t gammaTimes100000);
// Rewrites the header's width (and its checksum).
Bytes WithPngWidth(Bytes png, std::uint32_t width);

Bytes EncodeJpegRgb(unsigned width, unsigned height, const std::vector<std::uint32_t>& texels,
                    int quality = 95);
Bytes EncodeJpegGrey(unsigned width, unsigned height, const std::vector<std::uint8_t>& levels);
