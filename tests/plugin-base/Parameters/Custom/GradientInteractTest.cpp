// The gradient editor, through its interact operations over values in memory.
#include "plugin-base/Parameters/Custom/CrowdedKeys.h"
#include "plugin-base/Parameters/Custom/EditorFixture.h"

#include "PluginBase/Parameters/Custom/GradientInteract.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace qe::test {
namespace {

const glm::vec3 kRed{1.0f, 0.0f, 0.0f};
const glm::vec3 kBlue{0.0f, 0.0f, 1.0f};

class GradientEditor : public ::testing::Test, public EditorFixture {
protected:
    // A 150 x 50 control at (20, 30): the bar is (26, 30, 138, 33), the markers start at y 63.5.
    const InteractBase::CommonInfo mControl = Control(20.0f, 30.0f, 150.0f, 50.0f);
    GradientInteract mEditor{kGradientIndex, kColorIndex, -1, true};

    void SetKeys(std::map<float, Gradient::Key> keys)
    {
        Gradient gradient;
        gradient.GetKeys() = std::move(keys);
        SetGradient(gradient);
    }
    static float X(float position) { return 26.0f + position * 138.0f; }
    InteractBase::MouseResult Click(GradientInteract& editor, float x, float y, int32_t clicks = 1, int32_t modifiers = 0)
    {
        return editor.MouseClick(mGetter, mSetter, Mouse(mControl, x, y, modifiers), clicks);
    }
    InteractBase::MouseResult Drag(GradientInteract& editor, float x, float y)
    {
        return editor.MouseDrag(mGetter, mSetter, Mouse(mControl, x, y));
    }
};

TEST_F(GradientEditor, DrawsTheBarAndAMarkerPerKey)
{
    SetKeys({{0.0f, {Gradient::kLinear, kRed}}, {0.5f, {Gradient::kSmooth, kRed}}, {1.0f, {Gradient::kHold, kBlue}}});
    RecordingGraphics graphics;
    ASSERT_TRUE(mEditor.Draw(mGetter, mControl, graphics));
    EXPECT_EQ(graphics.mOperations,
              (std::vector<std::string>{"fill rect 20 30 150 50 alpha 0.7", "gradient 26 30 138 33",
                                        "outline width 1", "outline width 1", "outline width 1"}));
    ASSERT_EQ(graphics.mGradient.size(), 138u);
    EXPECT_FLOAT_EQ(graphics.mGradient.front().r, 1.0f);
    EXPECT_FLOAT_EQ(graphics.mGradient.back().b, 1.0f);

    ASSERT_EQ(graphics.mPolygons.size(), 3u);
    // The first key: a pointed right half (linear) and a square left half.
    const std::vector<ui::Point>& first = graphics.mPolygons[0].points;
    ASSERT_EQ(first.size(), 5u);
    EXPECT_FLOAT_EQ(first[0].x, 26.5f);
    EXPECT_FLOAT_EQ(first[0].y, 63.5f);
    EXPECT_FLOAT_EQ(first[1].x, 31.5f);
    EXPECT_FLOAT_EQ(first[1].y, 71.0f);
    EXPECT_FLOAT_EQ(first[3].x, 21.5f);
    EXPECT_FLOAT_EQ(first[4].y, 63.5f);
    // The key at 0.5 is centred at 95.5; smooth on the right, pointed (linear arrival) on the left.
    const std::vector<ui::Point>& middle = graphics.mPolygons[1].points;
    EXPECT_FLOAT_EQ(middle[0].x, 95.5f);
    EXPECT_EQ(middle.size(), 1u + 4u + 1u);
    EXPECT_EQ(graphics.mPolygons[2].points.size(), 1u + 3u + 4u);
    EXPECT_FLOAT_EQ(graphics.mPolygons[2].color.b, 1.0f);
}

TEST_F(GradientEditor, DoubleClickOnTheBarAddsTheColourAndTypeFoundThereAndGrabsIt)
{
    struct Case {
        int32_t firstType;
        glm::vec3 color;
        int32_t type;
    };
    // Halfway between red and blue: purple of the initial type; after a hold key: its colour and type.
    for (const Case c : {Case{Gradient::kLinear, {0.5f, 0.0f, 0.5f}, Gradient::kSmooth},
                         Case{Gradient::kHold, kRed, Gradient::kHold}}) {
        SetKeys({{0.0f, {c.firstType, kRed}}, {1.0f, {Gradient::kLinear, kBlue}}});
        GradientInteract editor(kGradientIndex, kColorIndex, -1, true);
        const auto result = Click(editor, X(0.5f), 40.0f, 2);
        EXPECT_TRUE(result.mHandled && result.mChanged && result.mStartDrag);
        const Gradient gradient = GetGradient();
        const auto& keys = gradient.GetKeys();
        ASSERT_EQ(keys.size(), 3u);
        const Gradient::Key& added = keys.at(0.5f);
        EXPECT_EQ(added.mType, c.type);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(added.mColor[channel], c.color[channel], 1e-6f);
    }
}

TEST_F(GradientEditor, AKeyDraggedBelowTheEditorLeavesAndComesBackAsItWas)
{
    SetKeys({{0.0f, {Gradient::kHold, kRed}}, {0.5f, {Gradient::kLinear, kBlue}}, {1.0f, {Gradient::kSmooth, kRed}}});
    const auto grab = Click(mEditor, X(0.5f) + 3.0f, 70.0f);
    EXPECT_TRUE(grab.mStartDrag);
    EXPECT_TRUE(mValues.mWrites.empty()); // a single click writes nothing
    // Straight down, out of the editor.
    EXPECT_TRUE(Drag(mEditor, X(0.5f) + 3.0f, 120.0f).mChanged);
    EXPECT_EQ(GetGradient().GetKeys().size(), 2u);
    // Back in at 0.25.
    EXPECT_TRUE(Drag(mEditor, X(0.25f) + 3.0f, 60.0f).mChanged);
    const Gradient gradient = GetGradient();
    const auto& keys = gradient.GetKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.at(0.25f).mType, Gradient::kLinear);
    EXPECT_EQ(keys.at(0.25f).mColor, kBlue);
    // Along the bar past its end, onto the last key: it stays 0.001 inside.
    Drag(mEditor, 900.0f, 60.0f);
    EXPECT_TRUE(GetGradient().GetKeys().contains(0.999f));
}

// A key dropped onto keys crowded up to an end of the bar walks the other way from the drop; onto
// keys crowding every place both ways it stays where it was, and nothing is written. The dragged key
// lies before the crowd, where a click grabs it first.
TEST_F(GradientEditor, ADropStaysWithinTheBarOrLeavesTheKeyWhereItWas)
{
    const Gradient::Key red{Gradient::kLinear, kRed};
    const std::map<float, Gradient::Key> upToOne = Crowded(0.3f, 0.001f, red, {{-0.01f, {Gradient::kHold, kBlue}}});
    const struct {
        const char* what;
        std::map<float, Gradient::Key> keys;
        std::optional<float> place;
    } cases[] = {
        {"crowded up to 1", upToOne, 0.3f - 0.001f},
        {"crowded both ways", Crowded(0.3f, -0.001f, red, upToOne), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetKeys(c.keys);
        mValues.mWrites.clear();
        ASSERT_TRUE(Click(mEditor, X(-0.01f), 70.0f).mStartDrag);
        const auto dropped = Drag(mEditor, X(0.3f), 60.0f);
        EXPECT_TRUE(dropped.mHandled);
        EXPECT_EQ(dropped.mChanged, c.place.has_value());
        const Gradient gradient = GetGradient();
        EXPECT_EQ(gradient.GetKeys().contains(-0.01f), !c.place);
        if (c.place)
            EXPECT_EQ(gradient.GetKeys().at(*c.place).mColor, kBlue);
        else
            EXPECT_TRUE(mValues.mWrites.empty());
    }
}

// A gradient without keys is black everywhere; the key dragged out comes back when the drag
// returns to the bar.
TEST_F(GradientEditor, TheLastKeyLeavesWhenDraggedOutAndComesBack)
{
    SetKeys({{0.5f, {Gradient::kLinear, kBlue}}});
    ASSERT_TRUE(Click(mEditor, X(0.5f), 70.0f).mStartDrag);
    const auto out = Drag(mEditor, X(0.5f), 200.0f);
    EXPECT_TRUE(out.mHandled);
    EXPECT_TRUE(out.mChanged);
    EXPECT_TRUE(GetGradient().GetKeys().empty());

    RecordingGraphics graphics;
    ASSERT_TRUE(mEditor.Draw(mGetter, mControl, graphics));
    ASSERT_EQ(graphics.mGradient.size(), 138u);
    for (const auto& color : graphics.mGradient)
        EXPECT_EQ(glm::vec3(color.r, color.g, color.b), glm::vec3(0.0f));
    EXPECT_TRUE(graphics.mPolygons.empty()) << "no marker";

    EXPECT_TRUE(Drag(mEditor, X(0.75f), 60.0f).mChanged);
    const Gradient back = GetGradient();
    ASSERT_EQ(back.GetKeys().size(), 1u);
    EXPECT_EQ(back.GetKeys().at(0.75f).mColor, kBlue);
}

TEST_F(GradientEditor, CommandClickCyclesTheKeyTypeAndIgnoresEmptySpace)
{
    for (const auto& [from, to] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 0}, std::pair{5, 5}})
        EXPECT_EQ(GradientInteract::NextKeyType(from), to);

    SetKeys({{0.0f, {Gradient::kLinear, kRed}}, {1.0f, {Gradient::kHold, kBlue}}});
    const auto onKey = Click(mEditor, X(1.0f), 70.0f, 1, InteractBase::Command);
    EXPECT_TRUE(onKey.mChanged);
    EXPECT_EQ(GetGradient().GetKeys().at(1.0f).mType, Gradient::kLinear);
    mValues.mWrites.clear();
    const auto onSpace = Click(mEditor, X(0.5f), 70.0f, 1, InteractBase::Command);
    EXPECT_TRUE(onSpace.mHandled);
    EXPECT_FALSE(onSpace.mChanged);
    EXPECT_TRUE(mValues.mWrites.empty());
}

TEST_F(GradientEditor, WithoutAColourPickerTheActiveKeyDrivesTheColorParameter)
{
    GradientInteract editor(kGradientIndex, kColorIndex, kShowIndex, false);
    SetKeys({{0.0f, {Gradient::kLinear, kRed}}, {1.0f, {Gradient::kLinear, kBlue}}});
    EXPECT_TRUE(Click(editor, X(1.0f), 70.0f).mChanged);
    EXPECT_EQ(Gradient::GetActivePointIndex(GetGradient()), 1);
    EXPECT_EQ(mValues.mVec3s.at(kColorId), kBlue);

    RecordingGraphics graphics;
    editor.Draw(mGetter, mControl, graphics);
    EXPECT_EQ(graphics.mOperations.back(), "outline width 2");

    mValues.mVec3s[kColorId] = glm::vec3(0.0f, 1.0f, 0.0f);
    GradientInteract::OnColorChanged(mGetter, mSetter, kGradientIndex, kColorIndex);
    EXPECT_EQ(GetGradient().GetKeys().at(1.0f).mColor, glm::vec3(0.0f, 1.0f, 0.0f));

    FakeProperties properties(*mManager);
    GradientInteract::OnUpdateColorUI(mGetter, properties, kGradientIndex, kColorIndex, kShowIndex);
    EXPECT_TRUE(properties.mHidden.at(kColorId)); // the editor's checkbox is off
    mValues.mBools[kShowId] = true;
    GradientInteract::OnUpdateColorUI(mGetter, properties, kGradientIndex, kColorIndex, kShowIndex);
    EXPECT_FALSE(properties.mHidden.at(kColorId));
    EXPECT_FALSE(properties.mDisabled.at(kColorId));

    // Empty space clears the active key; the Color parameter is then disabled.
    EXPECT_TRUE(Click(editor, X(0.5f), 70.0f).mChanged);
    EXPECT_EQ(Gradient::GetActivePointIndex(GetGradient()), -1);
    GradientInteract::OnUpdateColorUI(mGetter, properties, kGradientIndex, kColorIndex, kShowIndex);
    EXPECT_TRUE(properties.mDisabled.at(kColorId));
}

TEST_F(GradientEditor, OnlyTheControlAreaIsEdited)
{
    SetKeys({{0.0f, {Gradient::kLinear, kRed}}});
    InteractBase::CommonInfo window = mControl;
    window.mContextType = InteractBase::ContextType::Window;
    RecordingGraphics graphics;
    EXPECT_FALSE(mEditor.Draw(mGetter, window, graphics));
    EXPECT_FALSE(mEditor.MouseClick(mGetter, mSetter, Mouse(window, X(0.0f), 70.0f), 2).mHandled);
    EXPECT_FALSE(mEditor.MouseDrag(mGetter, mSetter, Mouse(window, X(0.0f), 70.0f)).mHandled);
    EXPECT_TRUE(mValues.mWrites.empty());
    EXPECT_EQ(mEditor.GetMasterDescriptionIndexes(), (std::vector<int32_t>{kColorIndex, -1}));
}

} // namespace
} // namespace qe::test
