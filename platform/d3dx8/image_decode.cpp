/*
 * Turns JPEG or PNG bytes held in memory into 32-bit texels through libjpeg and libpng.
 * DecodeImage picks the decoder from the leading bytes, and the decoder writes straight into the
 * caller's DecodedImage. Both libraries report fatal errors through a handler that stores a
 * message and longjmps back into the decoder, which destroys the library's state and returns
 * false. DecodeImage then resets the image, so a caller does not see partly decoded rows.
 */
#include "image_decode.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

// Both decoders write B, G, R, A bytes, which read as 0xAARRGGBB words only on little-endian hosts.
static_assert(std::endian::native == std::endian::little);

namespace {

// ---- JPEG -----------------------------------------------------------------------------------

struct JpegError {
  // Must stay the first member: JpegErrorExit casts the jpeg_error_mgr pointer in info->err back
  // to the JpegError that holds it.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg must not regain control after a fatal error, so this formats the message and jumps to
// the setjmp in DecodeJpeg.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are dropped, except that data ending early is an error: the rest would be made up.
void JpegMessage(j_common_ptr info, int level) {
  // Negative levels are warnings, the others trace messages. error_exit does not return, so
  // truncated data ends like a fatal error.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) info->err->error_exit(info);
}

// The frames a longjmp crosses hold no C++ object with a destructor; the texels belong to out.
bool DecodeJpeg(const unsigned char* data, std::size_t size, DecodedImage& out,
                std::string& error) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegMessage;
  err.message[0] = '\0';
  jpeg_create_decompress(&info);
  // setjmp gives 0 when it is first called and 1 after JpegErrorExit jumps, so this block runs
  // only for errors. It must be in place before the header is read, which can already fail.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    error = std::string("JPEG: ") + err.message;
    return false;
  }
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
      info.image_height > kMaxImageSide) {
    jpeg_destroy_decompress(&info);
    error = "JPEG: unsupported image size";
    return false;
  }
  // This libjpeg-turbo colour space fills the fourth byte with 0xff, so each texel is opaque.
  info.out_color_space = JCS_EXT_BGRA;  // grey and colour alike; A8R8G8B8 byte order
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.format = ImageFileFormat::Jpeg;
  out.hasAlpha = false;
  // The texel store is sized once here; a later longjmp leaves it alive and valid.
  try {
    out.texels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    error = "JPEG: out of memory";
    return false;
  }
  while (info.output_scanline < info.output_height) {
    // output_scanline counts the rows already delivered, so it is also the index of the next one:
    // at width 640 and scanline 2 the row starts at texel 1280.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out.texels.data() +
                                              static_cast<std::size_t>(info.output_scanline) *
                                                  out.width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// ---- PNG ------------------------------------------------------------------------------------

struct PngSource {
  const unsigned char* data;
  std::size_t size;
  // Stays at or below size, which keeps size - pos in PngRead from wrapping.
  std::size_t pos;
};

// PngError copies its text here so that it can still be read after png_destroy_read_struct.
struct PngErrorState {
  char message[128];
};

void PngRead(png_structp png, png_bytep dest, png_size_t count) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // Comparing with the bytes left avoids an overflow in pos + count. png_error does not return, so
  // the copy runs only when enough bytes remain.
  if (count > src->size - src->pos) png_error(png, "unexpected end of data");
  std::memcpy(dest, src->data + src->pos, count);
  src->pos += count;
}

void PngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

bool DecodePng(const unsigned char* data, std::size_t size, DecodedImage& out,
               std::string& error) {
  PngErrorState state{};
  PngSource src{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
  if (!png) {
    error = "PNG: out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Row pointers live in a plain buffer whose owner survives a longjmp.
  png_bytep* volatile rows = nullptr;
  // A failed info allocation shares this cleanup; the message is then still empty, which selects
  // "out of memory". rows is volatile because it is assigned after setjmp, and a plain local could
  // have lost its value after the jump.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::free(rows);
    error = std::string("PNG: ") + (state.message[0] ? state.message : "out of memory");
    return false;
  }
  png_set_read_fn(png, &src, PngRead);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
    png_error(png, "unsupported image size");

  // Palette, grey and RGB files have no alpha bit in the colour type but can carry transparency in
  // a tRNS chunk, so both are tested.
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, transparency to alpha
  png_set_strip_16(png);
  if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  // Where a tRNS chunk was expanded the row already has an alpha channel, and libpng adds no
  // filler.
  if (!(colour & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_bgr(png);
  // Gamma correction for a 2.2 display, only where the file's gamma is noticeably different.
  double fileGamma = 0.0;
  // A file gamma of 0.45455 gives a product of 1.0 and is left alone; 1.0 gives 2.2 and is
  // corrected.
  if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0.0) {
    const double product = 2.2 * fileGamma;
    if (product < 0.95 || product > 1.05) png_set_gamma(png, 2.2, fileGamma);
  }
  png_set_interlace_handling(png);
  // Applies the transformations requested above to info, so the row size tested next is the final
  // one.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4)
    png_error(png, "unexpected row layout");

  out.width = width;
  out.height = height;
  out.format = ImageFileFormat::Png;
  out.hasAlpha = alpha;
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!rows) png_error(png, "out of memory");
  // The failure is carried out of the handler in a flag, because a longjmp from inside the catch
  // block would skip the end of the exception's handling.
  bool allocated = true;
  try {
    out.texels.assign(static_cast<std::size_t>(width) * height, 0);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(out.texels.data() + static_cast<std::size_t>(y) * width);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  return true;
}

}  // namespace

bool DecodeImage(const void* data, std::size_t size, DecodedImage& out, std::string& error) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  out = DecodedImage{};
  bool ok = false;
  // Eight bytes is the length of the PNG signature compared below.
  if (!bytes || size < 8) {
    error = "image data too short";
  } else if (bytes[0] == 0xff && bytes[1] == 0xd8) {
    ok = DecodeJpeg(bytes, size, out, error);
  } else if (png_sig_cmp(bytes, 0, 8) == 0) {
    ok = DecodePng(bytes, size, out, error);
  } else {
    error = "unknown image format";
  }
  if (!ok) out = DecodedImage{};
  return ok;
}
