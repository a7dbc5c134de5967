#include "GizmoStrokes.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include <array>
#include <cmath>

namespace gizmo {
namespace {

using qe::ui::Color;
using qe::ui::Graphics;
using qe::ui::Pen;
using qe::ui::Point;

// The pens of the three axes: the shape's colour with the other channels dimmed.
struct AxisPens {
    explicit AxisPens(const Graphics& graphics, const glm::vec4& c)
        : x(graphics.MakePen({c.r, 0.4f * c.g, 0.4f * c.b, 0.7f * c.a}, 1.0f)),
          y(graphics.MakePen({0.4f * c.r, c.g, 0.4f * c.b, 0.7f * c.a}, 1.0f)),
          z(graphics.MakePen({0.4f * c.r, 0.4f * c.g, c.b, 0.7f * c.a}, 1.0f))
    {
    }
    qe::UniquePtr<Pen> x;
    qe::UniquePtr<Pen> y;
    qe::UniquePtr<Pen> z;
};

// Corner signs of the box edges, in drawing order.
constexpr std::array<std::array<glm::vec3, 2>, 12> kBoxEdges{{
    {{{-1, -1, -1}, {1, -1, -1}}},
    {{{1, -1, -1}, {1, 1, -1}}},
    {{{1, 1, -1}, {-1, 1, -1}}},
    {{{-1, 1, -1}, {-1, -1, -1}}},
    {{{-1, -1, 1}, {1, -1, 1}}},
    {{{1, -1, 1}, {1, 1, 1}}},
    {{{1, 1, 1}, {-1, 1, 1}}},
    {{{-1, 1, 1}, {-1, -1, 1}}},
    {{{-1, -1, -1}, {-1, -1, 1}}},
    {{{1, -1, -1}, {1, -1, 1}}},
    {{{1, 1, -1}, {1, 1, 1}}},
    {{{-1, 1, -1}, {-1, 1, 1}}},
}};

} // namespace

glm::dvec4 ToClip(const glm::mat4& viewProjection, const glm::mat4& transform, const glm::vec3& q)
{
    return glm::dmat4(viewProjection) * glm::dmat4(transform) * glm::dvec4(glm::dvec3(q), 1.0);
}

Point ToScreen(const glm::dvec4& c, float width, float height)
{
    return {static_cast<float>((c.x / c.w + 1.0) * 0.5 * width), static_cast<float>((c.y / c.w + 1.0) * 0.5 * height)};
}

Point Project(const glm::mat4& viewProjection, const glm::mat4& transform, const glm::vec3& q, float width,
              float height)
{
    return ToScreen(ToClip(viewProjection, transform, q), width, height);
}

namespace {

// Points at or behind the camera's plane (w not above this) have no place in the picture; a line
// reaching behind the camera is cut where it crosses just in front of it.
constexpr double kMinimumW = 1e-6;

bool InFront(const glm::dvec4& c)
{
    return c.w > kMinimumW;
}

glm::dvec4 CutInFront(const glm::dvec4& inside, const glm::dvec4& outside)
{
    const double t = (inside.w - 2.0 * kMinimumW) / (inside.w - outside.w);
    return inside + t * (outside - inside);
}

// Strokes a polyline of clip-space points: the parts in front of the camera, each as a strip of
// its own.
void StrokeClipped(const Graphics& graphics, const std::vector<glm::dvec4>& points, float width, float height,
                   const Pen& pen)
{
    std::vector<Point> run;
    const auto flush = [&] {
        if (run.size() >= 2)
            graphics.DrawLineStrip(run, pen);
        run.clear();
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const glm::dvec4& c = points[i];
        if (InFront(c)) {
            if (run.empty() && i > 0 && !InFront(points[i - 1]))
                run.push_back(ToScreen(CutInFront(c, points[i - 1]), width, height));
            run.push_back(ToScreen(c, width, height));
        } else if (!run.empty()) {
            run.push_back(ToScreen(CutInFront(points[i - 1], c), width, height));
            flush();
        }
    }
    flush();
}

// One line, cut to the part in front of the camera; nothing when it lies wholly behind.
void StrokeLine(const Graphics& graphics, const glm::dvec4& a, const glm::dvec4& b, float width, float height,
                const Pen& pen)
{
    if (InFront(a) && InFront(b)) {
        graphics.DrawLine(ToScreen(a, width, height), ToScreen(b, width, height), pen);
    } else if (InFront(a) || InFront(b)) {
        const glm::dvec4& inside = InFront(a) ? a : b;
        const glm::dvec4& outside = InFront(a) ? b : a;
        graphics.DrawLine(ToScreen(inside, width, height), ToScreen(CutInFront(inside, outside), width, height), pen);
    }
}

} // namespace

void DrawCross(const Graphics& graphics, const ShapeInfo& shape, float width, float height, float scale,
               const glm::mat4& viewProjection, const glm::mat4& inverseViewProjection)
{
    // The arm: the length in the shape's space of a step of 100 clip units over the picture's
    // width beside the point, that is 50 scene pixels.
    const glm::vec3 p = shape.mPosition;
    glm::vec4 c = viewProjection * shape.mTransform * glm::vec4(p, 1.0f);
    if (!(c.w > kMinimumW))
        return; // the pivot is at or behind the camera: no size on screen
    c.x += 100.0f * c.w / width;
    const glm::vec4 u = glm::inverse(shape.mTransform) * inverseViewProjection * c;
    const float arm = glm::length(p - glm::vec3(u)) * scale;
    if (!std::isfinite(arm))
        return; // a degenerate transform or camera
    const AxisPens pens(graphics, shape.mColor);

    const auto line = [&](const glm::vec3& axis, const Pen& pen) {
        StrokeLine(graphics, ToClip(viewProjection, shape.mTransform, p + arm * axis),
                   ToClip(viewProjection, shape.mTransform, p - arm * axis), width, height, pen);
    };
    line({1.0f, 0.0f, 0.0f}, *pens.x);
    line({0.0f, 1.0f, 0.0f}, *pens.y);
    line({0.0f, 0.0f, 1.0f}, *pens.z);
}

void DrawSphere(const Graphics& graphics, const ShapeInfo& shape, float width, float height,
                const glm::mat4& viewProjection)
{
    const AxisPens pens(graphics, shape.mColor);
    const glm::vec3 p = shape.mPosition;
    const glm::vec3 s = shape.mSize;
    std::array<std::vector<glm::dvec4>, 3> ellipses;
    for (int i = 0; i <= 100; ++i) {
        const float t = static_cast<float>(i) * 6.2831855f / 100.0f;
        const float cosT = std::cos(t);
        const float sinT = std::sin(t);
        const glm::vec3 points[3] = {{p.x, p.y + s.y * cosT, p.z + s.z * sinT},
                                     {p.x + s.x * cosT, p.y, p.z + s.z * sinT},
                                     {p.x + s.x * cosT, p.y + s.y * sinT, p.z}};
        for (int axis = 0; axis < 3; ++axis)
            ellipses[axis].push_back(ToClip(viewProjection, shape.mTransform, points[axis]));
    }
    StrokeClipped(graphics, ellipses[0], width, height, *pens.x);
    StrokeClipped(graphics, ellipses[1], width, height, *pens.y);
    StrokeClipped(graphics, ellipses[2], width, height, *pens.z);
}

void DrawBox(const Graphics& graphics, const ShapeInfo& shape, float width, float height,
             const glm::mat4& viewProjection)
{
    const glm::vec4& c = shape.mColor;
    const qe::UniquePtr<Pen> pen = graphics.MakePen({c.r, c.g, c.b, c.a}, 1.0f);
    for (const auto& [from, to] : kBoxEdges)
        StrokeLine(graphics, ToClip(viewProjection, shape.mTransform, shape.mPosition + from * shape.mSize),
                   ToClip(viewProjection, shape.mTransform, shape.mPosition + to * shape.mSize), width, height, *pen);
}

void DrawShapes(const Graphics& graphics, const Shapes& shapes, float width, float height, float scale,
                const glm::mat4& viewProjection)
{
    const glm::mat4 inverseViewProjection = glm::inverse(viewProjection);
    for (const ShapeInfo& shape : shapes.mPoints)
        DrawCross(graphics, shape, width, height, scale, viewProjection, inverseViewProjection);
    for (const ShapeInfo& shape : shapes.mSpheres)
        DrawSphere(graphics, shape, width, height, viewProjection);
    for (const ShapeInfo& shape : shapes.mBoxes)
        DrawBox(graphics, shape, width, height, viewProjection);
}

} // namespace gizmo
