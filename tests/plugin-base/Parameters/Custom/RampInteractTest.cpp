// The ramp editor, through its interact operations over values in memory.
#include "plugin-base/Parameters/Custom/CrowdedKeys.h"
#include "plugin-base/Parameters/Custom/EditorFixture.h"

#include "PluginBase/Parameters/Custom/RampInteract.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace qe::test {
namespace {

using Context = InteractBase::ContextType;

class RampEditor : public ::testing::Test, public EditorFixture {
protected:
    // A 150 x 140 control at (20, 30): the plot starts at (26, 36) and is 138 x 128 pixels.
    const InteractBase::CommonInfo mControl = Control(20.0f, 30.0f, 150.0f, 140.0f);
    RampInteract mEditor{kRampIndex, -1};

    void SetKeys(std::map<float, float> keys, int32_t interpolation = Ramp::kLinear)
    {
        Ramp ramp;
        ramp.GetKeys() = std::move(keys);
        ramp.SetInterpolation(interpolation);
        SetRamp(ramp);
    }
    // The window point of a ramp point.
    static glm::vec2 At(float position, float value) { return {26.0f + position * 138.0f, 36.0f + (1.0f - value) * 128.0f}; }
    InteractBase::MouseResult Click(glm::vec2 p, int32_t clicks = 1, int32_t modifiers = 0)
    {
        return mEditor.MouseClick(mGetter, mSetter, Mouse(mControl, p.x, p.y, modifiers), clicks);
    }
    InteractBase::MouseResult Drag(glm::vec2 p) { return mEditor.MouseDrag(mGetter, mSetter, Mouse(mControl, p.x, p.y)); }
};

TEST_F(RampEditor, DrawsTheCurveKeyHandlesAndFrameInTheControlArea)
{
    SetKeys({{0.0f, 1.0f}, {0.5f, 0.25f}, {1.0f, 0.0f}});
    RecordingGraphics graphics;
    ASSERT_TRUE(mEditor.Draw(mGetter, mControl, graphics));
    EXPECT_EQ(graphics.mOperations,
              (std::vector<std::string>{"fill rect 20 30 150 140 alpha 0.7", "rect 21 31 10 10 width 1",
                                        // the key at (0.5, 0.25) sits at (95, 132)
                                        "rect 90 127 10 10 width 1", "rect 159 159 10 10 width 1",
                                        "rect 25 35 140 130 width 1"}));
    ASSERT_EQ(graphics.mStrips.size(), 1u);
    const DrawnLine& curve = graphics.mStrips[0];
    EXPECT_EQ(curve.thickness, 2.0f);
    EXPECT_FLOAT_EQ(curve.color.r, 0.5f); // standard colour 5
    ASSERT_EQ(curve.points.size(), 3u);   // linear: one point per key
    EXPECT_FLOAT_EQ(curve.points[1].x, 95.0f);
    EXPECT_FLOAT_EQ(curve.points[1].y, 132.0f);

    RecordingGraphics title;
    InteractBase::CommonInfo titleArea = Control(20.0f, 10.0f, 150.0f, 20.0f);
    titleArea.mContextType = Context::TitleArea;
    EXPECT_FALSE(mEditor.Draw(mGetter, titleArea, title));
    EXPECT_TRUE(title.mOperations.empty());
}

TEST_F(RampEditor, CurvePointsFollowTheInterpolationAndReachBothEnds)
{
    struct Case {
        int32_t interpolation;
        size_t points;
    };
    // Keys at 0.25 and 0.75: an added start and end point; hold doubles the steps; cosine and
    // Bezier sample every 3 pixels of travel.
    for (const Case c : {Case{Ramp::kLinear, 4}, Case{Ramp::kHold, 5}, Case{Ramp::kCosine, 2 + 23 + 1},
                         Case{Ramp::kBezier, 2 + 23 + 1}}) {
        SetKeys({{0.25f, 0.0f}, {0.75f, 0.0f}}, c.interpolation);
        RecordingGraphics graphics;
        mEditor.Draw(mGetter, mControl, graphics);
        ASSERT_EQ(graphics.mStrips.size(), 1u);
        const auto& points = graphics.mStrips[0].points;
        EXPECT_EQ(points.size(), c.points) << "interpolation " << c.interpolation;
        EXPECT_FLOAT_EQ(points.front().x, 26.0f);
        EXPECT_FLOAT_EQ(points.back().x, 164.0f);
    }
}

TEST_F(RampEditor, AKeyIsHitWithinEightPixels)
{
    SetKeys({{0.5f, 0.5f}});
    const glm::vec2 key = At(0.5f, 0.5f);
    EXPECT_TRUE(Click(key + glm::vec2(7.0f, 0.0f)).mStartDrag);
    EXPECT_FALSE(Click(key + glm::vec2(8.0f, 0.0f)).mStartDrag);
    EXPECT_TRUE(Click(key + glm::vec2(0.0f, -7.0f)).mStartDrag);
    EXPECT_TRUE(mValues.mWrites.empty()); // single clicks write nothing
    EXPECT_EQ(Click({10.0f, 10.0f}).mHandled, false); // outside the editor
}

TEST_F(RampEditor, DoubleClickOnEmptySpaceAddsAKeyAndOnAKeyRemovesIt)
{
    SetKeys({{0.0f, 1.0f}, {1.0f, 0.0f}});
    const auto added = Click(At(0.5f, 0.25f), 2);
    EXPECT_TRUE(added.mHandled && added.mChanged && !added.mStartDrag);
    EXPECT_EQ(GetRamp().GetKeys(), (std::map<float, float>{{0.0f, 1.0f}, {0.5f, 0.25f}, {1.0f, 0.0f}}));

    Click(At(0.5f, 0.25f) + glm::vec2(3.0f, 3.0f), 2);
    EXPECT_EQ(GetRamp().GetKeys(), (std::map<float, float>{{0.0f, 1.0f}, {1.0f, 0.0f}}));

    // The left margin lies inside the editor but left of the plot: a slightly negative position.
    Click({22.0f, At(0.0f, 0.5f).y}, 2);
    EXPECT_LT(GetRamp().GetKeys().begin()->first, 0.0f);
}

// A ramp without keys is flat at 1.0: its curve runs along the top of the plot, with no handle.
TEST_F(RampEditor, TheLastKeyIsRemovedLikeAnyOther)
{
    SetKeys({{0.5f, 0.5f}});
    const auto result = Click(At(0.5f, 0.5f), 2);
    EXPECT_TRUE(result.mHandled);
    EXPECT_TRUE(result.mChanged);
    EXPECT_TRUE(GetRamp().GetKeys().empty());
    EXPECT_EQ(GetRamp().GetValueAt(0.3f), 1.0f);

    RecordingGraphics graphics;
    ASSERT_TRUE(mEditor.Draw(mGetter, mControl, graphics));
    EXPECT_EQ(graphics.mOperations,
              (std::vector<std::string>{"fill rect 20 30 150 140 alpha 0.7", "rect 25 35 140 130 width 1"}));
    ASSERT_EQ(graphics.mStrips.size(), 1u);
    ASSERT_EQ(graphics.mStrips[0].points.size(), 2u);
    for (const auto& point : graphics.mStrips[0].points)
        EXPECT_FLOAT_EQ(point.y, 36.0f);

    // A double click on the empty plot adds a key again.
    EXPECT_TRUE(Click(At(0.25f, 0.75f), 2).mChanged);
    EXPECT_EQ(GetRamp().GetKeys().size(), 1u);
}

TEST_F(RampEditor, DragMovesTheKeyAndLimitsItToThePlot)
{
    SetKeys({{0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.0f}});
    // Grabbed 2 pixels off its centre: the key keeps that offset.
    ASSERT_TRUE(Click(At(0.5f, 0.5f) + glm::vec2(2.0f, 0.0f)).mStartDrag);
    EXPECT_TRUE(Drag(At(0.25f, 0.75f) + glm::vec2(2.0f, 0.0f)).mChanged);
    EXPECT_EQ(GetRamp().GetKeys(), (std::map<float, float>{{0.0f, 1.0f}, {0.25f, 0.75f}, {1.0f, 0.0f}}));

    struct Case {
        glm::vec2 mouse;
        float position;
        float value;
    };
    // Past the plot's edges the key stops at them; onto a neighbour's position it stays 0.001 away,
    // towards the middle of the range.
    for (const Case c : {Case{{500.0f, -300.0f}, 0.999f, 1.0f}, Case{{-500.0f, 900.0f}, 0.001f, 0.0f},
                         Case{At(0.3f, 0.6f), 0.3f, 0.6f}}) {
        Drag(c.mouse + glm::vec2(2.0f, 0.0f));
        const Ramp ramp = GetRamp();
        const auto& keys = ramp.GetKeys();
        ASSERT_EQ(keys.size(), 3u);
        const auto middle = std::next(keys.begin());
        EXPECT_NEAR(middle->first, c.position, 1e-5f);
        EXPECT_NEAR(middle->second, c.value, 1e-5f);
    }
}

// A key dropped onto keys crowded up to an end of the range walks the other way from the drop; onto
// keys crowding every place both ways it stays where it was, and nothing is written. The dragged key
// is one a double click added in the left margin, which a click grabs before the crowd.
TEST_F(RampEditor, ADropStaysWithinTheRangeOrLeavesTheKeyWhereItWas)
{
    const std::map<float, float> upToOne = Crowded(0.3f, 0.001f, 0.5f, {{-0.01f, 0.5f}});
    const struct {
        const char* what;
        std::map<float, float> keys;
        std::optional<float> place;
    } cases[] = {
        {"crowded up to 1", upToOne, 0.3f - 0.001f},
        {"crowded both ways", Crowded(0.3f, -0.001f, 0.5f, upToOne), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetKeys(c.keys);
        mValues.mWrites.clear();
        ASSERT_TRUE(Click(At(-0.01f, 0.5f)).mStartDrag);
        const auto dropped = Drag(At(0.3f, 0.5f));
        EXPECT_TRUE(dropped.mHandled);
        EXPECT_EQ(dropped.mChanged, c.place.has_value());
        const Ramp ramp = GetRamp();
        EXPECT_EQ(ramp.GetKeys().contains(-0.01f), !c.place);
        if (c.place)
            EXPECT_TRUE(ramp.GetKeys().contains(*c.place));
        else
            EXPECT_TRUE(mValues.mWrites.empty());
    }
}

TEST_F(RampEditor, DragWithoutAGrabbedKeyOrAfterTheKeyWentAwayWritesNothing)
{
    SetKeys({{0.0f, 1.0f}, {1.0f, 0.0f}});
    EXPECT_TRUE(Drag(At(0.5f, 0.5f)).mHandled);
    ASSERT_TRUE(Click(At(1.0f, 0.0f)).mStartDrag);
    SetKeys({{0.0f, 1.0f}}); // the value changed elsewhere between events
    const auto result = Drag(At(0.5f, 0.5f));
    EXPECT_TRUE(result.mHandled);
    EXPECT_FALSE(result.mChanged);
    EXPECT_TRUE(mValues.mWrites.empty());
}

TEST_F(RampEditor, CommandClickSwitchesTheInterpolationByRampType)
{
    struct Case {
        int32_t type;
        int32_t from;
        int32_t to;
    };
    for (const Case c : {Case{0, 0, 3}, Case{0, 3, 1}, Case{0, 1, 2}, Case{0, 2, 0}, Case{1, 0, 1}, Case{1, 1, 2},
                         Case{1, 2, 1}, Case{1, 3, 1}, Case{2, 1, 1}, Case{0, 7, 7}})
        EXPECT_EQ(RampInteract::NextInterpolation(c.type, c.from), c.to) << c.type << " " << c.from;

    SetKeys({{0.0f, 1.0f}, {1.0f, 0.0f}}, Ramp::kCosine);
    const auto result = Click(At(0.5f, 0.5f), 1, InteractBase::Command);
    EXPECT_TRUE(result.mHandled && result.mChanged);
    EXPECT_EQ(GetRamp().GetInterpolation(), Ramp::kBezier);
}

TEST_F(RampEditor, HoverFollowsTheMouseAndIsForgottenWhenItLeaves)
{
    SetKeys({{0.5f, 0.5f}});
    const auto over = mEditor.MouseMove(mGetter, mSetter, Mouse(mControl, At(0.5f, 0.5f).x, At(0.5f, 0.5f).y));
    EXPECT_TRUE(over.mHandled && over.mChanged);
    RecordingGraphics graphics;
    mEditor.Draw(mGetter, mControl, graphics);
    EXPECT_EQ(graphics.mOperations[1], "rect 90 95 10 10 width 2");
    const auto again = mEditor.MouseMove(mGetter, mSetter, Mouse(mControl, At(0.5f, 0.5f).x + 1, At(0.5f, 0.5f).y));
    EXPECT_FALSE(again.mChanged);
    const auto outside = mEditor.MouseMove(mGetter, mSetter, Mouse(mControl, 0.0f, 0.0f));
    EXPECT_FALSE(outside.mHandled);
    EXPECT_TRUE(outside.mChanged);
    EXPECT_FALSE(mEditor.MouseLeave(mGetter, mSetter, Mouse(mControl, 0.0f, 0.0f)).mChanged);
}

TEST_F(RampEditor, AControlTooSmallForAPlotTakesNoInput)
{
    SetKeys({{0.0f, 1.0f}});
    const auto tiny = Control(0.0f, 0.0f, 12.0f, 40.0f);
    EXPECT_FALSE(mEditor.MouseClick(mGetter, mSetter, Mouse(tiny, 6.0f, 20.0f), 2).mHandled);
    EXPECT_TRUE(mValues.mWrites.empty());
}

TEST_F(RampEditor, VisibilityFollowsTheShowCheckboxOutsideTheWindow)
{
    RampInteract shown(kRampIndex, kShowIndex);
    EXPECT_FALSE(shown.IsVisible(Context::ControlArea, mGetter));
    EXPECT_TRUE(shown.IsVisible(Context::Window, mGetter));
    mValues.mBools[kShowId] = true;
    EXPECT_TRUE(shown.IsVisible(Context::ControlArea, mGetter));
    EXPECT_EQ(shown.GetMasterDescriptionIndexes(), std::vector<int32_t>{kRampIndex});
}

} // namespace
} // namespace qe::test
