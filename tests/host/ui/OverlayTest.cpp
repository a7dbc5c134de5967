// The model gizmos in the composition window, drawn through the host's custom-UI events: their
// lines land on the projected pivot, at any zoom of the window.

#include "Source/effect/EffectInHost.h"

#include "BrimlowHost/ui/CustomUI.h"

#include <cstdio>

namespace {

using namespace brimlow;

// The ends of a stroked two-point path as the host records it ("stroke [M x y, L x y] pen ...").
struct Segment {
    float x0, y0, x1, y1;
};

std::vector<Segment> StrokedLines(const host::Drawing& drawing)
{
    std::vector<Segment> lines;
    for (const std::string& operation : drawing.GetOperations()) {
        Segment s{};
        if (std::sscanf(operation.c_str(), "stroke [M %f %f, L %f %f]", &s.x0, &s.y0, &s.x1, &s.y1) == 4 &&
            operation.find(", L", operation.find(", L") + 1) == std::string::npos)
            lines.push_back(s);
    }
    return lines;
}

class GizmoOverlay : public test::EffectInHost {
protected:
    // Draws the composition window at a zoom; the drawing records the strokes.
    std::unique_ptr<host::Drawing> DrawWindow(double zoom, PF_EventOutFlags* flags = nullptr)
    {
        host::CompositionView view(mRunner, *mInstance, 1920, 1080, zoom);
        PF_EventExtra draw{};
        draw.contextH = view.GetContext();
        draw.e_type = PF_Event_DRAW;
        draw.cbs = {&zoom, &Zoom, &Zoom};
        std::unique_ptr<host::Drawing> drawing;
        host::Canvas canvas(view.Width(), view.Height(), {0, 0, 0, 1});
        EXPECT_EQ(mRunner.Event(*mInstance, draw, &drawing, &canvas).error, PF_Err_NONE);
        if (flags != nullptr)
            *flags = draw.evt_out_flags;
        return drawing;
    }
    static PF_Err Zoom(void* refcon, PF_FixedPoint* point)
    {
        const double zoom = *static_cast<const double*>(refcon);
        point->x = static_cast<PF_Fixed>(point->x * zoom);
        point->y = static_cast<PF_Fixed>(point->y * zoom);
        return PF_Err_NONE;
    }
    void SwitchOn(const std::string& checkbox)
    {
        Value(checkbox).u.bd.value = TRUE;
        EXPECT_EQ(mRunner.UserChangedParam(*mInstance, HostIndex(checkbox)).error, PF_Err_NONE);
    }
};

TEST_F(GizmoOverlay, WithoutAModelNothingIsDrawn)
{
    SwitchOn("1 Show Pivot");
    PF_EventOutFlags flags = PF_EO_NONE;
    const auto drawing = DrawWindow(1.0, &flags);
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(StrokedLines(*drawing).empty());
    EXPECT_EQ(flags, PF_EO_HANDLED_EVENT); // the overlay drew its (empty) set of gizmos
}

TEST_F(GizmoOverlay, ThePivotCrossIsCentredOnTheProjectedPivotAtAnyZoom)
{
    ASSERT_EQ(ChooseModel(1, &ImportLayer(WriteModel("line.ply", 4))).error, PF_Err_NONE);
    SwitchOn("1 Show Pivot");
    for (const double zoom : {0.5, 1.0}) {
        const auto drawing = DrawWindow(zoom);
        const std::vector<Segment> lines = StrokedLines(*drawing);
        ASSERT_EQ(lines.size(), 3u) << zoom;
        // The default model sits at the composition's centre, which the default camera looks at.
        const Segment& x = lines[0];
        EXPECT_NEAR((x.x0 + x.x1) / 2.0f, 960.0f * static_cast<float>(zoom), 0.01f);
        EXPECT_NEAR((x.y0 + x.y1) / 2.0f, 540.0f * static_cast<float>(zoom), 0.01f);
        // The arm spans 50 composition pixels on each side.
        EXPECT_NEAR(std::abs(x.x1 - x.x0), 100.0f * static_cast<float>(zoom), 0.5f);
    }
}

} // namespace
