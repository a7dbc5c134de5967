#pragma once

// A PNG file the program wrote, read back as 8-bit straight RGBA, and the measures the tests take
// of it.

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brimlow::test {

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom, none when the file is no PNG

    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

inline PngImage ReadPng(const std::filesystem::path& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngImage result;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return result;
    image.format = PNG_FORMAT_RGBA;
    result.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr)) {
        result.rgba.clear();
        return result;
    }
    result.width = image.width;
    result.height = image.height;
    return result;
}

// The centre of the image's coverage (alpha-weighted mean pixel position) and its total alpha.
struct Coverage {
    double x = 0.0;
    double y = 0.0;
    double alpha = 0.0;
};

inline Coverage CoverageOf(const PngImage& image)
{
    Coverage c;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const double a = image.At(x, y)[3] / 255.0;
            c.x += a * (x + 0.5);
            c.y += a * (y + 0.5);
            c.alpha += a;
        }
    if (c.alpha > 0.0) {
        c.x /= c.alpha;
        c.y /= c.alpha;
    }
    return c;
}

} // namespace brimlow::test
