// Interact managers: creation, drawing order, the walk of mouse events and the stacked frames of
// the overlay components.
#include "plugin-base/Parameters/Custom/EditorFixture.h"

#include "PluginBase/Parameters/Custom/InteractsManager.h"

#include <gtest/gtest.h>

namespace qe::test {
namespace {

using MouseResult = InteractBase::MouseResult;

// Answers every mouse event with a fixed result and logs what reached it.
class StubInteract final : public InteractBase {
public:
    // The log is held by reference and must outlive the stub. The answer lists handled, changed
    // and start drag in that order, and the default sets none of them.
    StubInteract(std::string name, std::vector<std::string>& log, MouseResult answer = {}, bool visible = true)
        : mName(std::move(name)), mLog(log), mAnswer(answer), mVisible(visible)
    {
    }

    bool IsVisible(ContextType, const ParameterCurrentValueGetter&) const override { return mVisible; }
    bool Draw(const ParameterCurrentValueGetter&, const CommonInfo& info, const ui::Graphics&) override
    {
        // The frame is logged as x, y, width and height, so a test can check both the drawing
        // order and the area each interact was given.
        mLog.push_back(fmt::format("{} draw {} {} {} {}", mName, info.mFrame.x, info.mFrame.y, info.mFrame.z,
                                   info.mFrame.w));
        return true;
    }
    MouseResult MouseClick(const ParameterCurrentValueGetter&, const ParameterValueSetter&, const InputInfo&,
                           int32_t) override
    {
        return Answer("click");
    }
    MouseResult MouseMove(const ParameterCurrentValueGetter&, const ParameterValueSetter&, const InputInfo&) override
    {
        return Answer("move");
    }
    MouseResult MouseLeave(const ParameterCurrentValueGetter&, const ParameterValueSetter&, const InputInfo&) override
    {
        return Answer("leave");
    }
    MouseResult MouseDrag(const ParameterCurrentValueGetter&, const ParameterValueSetter&, const InputInfo&) override
    {
        return Answer("drag");
    }
    // The length of the name serves as the index, so a test can predict the list: "first" gives 5
    // and "second" gives 6.
    std::vector<int32_t> GetMasterDescriptionIndexes() const override { return {static_cast<int32_t>(mName.size())}; }

private:
    MouseResult Answer(const char* event)
    {
        mLog.push_back(mName + " " + event);
        return mAnswer;
    }

    std::string mName;
    std::vector<std::string>& mLog;
    MouseResult mAnswer;
    bool mVisible;
};

// Collects stub factories on the fixture's mManager. A test calls AddStub first and then builds an
// InteractsManager, whose CreateInteracts makes the stubs. All of them write to the one mLog, so
// its order is the order of the calls across interacts.
class Managers : public ::testing::Test, public EditorFixture {
protected:
    void AddStub(std::string name, MouseResult answer = {}, bool visible = true)
    {
        // The name, answer and visibility are captured by value because the factory can run after
        // AddStub has returned. Only the log is reached through the fixture, which outlives the
        // managers made inside a test.
        mManager->AddInteractFactory([this, name, answer, visible]() -> UniquePtr<InteractBase> {
            return MakeUnique<StubInteract>(name, mLog, answer, visible);
        });
    }
    InteractBase::InputInfo Input() const { return Mouse(Control(0, 0, 10, 10), 1.0f, 1.0f); }

    std::vector<std::string> mLog;
    RecordingGraphics mGraphics;
};

TEST_F(Managers, AManagerWithoutInteractsDrawsNothingAndHandlesNothing)
{
    InteractsManager manager(*mManager);
    manager.CreateInteracts(InteractsManager::Mode::OverlaysAndEditors); // the editors ask not to be made
    EXPECT_FALSE(manager.Draw(mGetter, Control(0, 0, 10, 10), mGraphics));
    EXPECT_FALSE(manager.MouseClick(mGetter, mSetter, Input(), 1).mHandled);
    EXPECT_FALSE(manager.MouseMove(mGetter, mSetter, Input()).mHandled);
    EXPECT_FALSE(manager.MouseDrag(mGetter, mSetter, Input()).mHandled);
}

TEST_F(Managers, TheLastInteractHearsClicksFirstAndAHandledClickStopsTheWalk)
{
    AddStub("first", {true, false, false});
    // This stub would handle every event if asked, so its absence from the log shows that hidden
    // interacts are skipped for both drawing and clicks.
    AddStub("hidden", {true, true, true}, false);
    AddStub("second", {true, true, true});
    InteractsManager manager(*mManager);
    manager.CreateInteracts(InteractsManager::Mode::OverlaysOnly);

    EXPECT_TRUE(manager.Draw(mGetter, Control(0, 0, 10, 10), mGraphics));
    // Clicks walk from the last interact back to the first, the reverse of drawing, so what is
    // drawn on top answers first. The second stub handles the click, and the first never hears it.
    const MouseResult click = manager.MouseClick(mGetter, mSetter, Input(), 1);
    EXPECT_TRUE(click.mHandled && click.mChanged && click.mStartDrag);
    EXPECT_TRUE(manager.MouseDrag(mGetter, mSetter, Input()).mHandled);
    EXPECT_EQ(mLog, (std::vector<std::string>{"first draw 0 0 10 10", "second draw 0 0 10 10", "second click",
                                              "second drag"}));
    // Visibility plays no part here: the hidden stub still adds its 6, between the 5 of "first"
    // and the 6 of "second".
    EXPECT_EQ(manager.GetMasterDescriptionIndexes(), (std::vector<int32_t>{5, 6, 6}));
}

TEST_F(Managers, ChangedAndStartDragCollectOverTheInteractsAskedUntilOneHandles)
{
    AddStub("first", {true, false, false});
    AddStub("second", {false, true, true});
    InteractsManager manager(*mManager);
    manager.CreateInteracts(InteractsManager::Mode::OverlaysOnly);
    // The second stub is asked first and reports a change and a drag but does not handle the
    // click, so the walk goes on to the first, which does. The result joins both answers: handled
    // from one, changed and start drag from the other.
    const MouseResult click = manager.MouseClick(mGetter, mSetter, Input(), 2);
    EXPECT_TRUE(click.mHandled && click.mChanged && click.mStartDrag);
    const MouseResult move = manager.MouseMove(mGetter, mSetter, Input());
    // The second stub asks for a drag on a move as well, but the manager does not pass that on:
    // only a click can start one.
    EXPECT_FALSE(move.mStartDrag);
    // The move in between does not cancel the drag the click asked for.
    manager.MouseDrag(mGetter, mSetter, Input());
    EXPECT_EQ(mLog.back(), "second drag"); // the one that asked for the drag, though it did not handle
}

TEST_F(Managers, ADragWithoutARequestIsNotHandled)
{
    AddStub("only", {true, false, false});
    InteractsManager manager(*mManager);
    manager.CreateInteracts(InteractsManager::Mode::OverlaysOnly);
    manager.MouseClick(mGetter, mSetter, Input(), 1);
    // The stub would answer a drag as handled. The false result shows that the manager did not
    // forward it, because the click had not asked for a drag.
    EXPECT_FALSE(manager.MouseDrag(mGetter, mSetter, Input()).mHandled);
}

TEST_F(Managers, OverlayComponentsStackTheVisibleEditorsAtTheWidestWidth)
{
    // The ramp editor follows the show checkbox; the gradient editor too, so show both first.
    mValues.mBools[kShowId] = true;
    OverlayComponentsManager manager(*mManager);
    const auto shown = manager.GetCommonInfos(mGetter, Control(5, 5, 1, 1));
    ASSERT_EQ(shown.size(), 2u);
    // The frame passed in, at (5, 5) and 1 x 1, does not show up in the result. The stack starts
    // at the origin, each editor begins where the one above ends (0 + 140 = 140), and both take
    // the widest width, 300.
    EXPECT_EQ(shown[0].mFrame, glm::vec4(0, 0, 300, 140));
    EXPECT_EQ(shown[1].mFrame, glm::vec4(0, 140, 300, 50));
    EXPECT_EQ(shown[1].mContextType, InteractBase::ContextType::ControlArea);

    mValues.mBools[kShowId] = false;
    const auto hidden = manager.GetInputInfos(mGetter, Input());
    // Hidden editors keep their entry and the full width but get height 0, so indexes stay stable
    // and the next editor does not move down.
    EXPECT_EQ(hidden[0].mFrame, glm::vec4(0, 0, 300, 0));
    EXPECT_EQ(hidden[1].mFrame, glm::vec4(0, 0, 300, 0));
    // Only the frame is replaced for each editor. The mouse position passes through unchanged and
    // is not made relative to the editor's frame.
    EXPECT_EQ(hidden[1].mPosition, glm::vec2(1.0f, 1.0f));
}

} // namespace
} // namespace qe::test
