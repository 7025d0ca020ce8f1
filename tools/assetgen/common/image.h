// Floating-point RGB pictures and their JPEG / PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vec.h"

namespace assetgen {

class Image {
public:
    Image(int width, int height) : width_(width), height_(height), texels_(size_t(width) * height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    Vec3& At(int x, int y) { return texels_[size_t(y) * width_ + x]; }
    const Vec3& At(int x, int y) const { return texels_[size_t(y) * width_ + x]; }
    // Wrapping access, for seamless filters.
    const Vec3& Wrap(int x, int y) const
    {
        x = ((x % width_) + width_) % width_;
        y = ((y % height_) + height_) % height_;
        return At(x, y);
    }

    // 8-bit channels, rounded and clamped; one byte per texel when grey.
    std::vector<uint8_t> Bytes(bool grey) const;

private:
    int width_, height_;
    std::vector<Vec3> texels_;
};

// Baseline JPEG. Throws std::runtime_error on failure.
void WriteJpeg(const std::string& path, const Image& image, int quality, bool grey);
// 8-bit RGB PNG without gamma, time or text chunks. Throws std::runtime_error on failure.
void WritePng(const std::string& path, const Image& image);

struct DecodedImage {
    int width = 0, height = 0, channels = 0;
    bool progressive = false;  // JPEG only
    bool hasGamma = false;     // PNG only
    double gamma = 0;          // PNG only, when hasGamma
    std::vector<uint8_t> bytes;  // rows top to bottom, `channels` bytes per texel
};

// Decoders for checking what was written; they throw std::runtime_error on bad data.
DecodedImage ReadJpeg(const std::vector<uint8_t>& file);
DecodedImage ReadPng(const std::vector<uint8_t>& file);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace assetgen
