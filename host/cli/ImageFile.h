#pragma once

#include <cstdint>
#include <filesystem>

namespace brimlow::cli {

// Pixels in the host's layout: alpha, red, green, blue per pixel, straight colour; 8-bit channels,
// 16-bit channels from 0 to 32768, or 32-bit floats; rows rowBytes apart.
struct ArgbImage {
    int32_t width = 0;
    int32_t height = 0;
    int64_t rowBytes = 0;
    int32_t depth = 8; // bits per channel: 8, 16 or 32
    const void* pixels = nullptr;
};

// The file extension an image of the depth is written with: ".png" for 8 and 16 bits, ".exr" for
// 32-bit floats.
const char* GetImageExtension(int32_t depth);
// Writes the image as PNG (8 or 16 bits) or OpenEXR (32-bit float channels). Throws
// host::Error "FILE: cannot be written: REASON" when it cannot be written.
void WriteImage(const std::filesystem::path& file, const ArgbImage& image);

} // namespace brimlow::cli
