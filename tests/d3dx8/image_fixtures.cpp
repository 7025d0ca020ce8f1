/*
 * Builds the test files in memory with libpng's simplified API and libjpeg. The PNG encoders fill
 * in a png_image and share one writer, and the JPEG encoders share one compressor that takes
 * tightly packed rows. Two more functions patch a finished PNG at fixed byte offsets and recompute
 * the chunk checksum, so a decoder sees a well-formed file with just that property changed.
 */
#include "image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace {

// Writes in two passes: the first finds the size and the second fills the buffer. The zeros ask
// for no conversion to 8 bits and for tightly packed rows. A libpng failure becomes an exception
// carrying its message.
Bytes WritePng(png_image& image, const void* pixels, const void* colourmap) {
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, pixels, 0, colourmap))
    throw std::runtime_error(image.message);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colourmap))
    throw std::runtime_error(image.message);
  out.resize(size);
  return out;
}

// PNG stores numbers with the high byte first: 45455 becomes 00 00 b1 8f.
void PutBe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

Bytes EncodeJpeg(unsigned width, unsigned height, int components, J_COLOR_SPACE space,
                 const unsigned char* pixels, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler has to be in place before the compressor is created, since creation can
  // already report errors. The standard one ends the process on a fatal error.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The library allocates the output with malloc and updates buffer and size, so both must stay in
  // scope until compression finishes.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = space;
  // The defaults depend on the input colour space, so that is set first. They also reset the
  // quality tables, so the quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < height) {
    // next_scanline is advanced by the library. For width 8 and 3 components, row 2 starts at byte
    // 48. The cast is needed because the interface takes non-const rows.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Destroying the compressor doesn't free the output buffer, so it is copied and then freed by
  // hand.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace

Bytes EncodePngRgba(unsigned width, unsigned height, const std::vector<std::uint32_t>& texels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_BGRA;  // B, G, R, A bytes: 0xAARRGGBB words
  return WritePng(image, texels.data(), nullptr);
}

Bytes EncodePngGrey(unsigned width, unsigned height, const std::vector<std::uint8_t>& levels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  return WritePng(image, levels.data(), nullptr);
}

Bytes EncodePngPalette(unsigned width, unsigned height, const std::vector<std::uint8_t>& indices,
                       const std::vector<std::uint32_t>& palette) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_BGRA_COLORMAP;
  // Pixels are byte indices here, and each has to be below this count.
  image.colormap_entries = static_cast<png_uint_32>(palette.size());
  return WritePng(image, indices.data(), palette.data());
}

Bytes WithPngGamma(Bytes png, std::uint32_t gammaTimes100000) {
  // A chunk is length, type, data and checksum, 4 bytes each here. The length counts the data
  // alone, while the checksum covers type and data, hence 8 bytes from offset 4.
  unsigned char chunk[16];
  PutBe32(chunk, 4);
  chunk[4] = 'g', chunk[5] = 'A', chunk[6] = 'M', chunk[7] = 'A';
  PutBe32(chunk + 8, gammaTimes100000);
  PutBe32(chunk + 12, static_cast<std::uint32_t>(crc32(0, chunk + 4, 8)));
  const std::size_t afterHeader = 8 + 25;  // signature, then IHDR: length, type, 13 bytes, CRC
  // The writer marks its files sRGB, which would override the gamma.
  if (png.size() >= afterHeader + 13 && std::memcmp(&png[afterHeader + 4], "sRGB", 4) == 0)
    png.erase(png.begin() + afterHeader, png.begin() + afterHeader + 13);
  // Goes in at byte 33, directly after the header, because gAMA has to come before the palette and
  // the image data.
  png.insert(png.begin() + afterHeader, chunk, chunk + sizeof chunk);
  return png;
}

Bytes WithPngWidth(Bytes png, std::uint32_t width) {
  // The width follows the 8-byte signature, the length and the type, at byte 16. The checksum at
  // byte 29 covers the type and 13 data bytes, 17 in total; without the update a decoder would
  // stop at the checksum and not reach the width.
  PutBe32(png.data() + 16, width);
  PutBe32(png.data() + 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

Bytes EncodeJpegRgb(unsigned width, unsigned height, const std::vector<std::uint32_t>& texels,
                    int quality) {
  std::vector<unsigned char> rgb;
  // JPEG has no alpha, so the top byte is dropped and the rest is written in R, G, B order.
  for (std::uint32_t t : texels) {
    rgb.push_back(static_cast<unsigned char>(t >> 16));
    rgb.push_back(static_cast<unsigned char>(t >> 8));
    rgb.push_back(static_cast<unsigned char>(t));
  }
  return EncodeJpeg(width, height, 3, JCS_RGB, rgb.data(), quality);
}

Bytes EncodeJpegGrey(unsigned width, unsigned height, const std::vector<std::uint8_t>& levels) {
  return EncodeJpeg(width, height, 1, JCS_GRAYSCALE, levels.data(), 95);
}
