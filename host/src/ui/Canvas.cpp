/*
 * Draws paths and images on a cairo ARGB32 surface, then reads pixels back, saves them as PNG or
 * compares them with one. Callers deal in straight colours while cairo stores premultiplied ones,
 * so Premultiplied converts image pixels on the way in and Straight converts on the way out. Path
 * drawing goes through AddPath, which sets the current path that the stroke or fill then uses up.
 */
#include "BrimlowHost/ui/Canvas.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/files/ReplacingFile.h"

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace brimlow::host {
namespace {

// cairo's pixels are native-endian premultiplied ARGB words.
uint32_t Premultiplied(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    // Adding 127 before dividing by 255 rounds to the nearest value: c = 200 with a = 128 gives
    // 25727 / 255 = 100. The result can't exceed the alpha, as cairo requires.
    const auto scale = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
    return static_cast<uint32_t>(a) << 24 | scale(r) << 16 | scale(g) << 8 | scale(b);
}

// Undoes Premultiplied and returns red, green, blue, alpha. Rounding can cost a step: 100 at alpha
// 128 comes back as (25500 + 64) / 128 = 199, not 200. Alpha 0 has no colour to recover and would
// divide by zero, so it gives 0.
std::array<uint8_t, 4> Straight(uint32_t word)
{
    const uint32_t a = word >> 24;
    const auto unscale = [a](uint32_t c) {
        return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return {unscale(word >> 16 & 0xFF), unscale(word >> 8 & 0xFF), unscale(word & 0xFF), static_cast<uint8_t>(a)};
}

} // namespace

Canvas::Canvas(int width, int height, const DRAWBOT_ColorRGBA& background)
    : mWidth(width), mHeight(height), mSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      mCairo(cairo_create(mSurface))
{
    // A context made on a failed surface carries that error too, so this one check covers both.
    // Both are destroyed here because the destructor doesn't run when a constructor throws.
    if (cairo_status(mCairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(mCairo);
        cairo_surface_destroy(mSurface);
        throw Error(fmt::format("Cannot make a canvas of {} x {} pixels", width, height));
    }
    cairo_set_antialias(mCairo, CAIRO_ANTIALIAS_GRAY);
    Fill(background);
}

Canvas::~Canvas()
{
    cairo_destroy(mCairo);
    cairo_surface_destroy(mSurface);
}

void Canvas::Fill(const DRAWBOT_ColorRGBA& color)
{
    cairo_save(mCairo);
    // SOURCE replaces the pixels, alpha included, where the default operator would blend a
    // translucent colour over them. The save and restore keep it from later drawing.
    cairo_set_operator(mCairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(mCairo, color.red, color.green, color.blue, color.alpha);
    cairo_paint(mCairo);
    cairo_restore(mCairo);
}

// Starts from an empty path, so nothing left from earlier drawing joins in. A Rect holds x, y,
// width and height; MoveTo and LineTo use the first two values.
void Canvas::AddPath(const std::vector<PathElement>& path)
{
    cairo_new_path(mCairo);
    for (const PathElement& element : path) {
        const auto& v = element.values;
        switch (element.kind) {
        case PathElement::Kind::MoveTo: cairo_move_to(mCairo, v[0], v[1]); break;
        case PathElement::Kind::LineTo: cairo_line_to(mCairo, v[0], v[1]); break;
        case PathElement::Kind::Rect: cairo_rectangle(mCairo, v[0], v[1], v[2], v[3]); break;
        case PathElement::Kind::Close: cairo_close_path(mCairo); break;
        }
    }
}

void Canvas::Stroke(const std::vector<PathElement>& path, const DRAWBOT_ColorRGBA& color, float width)
{
    AddPath(path);
    cairo_set_source_rgba(mCairo, color.red, color.green, color.blue, color.alpha);
    cairo_set_line_width(mCairo, width);
    cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(mCairo);
}

void Canvas::Fill(const std::vector<PathElement>& path, const DRAWBOT_ColorRGBA& color, DRAWBOT_FillType fillType)
{
    AddPath(path);
    cairo_set_source_rgba(mCairo, color.red, color.green, color.blue, color.alpha);
    // Any type other than EvenOdd fills by the winding rule.
    cairo_set_fill_rule(mCairo,
                        fillType == kDRAWBOT_FillType_EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(mCairo);
}

// Copies the pixels into a temporary cairo image and paints that at the origin. The source has 4
// bytes a pixel, and rowBytes may be larger than width * 4 when rows are padded. The caller must
// supply enough bytes for every row.
void Canvas::DrawImage(const std::vector<uint8_t>& pixels, int width, int height, int rowBytes,
                       DRAWBOT_PixelLayout layout, const DRAWBOT_PointF32& origin, float opacity)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const bool argb = layout == kDRAWBOT_PixelLayout_32ARGB_Straight;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * 4;
            // The straight ARGB layout is read as bytes A, R, G, B; every other layout is taken as
            // B, G, R, A.
            out[x] = argb ? Premultiplied(p[0], p[1], p[2], p[3]) : Premultiplied(p[3], p[2], p[1], p[0]);
        }
    }
    // cairo must be told that its pixels were written directly, or it may paint from stale data.
    cairo_surface_mark_dirty(image);
    cairo_save(mCairo);
    cairo_set_source_surface(mCairo, image, origin.x, origin.y);
    cairo_paint_with_alpha(mCairo, opacity);
    // Also drops the image as the context's source, so that no reference to it lingers after the
    // destroy below.
    cairo_restore(mCairo);
    cairo_surface_destroy(image);
}

std::array<uint8_t, 4> Canvas::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        throw Error(fmt::format("Pixel ({}, {}) lies outside the canvas of {} x {}", x, y, mWidth, mHeight));
    // Drawing may still be pending in cairo; the flush brings it into memory before the bytes are
    // read.
    cairo_surface_flush(mSurface);
    const unsigned char* data = cairo_image_surface_get_data(mSurface);
    const int stride = cairo_image_surface_get_stride(mSurface);
    return Straight(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride))[x]);
}

void Canvas::WritePng(const std::filesystem::path& path) const
{
    cairo_surface_flush(mSurface);
    ReplacingFile replacing(path);
    // A lambda without captures converts to the plain function pointer cairo wants, so the file
    // travels through the closure argument instead.
    const auto write = [](void* file, const unsigned char* data, unsigned int size) {
        return static_cast<ReplacingFile*>(file)->Write(data, size) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    if (cairo_surface_write_to_png_stream(mSurface, write, &replacing) != CAIRO_STATUS_SUCCESS)
        replacing.Fail("the PNG encoder failed");
    replacing.Commit();
}

// Returns the largest difference found in any channel of any pixel: 0 means equal, and 200 against
// 197 gives 3. Both sides go through Straight, so they are rounded alike. An image of another size
// is an error, not a difference.
int Canvas::CompareWithPng(const std::filesystem::path& path) const
{
    cairo_surface_t* other = cairo_image_surface_create_from_png(path.c_str());
    const bool readable = cairo_surface_status(other) == CAIRO_STATUS_SUCCESS;
    const int width = readable ? cairo_image_surface_get_width(other) : 0;
    const int height = readable ? cairo_image_surface_get_height(other) : 0;
    if (!readable || width != mWidth || height != mHeight) {
        // cairo returns an error surface, not null, for an unreadable file, so it is destroyed in
        // both cases. The sizes were read beforehand because the message needs them.
        cairo_surface_destroy(other);
        throw Error(readable ? fmt::format("The image {} is {} x {}, not {} x {}", path.string(), width, height, mWidth,
                                           mHeight)
                             : fmt::format("Cannot read the image {}", path.string()));
    }
    cairo_surface_flush(mSurface);
    const unsigned char* data = cairo_image_surface_get_data(other);
    const int stride = cairo_image_surface_get_stride(other);
    int largest = 0;
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) {
            const auto expected =
                Straight(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride))[x]);
            const auto actual = GetPixel(x, y);
            for (size_t c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(int(expected[c]) - int(actual[c])));
        }
    cairo_surface_destroy(other);
    return largest;
}

} // namespace brimlow::host
