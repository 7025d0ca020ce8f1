// Text rendered to a coverage mask with FreeType, faces found through fontconfig.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

struct TextMask {
    int width = 0, height = 0;
    std::vector<float> coverage;  // width * height, 0..1, rows top to bottom
    float At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.f : coverage[size_t(y) * width + x];
    }
};

class Font {
public:
    // pattern: a fontconfig pattern such as "Liberation Sans:bold". Throws std::runtime_error
    // when no face matches or FreeType fails.
    explicit Font(const std::string& pattern);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The text at `pixelHeight` pixels per em, cropped to its ink, with `tracking` extra pixels
    // between letters.
    TextMask Render(const std::string& text, int pixelHeight, int tracking = 0) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    void* library_ = nullptr;
    void* face_ = nullptr;
};

}  // namespace assetgen
