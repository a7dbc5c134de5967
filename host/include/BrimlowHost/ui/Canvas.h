#pragma once

#include "ae/Drawbot.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace brimlow::host {

// One element of a Drawbot path.
struct PathElement {
    enum class Kind { MoveTo, LineTo, Rect, Close };
    Kind kind;
    std::array<float, 4> values{}; // x, y; or left, top, width, height
};

// An image that custom controls and overlays are drawn into, with antialiasing (cairo). Pixels
// are 8-bit RGBA with straight alpha; (0, 0) is the top-left corner.
class Canvas {
public:
    // The longest side of a canvas, in pixels: cairo's images take no more.
    static constexpr int kLargestSide = 32767;

    // Throws Error "Cannot make a canvas of W x H pixels" for a side of 0 or past kLargestSide, or
    // when there is no memory for its pixels.
    Canvas(int width, int height, const DRAWBOT_ColorRGBA& background);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }

    void Fill(const DRAWBOT_ColorRGBA& color);
    void Stroke(const std::vector<PathElement>& path, const DRAWBOT_ColorRGBA& color, float width);
    void Fill(const std::vector<PathElement>& path, const DRAWBOT_ColorRGBA& color, DRAWBOT_FillType fillType);
    // Pixels of straight-alpha rows in the Drawbot layout (ARGB or BGRA byte order).
    void DrawImage(const std::vector<uint8_t>& pixels, int width, int height, int rowBytes,
                   DRAWBOT_PixelLayout layout, const DRAWBOT_PointF32& origin, float opacity);

    std::array<uint8_t, 4> GetPixel(int x, int y) const;
    // Throws brimlow::host::Error when the file cannot be written.
    void WritePng(const std::filesystem::path& path) const;
    // The largest difference of one channel between this canvas and a PNG file of the same size;
    // throws when the file cannot be read or its size differs.
    int CompareWithPng(const std::filesystem::path& path) const;

private:
    void AddPath(const std::vector<PathElement>& path);

    int mWidth;
    int mHeight;
    cairo_surface_t* mSurface;
    cairo_t* mCairo;
};

} // namespace brimlow::host
