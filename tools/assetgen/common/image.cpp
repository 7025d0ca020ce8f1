/*
 * Turns floating-point pictures into 8-bit rows and moves them to and from JPEG and PNG with
 * libjpeg and libpng. Each writer converts the whole image first, opens the file, feeds the
 * encoder row by row and then flushes. Errors inside the row-based codecs jump back to a setjmp
 * point, where the codec state is destroyed and a std::runtime_error is thrown. The readers take
 * bytes already in memory and return the pixels with a few facts from the header.
 */
#include "image.h"

#include <csetjmp>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace assetgen {

namespace {

// Clamping comes before the conversion so that values outside the range saturate instead of
// wrapping: 1.2 gives 255, -0.1 gives 0, and 0.5 gives 128.
uint8_t ToByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForWrite(const std::string& path)
{
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) throw std::runtime_error("cannot write " + path);
    return f;
}

// mgr must stay the first member: libjpeg hands back a pointer to it alone, and JpegErrorExit
// casts that to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted first, while cinfo
// still holds the error's details, and the jump then lands in the setjmp branch of the running
// reader or writer.
void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    longjmp(err->jump, 1);
}

}  // namespace

std::vector<uint8_t> Image::Bytes(bool grey) const
{
    std::vector<uint8_t> out;
    out.reserve(texels_.size() * (grey ? 1 : 3));
    for (const Vec3& t : texels_) {
        if (grey) {
            // The weights add up to 1, so white stays 255; pure green gives 0.587 * 255 = 149.7,
            // stored as 150.
            out.push_back(ToByte(0.299 * t.x + 0.587 * t.y + 0.114 * t.z));
        } else {
            out.push_back(ToByte(t.x));
            out.push_back(ToByte(t.y));
            out.push_back(ToByte(t.z));
        }
    }
    return out;
}

void WriteJpeg(const std::string& path, const Image& image, int quality, bool grey)
{
    std::vector<uint8_t> bytes = image.Bytes(grey);
    FilePtr file = OpenForWrite(path);

    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    // Must follow jpeg_std_error, which fills in the default handler, and that one ends the
    // process.
    err.mgr.error_exit = JpegErrorExit;
    // bytes and file are constructed before this point, so the jump bypasses no destructor and the
    // throw below cleans both up.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        throw std::runtime_error(path + ": " + err.message);
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = JDIMENSION(image.Width());
    cinfo.image_height = JDIMENSION(image.Height());
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, which has to be set before this call. Quality comes
    // after it, because the defaults set their own.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(image.Width()) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline, which ends the loop. For an RGB image 100
        // wide, stride is 300 and row 2 starts at byte 600.
        JSAMPROW row = bytes.data() + stride * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffered data may fail to reach the disk only now, and FileCloser ignores the result of
    // fclose, so the error is caught here.
    if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

void WritePng(const std::string& path, const Image& image)
{
    std::vector<uint8_t> bytes = image.Bytes(false);
    FilePtr file = OpenForWrite(path);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null when either creation failed, so one test covers both; the destroy call accepts
    // a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error(path + ": out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error(path + ": PNG encoding failed");
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 9);
    // The header fields must be in place before png_write_info writes them out.
    png_set_IHDR(png, info, png_uint_32(image.Width()), png_uint_32(image.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t(image.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y) png_write_row(png, bytes.data() + stride * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

DecodedImage ReadJpeg(const std::vector<uint8_t>& data)
{
    DecodedImage out;
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error(std::string("JPEG: ") + err.message);
    }
    jpeg_create_decompress(&cinfo);
    // The source is read in place, so data has to outlive the decompression.
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // A sequential file split into several scans sets this flag too, not just a progressive one.
    out.progressive = jpeg_has_multiple_scans(&cinfo) || cinfo.progressive_mode;
    jpeg_start_decompress(&cinfo);
    // The output size and component count are settled by jpeg_start_decompress, so they are read
    // after it.
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.channels = cinfo.output_components;
    out.bytes.resize(size_t(out.width) * out.height * out.channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.bytes.data() + size_t(cinfo.output_scanline) * out.width * out.channels;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

DecodedImage ReadPng(const std::vector<uint8_t>& data)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data.data(), data.size()))
        throw std::runtime_error(std::string("PNG: ") + img.message);
    DecodedImage out;
    out.width = int(img.width);
    out.height = int(img.height);
    out.channels = 3;
    // libpng converts the picture to this format, so three channels hold for grey or palette files
    // too. It must be set before PNG_IMAGE_SIZE, which depends on it.
    img.format = PNG_FORMAT_RGB;
    out.bytes.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.bytes.data(), 0, nullptr)) {
        std::string message = img.message;
        png_image_free(&img);
        throw std::runtime_error("PNG: " + message);
    }

    // The simplified reader does not report gamma; read the chunk list for it.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::runtime_error("PNG: out of memory");
    }
    // Read position for the second pass, which starts again from the first byte.
    struct Reader {
        const std::vector<uint8_t>* data;
        size_t pos;
    } reader{&data, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("PNG: bad header");
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep dst, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        // png_error does not return; it jumps to the setjmp branch above, so the copy below is not
        // reached.
        if (r->pos + n > r->data->size()) png_error(p, "truncated");
        std::copy_n(r->data->data() + r->pos, n, dst);
        r->pos += n;
    });
    // Stops ahead of the pixel data, so only the leading chunks are parsed a second time.
    png_read_info(png, info);
    double gamma = 0;
    // Returns zero when the file has no gAMA chunk, which leaves hasGamma false.
    if (png_get_gAMA(png, info, &gamma)) {
        out.hasGamma = true;
        out.gamma = gamma;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // An empty file gives an empty vector, not an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace assetgen
