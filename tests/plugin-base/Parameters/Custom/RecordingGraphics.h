/*
 * Sorts draw calls into separate logs by kind: rectangles, polygon outlines and gradient fills
 * become text in mOperations, while lines, strips and filled polygons are kept as points with
 * their colour. Order is kept within a log but not between two logs. Pens and brushes are read at
 * the moment of the call, so they need not live longer than the drawing. Apart from mGradient the
 * logs only grow, so a test that wants a single drawing starts with a new object.
 */
#pragma once

// A drawing surface that keeps what interacts draw as text and geometry, so that tests compare
// coordinates rather than pixels.
#include "PluginBase/Parameters/Custom/Graphics.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace qe::test {

class RecordingPolygon final : public ui::Polygon {
public:
    void AddPoint(const ui::Point& point) override { mPoints.push_back(point); }
    void Close() override { mClosed = true; }

    std::vector<ui::Point> mPoints;
    bool mClosed = false;
};

// Filled polygons use this record as well, with the brush colour and a thickness of 0.
struct DrawnLine {
    std::vector<ui::Point> points;
    ui::Color color;
    float thickness;
};

class RecordingGraphics final : public ui::Graphics {
public:
    // Standard colour n answers (n / 10, 0, 0, 1), so each use can be told apart.
    ui::Color GetStandardColor(ui::StandardColor color) const override
    {
        return {static_cast<float>(color) / 10.0f, 0.0f, 0.0f, 1.0f};
    }
    UniquePtr<ui::Brush> MakeBrush(const ui::Color& color) const override { return MakeUnique<ui::Brush>(color); }
    UniquePtr<ui::Pen> MakePen(const ui::Color& color, float thickness) const override
    {
        return MakeUnique<ui::Pen>(color, thickness);
    }
    UniquePtr<ui::Polygon> MakePolygon() const override { return MakeUnique<RecordingPolygon>(); }
    void DrawLine(const ui::Point& p1, const ui::Point& p2, const ui::Pen& pen) const override
    {
        mLines.push_back({{p1, p2}, pen.mColor, pen.mThickness});
    }
    void DrawLineStrip(const std::vector<ui::Point>& points, const ui::Pen& pen) const override
    {
        mStrips.push_back({points, pen.mColor, pen.mThickness});
    }
    void FillRect(const ui::Rect& rect, const ui::Brush& brush) const override
    {
        // Whole numbers print without a decimal point, so a rectangle at 20.0f reads "fill rect
        // 20". Of the brush only the alpha is logged.
        mOperations.push_back(fmt::format("fill rect {} {} {} {} alpha {}", rect.x, rect.y, rect.width, rect.height,
                                          brush.mColor.a));
    }
    void DrawRect(const ui::Rect& rect, const ui::Pen& pen) const override
    {
        mOperations.push_back(fmt::format("rect {} {} {} {} width {}", rect.x, rect.y, rect.width, rect.height,
                                          pen.mThickness));
    }
    void FillPolygon(const ui::Polygon& polygon, const ui::Brush& brush) const override
    {
        // The cast is unchecked, so the polygon must come from this class's MakePolygon.
        mPolygons.push_back({static_cast<const RecordingPolygon&>(polygon).mPoints, brush.mColor, 0.0f});
    }
    void DrawPolygon(const ui::Polygon&, const ui::Pen& pen) const override
    {
        mOperations.push_back(fmt::format("outline width {}", pen.mThickness));
    }
    void FillGradientRect(const ui::Rect& rect, const ui::Color* colors) const override
    {
        mOperations.push_back(fmt::format("gradient {} {} {} {}", rect.x, rect.y, rect.width, rect.height));
        // Reads one colour per whole pixel of width, so a width of 10.7 needs at least 10 entries.
        // Each call replaces the colours of the one before.
        mGradient.assign(colors, colors + static_cast<int>(rect.width));
    }

    // The logs are mutable because the ui::Graphics drawing methods are const.
    mutable std::vector<std::string> mOperations;
    mutable std::vector<DrawnLine> mLines;
    mutable std::vector<DrawnLine> mStrips;
    mutable std::vector<DrawnLine> mPolygons; // filled polygons with their brush colours
    mutable std::vector<ui::Color> mGradient;
};

} // namespace qe::test
