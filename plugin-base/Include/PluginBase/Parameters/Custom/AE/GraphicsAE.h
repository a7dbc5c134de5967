/*
 * Implements the ui::Graphics drawing interface on After Effects' Drawbot suites. A GraphicsAE
 * holds the suite table, and the brushes, pens and polygons pair a host reference with access to
 * such a table. Drawing calls receive them as base types, while the host references exist only in
 * the AE classes.
 */
#pragma once

#include "PluginBase/Parameters/Custom/Graphics.h"

#include "ae/Drawbot.h"
#include "ae/EffectExtras.h"
#include "ae/EffectSuites.h"

namespace qe::ui {

class BrushAE final : public Brush {
public:
    BrushAE(const Color& color, const DRAWBOT_Suites* suites, DRAWBOT_BrushRef brush);
    ~BrushAE() override;
    BrushAE(const BrushAE&) = delete;
    BrushAE& operator=(const BrushAE&) = delete;

    // Borrowed: the table must stay alive as long as the brush does.
    const DRAWBOT_Suites* mSuites;
    DRAWBOT_BrushRef mBrush;
};

class PenAE final : public Pen {
public:
    PenAE(const Color& color, float thickness, const DRAWBOT_Suites* suites, DRAWBOT_PenRef pen);
    ~PenAE() override;
    // A copy would hold the same host reference as the original, leaving two owners for one
    // object.
    PenAE(const PenAE&) = delete;
    PenAE& operator=(const PenAE&) = delete;

    const DRAWBOT_Suites* mSuites;
    DRAWBOT_PenRef mPen;
};

// A path of the host: the first point moves to, later points draw lines.
class PolygonAE final : public Polygon {
public:
    PolygonAE(const DRAWBOT_Suites& suites, DRAWBOT_PathRef path);
    ~PolygonAE() override;
    PolygonAE(const PolygonAE&) = delete;
    PolygonAE& operator=(const PolygonAE&) = delete;

    void AddPoint(const Point& p) override;
    void Close() override;

    const DRAWBOT_Suites& mSuites; // the surface's, which outlives the polygon
    DRAWBOT_PathRef mPath;
    // False until a point is added: for points A, B, C, A is the move and B and C are lines.
    bool mStarted = false;
};

// The surface of one draw event of the host's custom UI, over its Drawbot suites. Made and
// destroyed by the event handling, inside the event's host call.
class GraphicsAE final : public Graphics {
public:
    explicit GraphicsAE(PF_EventExtra* extra);
    ~GraphicsAE();
    GraphicsAE(const GraphicsAE&) = delete;
    GraphicsAE& operator=(const GraphicsAE&) = delete;

    Color GetStandardColor(StandardColor color) const override;
    UniquePtr<Brush> MakeBrush(const Color& color) const override;
    UniquePtr<Pen> MakePen(const Color& color, float thickness) const override;
    UniquePtr<Polygon> MakePolygon() const override;
    void DrawLine(const Point& p1, const Point& p2, const Pen& pen) const override;
    void DrawLineStrip(const std::vector<Point>& points, const Pen& pen) const override;
    void FillRect(const Rect& rect, const Brush& brush) const override;
    void DrawRect(const Rect& rect, const Pen& pen) const override;
    void FillPolygon(const Polygon& polygon, const Brush& brush) const override;
    void DrawPolygon(const Polygon& polygon, const Pen& pen) const override;
    void FillGradientRect(const Rect& rect, const Color* colors) const override;

private:
    // Only declared here; as a nested class it can reach the private suites and supplier.
    class TemporaryPath;

    void AcquireSuites();
    // Being noexcept, it must handle failures itself: an exception leaving it would end the
    // process.
    void ReleaseSuites() noexcept;
    DRAWBOT_PixelLayout GetImageLayout() const;
    void StrokePath(const Pen& pen, DRAWBOT_PathRef path) const;

    PF_EventExtra* mExtra;
    PF_AppSuite1* mAppSuite = nullptr;
    // Value-initialised, so the suite pointers are null until they are acquired.
    DRAWBOT_Suites mSuites{};
    DRAWBOT_SurfaceRef mSurface = nullptr;
    DRAWBOT_SupplierRef mSupplier = nullptr;
    // Straight alpha matches ui::Color, so this layout needs no premultiplied channels.
    DRAWBOT_PixelLayout mPixelLayout = kDRAWBOT_PixelLayout_32ARGB_Straight;
};

} // namespace qe::ui
