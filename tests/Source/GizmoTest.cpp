// The gizmo shapes collected from the effect's packs, and their strokes projected through a known
// camera: coordinates, not pixels.
#include "../plugin-base/Parameters/Custom/RecordingGraphics.h"
#include "EffectPacksFixture.h"

#include "GizmoOverlayInteract.h"
#include "GizmoStrokes.h"
#include "ModelInfo.h"
#include "Shapes.h"

#include "PluginBase/Misc/TextFileLoader.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

using namespace qe;
using namespace qe::test;

// Sets parameters by name, packs them and collects shapes from the packed bytes, so a test covers
// the whole way from a parameter to a shape. Values have to be in mValues before Collect, which
// packs anew at each call.
class GizmoShapes : public EffectPacksFixture {
protected:
    // mValues is keyed by a parameter's unique ID, so names are looked up here first.
    static int32_t Id(const std::string& fullId) { return Desc(fullId).mUniqueID; }

    // The model number is the one in the parameter names: 2 goes with Model2.
    Shapes Collect(int32_t model, const glm::mat4& transform)
    {
        const PluginState state = Pack();
        const PackedParameters packed(state.MakeUnpacker().MakePart(PluginStatePart::Type::PackedParameters));
        Shapes shapes;
        shapes.AddModelShapesByIndex(model, transform, *sPacker, packed);
        return shapes;
    }
};

TEST_F(GizmoShapes, PivotAndPreviewedRegionsOfAModelBecomeShapes)
{
    const glm::mat4 transform = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 6.0f, 7.0f));
    EXPECT_TRUE(Collect(2, transform).mPoints.empty()); // nothing is previewed by default

    mValues.mBools[Id("Model2_showPivot")] = true;
    mValues.mBools[Id("Model2_crop_shape_preview")] = true;
    mValues.mInts[Id("Model2_crop_shape_type")] = Shapes::kBox;
    mValues.mBools[Id("Model2_effects_splatColor_shape_preview")] = true;
    mValues.mInts[Id("Model2_effects_splatColor_shape_type")] = Shapes::kSphere;
    mValues.mDoubles[Id("Model2_effects_splatColor_shape_feather")] = 0.5;
    // A non-zero size is needed here: with zero there would be no inner sphere, and the count
    // below would be two instead of three.
    mValues.mDoubles[Id("Model2_effects_splatColor_shape_size")] = 400.0;
    for (const char* scale : {"xScale", "yScale", "zScale"})
        mValues.mDoubles[Id(std::string("Model2_effects_splatColor_shape_") + scale)] = 1.0;
    mValues.mBools[Id("Model2_effects_noise_shape_preview")] = true;
    mValues.mInts[Id("Model2_effects_noise_shape_type")] = Shapes::kSphere;
    mValues.mDoubles[Id("Model2_effects_noise_shape_feather")] = 1.0;

    const Shapes shapes = Collect(2, transform);
    ASSERT_EQ(shapes.mPoints.size(), 1u);
    EXPECT_EQ(shapes.mPoints[0].mTransform, transform);
    // A pivot has a place but no size; its arms get their length when they are drawn, from the
    // zoom and the distance.
    EXPECT_EQ(shapes.mPoints[0].mSize, glm::vec3(0.0f));
    ASSERT_EQ(shapes.mBoxes.size(), 1u);
    EXPECT_EQ(shapes.mBoxes[0].mColor, glm::vec4(1.0f));
    // The colour region: grey inner shape at half size first, then the white outline; the noise
    // region is fully feathered: its outline alone.
    ASSERT_EQ(shapes.mSpheres.size(), 3u);
    EXPECT_EQ(shapes.mSpheres[0].mColor, glm::vec4(0.9f, 0.9f, 0.9f, 0.7f));
    // At feather 0.5 the inner size is (1 - 0.5) times the outer, and halving is exact in floats,
    // so strict equality holds.
    EXPECT_EQ(shapes.mSpheres[0].mSize * 2.0f, shapes.mSpheres[1].mSize);
    EXPECT_EQ(shapes.mSpheres[2].mColor, glm::vec4(1.0f));
    EXPECT_TRUE(shapes.mYGrids.empty());
}

TEST_F(GizmoShapes, EveryPlacedCopyOfEveryModelAddsItsSlotsShapes)
{
    for (const char* slot : {"Model1_showPivot", "Model2_showPivot", "Model3_showPivot"})
        mValues.mBools[Id(slot)] = true;
    const auto at = [](float x) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 0.0f)); };
    // One file shown by slots 3 and 1, another by slot 2; slot 4 shows no pivot.
    std::vector<ModelInfo> models(2);
    // Only the second of the three matrices differs from the identity, so a shape built from one
    // of the others would miss its place. Its x offset equals the slot number, which identifies
    // each point below.
    models[0].AddInstance(3, glm::mat4(1.0f), at(3.0f), glm::mat4(1.0f));
    models[0].AddInstance(1, glm::mat4(1.0f), at(1.0f), glm::mat4(1.0f));
    models[1].AddInstance(2, glm::mat4(1.0f), at(2.0f), glm::mat4(1.0f));
    models[1].AddInstance(4, glm::mat4(1.0f), at(4.0f), glm::mat4(1.0f));

    const PluginState state = Pack();
    const PackedParameters packed(state.MakeUnpacker().MakePart(PluginStatePart::Type::PackedParameters));
    Shapes shapes;
    shapes.AddModelsShapes(models, *sPacker, packed);
    // The order follows the models and then their instances, not the slot numbers: 3, 1, 2.
    ASSERT_EQ(shapes.mPoints.size(), 3u);
    EXPECT_EQ(shapes.mPoints[0].mTransform, at(3.0f));
    EXPECT_EQ(shapes.mPoints[1].mTransform, at(1.0f));
    EXPECT_EQ(shapes.mPoints[2].mTransform, at(2.0f));
}

TEST_F(GizmoShapes, TheOverlayDrawsOnlyInTheCompositionWindow)
{
    using Context = InteractBase::ContextType;
    // Without something to show, an empty recording would prove nothing about the window.
    mValues.mBools[Id("Model1_showPivot")] = true;
    GizmoOverlayInteract overlay;
    for (const Context context : {Context::ControlArea, Context::TitleArea, static_cast<Context>(3)}) {
        InteractBase::CommonInfo info;
        info.mContextType = context;
        const RecordingGraphics graphics;
        EXPECT_FALSE(overlay.Draw(mGetter, info, graphics)) << static_cast<int>(context);
        EXPECT_TRUE(graphics.mLines.empty() && graphics.mStrips.empty()) << static_cast<int>(context);
    }
}

TEST(Shapes, FeatherDecidesTheInnerShape)
{
    struct Case {
        float feather;
        glm::vec3 size;
        size_t shapes;
    };
    // In these cases the inner shape appears for a feather below 1 and a size with at least one
    // non-zero axis: feather 0.25 on {4, 0, 0} gives {3, 0, 0}. A NaN feather leaves the outline
    // alone.
    for (const Case c : {Case{0.0f, {1, 2, 3}, 2}, Case{0.25f, {4, 0, 0}, 2}, Case{1.0f, {1, 2, 3}, 1},
                         Case{std::nanf(""), {1, 2, 3}, 1}, Case{0.5f, {0, 0, 0}, 1}}) {
        Shapes shapes;
        shapes.AddShapeWithFeather(Shapes::kBox, glm::vec3(0.0f), c.size, c.feather, glm::mat4(1.0f));
        ASSERT_EQ(shapes.mBoxes.size(), c.shapes) << c.feather;
        if (c.shapes == 2) {
            EXPECT_EQ(shapes.mBoxes[0].mSize, (1.0f - c.feather) * c.size);
        }
    }
    Shapes shapes;
    EXPECT_THROW(
        {
            try {
                shapes.AddShape(3);
            } catch (const qe::Exception& error) {
                EXPECT_NE(std::string(error.what()).find("Unknown shape type 3"), std::string::npos);
                // Rethrown so that EXPECT_THROW still sees it; the inner handler is there to check
                // the text, which the macro does not look at.
                throw;
            }
        },
        qe::Exception);
}

// A camera whose view-projection maps x in [-100, 100] and y in [-50, 50] onto the picture: with
// a 200 x 100 picture a point (x, y, z) lands at (x + 100, y + 50).
const glm::mat4 kFlat = glm::scale(glm::mat4(1.0f), glm::vec3(0.01f, 0.02f, 1.0f));

TEST(GizmoStrokes, BoxEdgesJoinTheProjectedCorners)
{
    // The transform moves the centre (0, 5, 0) to (10, 5, 0). With half sizes 2 and 3, x runs from
    // 8 to 12 and y from 2 to 8, hence 108, 112, 52 and 58 in the picture.
    const ShapeInfo box{glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)), glm::vec4(1, 0.5f, 0, 1),
                        glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(2.0f, 3.0f, 4.0f)};
    RecordingGraphics graphics;
    gizmo::DrawBox(graphics, box, 200.0f, 100.0f, kFlat);
    ASSERT_EQ(graphics.mLines.size(), 12u);
    const auto& first = graphics.mLines[0]; // (-1, -1, -1) to (1, -1, -1)
    EXPECT_FLOAT_EQ(first.points[0].x, 108.0f);
    EXPECT_FLOAT_EQ(first.points[0].y, 52.0f);
    EXPECT_FLOAT_EQ(first.points[1].x, 112.0f);
    EXPECT_FLOAT_EQ(graphics.mLines[1].points[1].y, 58.0f); // (1, 1, -1)
    EXPECT_EQ(first.color.g, 0.5f);
    EXPECT_EQ(first.thickness, 1.0f);
}

TEST(GizmoStrokes, SphereEllipsesCloseAroundEachAxis)
{
    const ShapeInfo sphere{glm::mat4(1.0f), glm::vec4(1.0f), glm::vec3(0.0f), glm::vec3(10.0f, 20.0f, 30.0f)};
    RecordingGraphics graphics;
    gizmo::DrawSphere(graphics, sphere, 200.0f, 100.0f, kFlat);
    ASSERT_EQ(graphics.mStrips.size(), 3u);
    for (const DrawnLine& ellipse : graphics.mStrips) {
        // A hundred segments need 101 points, the last repeating the first; rounding over the full
        // turn calls for the tolerance.
        ASSERT_EQ(ellipse.points.size(), 101u);
        EXPECT_NEAR(ellipse.points.front().x, ellipse.points.back().x, 1e-3f);
        EXPECT_NEAR(ellipse.points.front().y, ellipse.points.back().y, 1e-3f);
    }
    // Around z (the third), the ellipse spans the x and y half sizes.
    EXPECT_FLOAT_EQ(graphics.mStrips[2].points[0].x, 110.0f);
    // Point 25 of 100 is a quarter turn, where y reaches its half size: 50 + 20 = 70.
    EXPECT_NEAR(graphics.mStrips[2].points[25].y, 70.0f, 1e-3f);
    // Pens: the x axis keeps red at full strength.
    EXPECT_FLOAT_EQ(graphics.mStrips[0].color.g, 0.4f);
    EXPECT_FLOAT_EQ(graphics.mStrips[0].color.a, 0.7f);
}

TEST(GizmoStrokes, ThePivotCrossSpansFiftyScenePixelsAtAnyZoom)
{
    // A perspective camera 1000 units in front of a 1920 x 1080 scene; the pivot sits on its axis.
    const glm::mat4 view = glm::lookAtLH(glm::vec3(0.0f, 0.0f, -1000.0f), glm::vec3(0.0f), glm::vec3(0, -1, 0));
    const glm::mat4 projection = glm::perspectiveFovLH(glm::radians(40.0f), 1920.0f, 1080.0f, 1.0f, 5000.0f);
    const glm::mat4 viewProjection = projection * view;
    const ShapeInfo pivot{glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 200.0f)), glm::vec4(1.0f),
                          glm::vec3(0.0f), glm::vec3(0.0f)};
    for (const float zoom : {0.25f, 1.0f, 2.0f}) {
        RecordingGraphics graphics;
        Shapes shapes;
        shapes.mPoints.push_back(pivot);
        // The picture size is already zoomed and the zoom is passed as well, so that scene pixels
        // can be told from picture pixels.
        gizmo::DrawShapes(graphics, shapes, 1920.0f * zoom, 1080.0f * zoom, zoom, viewProjection);
        ASSERT_EQ(graphics.mLines.size(), 3u);
        const auto& x = graphics.mLines[0].points;
        // The x arm spans 50 scene pixels on each side of the pivot, at the centre of the picture.
        EXPECT_NEAR(std::abs(x[0].x - x[1].x), 100.0f * zoom, 1e-2f) << zoom;
        EXPECT_NEAR((x[0].x + x[1].x) / 2.0f, 960.0f * zoom, 1e-2f);
        EXPECT_NEAR(x[0].y, 540.0f * zoom, 1e-2f);
    }
}

// Dividing by a negative w would mirror points behind the camera into the picture: the one on the
// axis at z = -2000 has w = -1000 and would land exactly in the centre. So the sign of w has to be
// dealt with before the division.
TEST(GizmoStrokes, NothingBehindTheCameraIsDrawnAndLinesThroughItsPlaneAreCut)
{
    const glm::mat4 view = glm::lookAtLH(glm::vec3(0.0f, 0.0f, -1000.0f), glm::vec3(0.0f), glm::vec3(0, -1, 0));
    const glm::mat4 viewProjection = glm::perspectiveFovLH(glm::radians(40.0f), 1920.0f, 1080.0f, 1.0f, 5000.0f) * view;
    const glm::vec3 behind(0.0f, 0.0f, -2000.0f);
    Shapes shapes;
    shapes.AddPoint(behind, glm::mat4(1.0f), glm::vec4(1.0f));
    // The sphere reaches from z = -2100 to -1900, wholly behind the camera at -1000.
    shapes.AddShape(Shapes::kSphere, behind, glm::vec3(100.0f), glm::mat4(1.0f), glm::vec4(1.0f));
    RecordingGraphics nothing;
    gizmo::DrawShapes(nothing, shapes, 1920.0f, 1080.0f, 1.0f, viewProjection);
    EXPECT_TRUE(nothing.mLines.empty());
    EXPECT_TRUE(nothing.mStrips.empty());

    // A box around the camera: the edges along z are cut just in front of it, the others drawn
    // whole or not at all; every point drawn is finite.
    const ShapeInfo box{glm::mat4(1.0f), glm::vec4(1.0f), glm::vec3(0.0f, 0.0f, -1000.0f), glm::vec3(300.0f)};
    // The box spans z = -1300 to -700 with the camera at its centre. Of its twelve edges the four
    // that lie 300 units behind vanish, the four 300 in front stay whole and the four between are
    // shortened.
    RecordingGraphics graphics;
    gizmo::DrawBox(graphics, box, 1920.0f, 1080.0f, viewProjection);
    EXPECT_EQ(graphics.mLines.size(), 4u + 4u); // the far face and the four edges along z
    // A cut exactly at the camera's plane would leave w = 0 and a point that is not finite.
    for (const DrawnLine& line : graphics.mLines)
        for (const ui::Point& point : line.points)
            EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
}

} // namespace
