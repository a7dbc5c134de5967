#pragma once

#include "PluginBase/MakeUnique.h"

#include <cstdint>
#include <vector>

namespace qe::ui {

// A colour with straight alpha, channels nominally in [0, 1].
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// A rectangle in window coordinates: top-left corner and size.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// A colour of the host's user-interface theme.
enum class StandardColor : int32_t {
    Background = 0,
    Frame = 1,
    Outline = 2,
    Outline2 = 3,
    Highlight = 4,
    Curve = 5,
    Curve2 = 6,
    Curve3 = 7,
};

class Brush {
public:
    explicit Brush(const Color& color) : mColor(color) {}
    virtual ~Brush() = default;

    Color mColor;
};

class Pen {
public:
    Pen(const Color& color, float thickness) : mColor(color), mThickness(thickness) {}
    virtual ~Pen() = default;

    Color mColor;
    float mThickness;
};

// A closed or open outline built point by point.
class Polygon {
public:
    virtual ~Polygon() = default;
    virtual void AddPoint(const Point& point) = 0;
    virtual void Close() = 0;
};

// The surface an interact draws on during one draw event, in the event's window coordinates.
// Brushes, pens and polygons belong to the surface that made them and must die before it. A
// surface is destroyed through its concrete type only.
class Graphics {
public:
    virtual Color GetStandardColor(StandardColor color) const = 0;
    virtual UniquePtr<Brush> MakeBrush(const Color& color) const = 0;
    virtual UniquePtr<Pen> MakePen(const Color& color, float thickness) const = 0;
    virtual UniquePtr<Polygon> MakePolygon() const = 0;
    virtual void DrawLine(const Point& p1, const Point& p2, const Pen& pen) const = 0;
    // An empty list draws nothing.
    virtual void DrawLineStrip(const std::vector<Point>& points, const Pen& pen) const = 0;
    virtual void FillRect(const Rect& rect, const Brush& brush) const = 0;
    virtual void DrawRect(const Rect& rect, const Pen& pen) const = 0;
    // Fills with the even-odd rule.
    virtual void FillPolygon(const Polygon& polygon, const Brush& brush) const = 0;
    virtual void DrawPolygon(const Polygon& polygon, const Pen& pen) const = 0;
    // Vertical one-pixel stripes: colour i (alpha unused) paints column i of the rectangle, whose
    // size is cut to whole pixels; `colors` holds at least that many columns.
    virtual void FillGradientRect(const Rect& rect, const Color* colors) const = 0;

protected:
    ~Graphics() = default;
};

} // namespace qe::ui
