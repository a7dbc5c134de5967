// The effect's custom controls driven by the host's custom-UI events: the effect-control panel
// with the Ramp and Gradient editors, the composition window, and what the host draws of them.
// The golden images are made again with BRIMLOW_UPDATE_GOLDEN=1 (see docs/host.md).

#include "support/Flavour.h"
#include "support/TempFolder.h"

#include "BrimlowHost/ui/CustomUI.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/project/HexBytes.h"
#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/project/ProjectFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace brimlow::host;
using Kind = MouseEvent::Kind;

constexpr PF_ParamIndex kGradient = 41; // "1 Color Gradient": a 150 x 50 control
constexpr PF_ParamIndex kRamp = 42;     // "1 Color Ramp": a 150 x 140 control

// Every control of a panel that shows one control starts at (4, 18), below its title row.
constexpr int kLeft = 4;
constexpr int kTop = 18;

class CustomUITest : public ::testing::Test {
protected:
    CustomUITest()
    {
        EXPECT_EQ(mRunner.GlobalSetup().error, PF_Err_NONE);
        EXPECT_EQ(mRunner.ParamsSetup().error, PF_Err_NONE);
        Comp& comp = mHost.GetProject().AddComp("Main", 640, 360, 10.0, 30);
        Layer& layer = mHost.GetProject().AddSolidLayer(comp, "Brimlow");
        layer.SetTimes(0.0, 10.0, 0.0);
        mInstance = &mRunner.AddInstance(layer);
    }

    std::unique_ptr<EffectControlsPanel> Panel(PF_ParamIndex control)
    {
        auto panel = std::make_unique<EffectControlsPanel>(mRunner, *mInstance);
        panel->ShowOnly({control});
        return panel;
    }

    // The ramp's plot: 138 x 128 pixels from (kLeft + 6, kTop + 6); value 1 at the top.
    static MouseEvent RampAt(Kind kind, float position, float value, int clicks = 1, PF_Modifiers modifiers = 0)
    {
        return {kind, static_cast<int>(kLeft + 6 + position * 138.0f), static_cast<int>(kTop + 6 + (1.0f - value) * 128.0f),
                clicks, modifiers};
    }
    // The gradient's bar spans 138 pixels from kLeft + 6; its markers lie 33 to 48 pixels down.
    static MouseEvent GradientAt(Kind kind, float position, int y = kTop + 40, int clicks = 1, PF_Modifiers modifiers = 0)
    {
        return {kind, static_cast<int>(kLeft + 6 + position * 138.0f), y, clicks, modifiers};
    }

    // The one change an event made, as the host prints it; empty when it changed nothing.
    static std::string Changed(const std::vector<ParameterChange>& changes, PF_ParamIndex index)
    {
        if (changes.empty())
            return {};
        EXPECT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].index, index);
        return changes[0].value;
    }

    // Compares a drawn canvas with its golden image, or writes the image when asked to.
    static void CheckGolden(const Canvas& canvas, const std::string& name)
    {
        const std::filesystem::path golden = std::filesystem::path(BRIMLOW_SOURCE_DIR) / "tests/host/ui/golden" / name;
        if (std::getenv("BRIMLOW_UPDATE_GOLDEN") != nullptr) {
            canvas.WritePng(golden);
            return;
        }
        EXPECT_LE(canvas.CompareWithPng(golden), 8) << "differs from " << golden;
    }

    Host mHost;
    EffectModule mModule{brimlow::test::EffectLibrary()};
    EffectRunner mRunner{mHost, mModule};
    EffectInstance* mInstance = nullptr;
};

TEST_F(CustomUITest, RampKeysAreAddedMovedAndRemoved)
{
    auto panel = Panel(kRamp);
    EXPECT_EQ(Changed(panel->Mouse(RampAt(Kind::Click, 0.5f, 0.5f, 2)), kRamp),
              R"({"interpolation":0,"keys":[[0.0,1.0],[0.5,0.5],[1.0,0.0]],"type":0})");

    // A click on the key grabs it; the drags go to the ramp, between its neighbours (the mouse
    // lands on whole pixels: 34 of 138).
    EXPECT_TRUE(Changed(panel->Mouse(RampAt(Kind::Click, 0.5f, 0.5f)), kRamp).empty());
    EXPECT_EQ(Changed(panel->Mouse(RampAt(Kind::Drag, 0.25f, 0.75f)), kRamp),
              R"({"interpolation":0,"keys":[[0.0,1.0],[0.24637681245803833,0.75],[1.0,0.0]],"type":0})");
    EXPECT_TRUE(panel->Mouse(RampAt(Kind::Release, 0.25f, 0.75f)).empty()); // written again unchanged

    for (const float position : {34.0f / 138.0f, 0.0f})
        EXPECT_FALSE(Changed(panel->Mouse(RampAt(Kind::Click, position, position == 0.0f ? 1.0f : 0.75f, 2)), kRamp)
                         .empty());
    EXPECT_EQ(panel->PrintValue(kRamp), R"({"interpolation":0,"keys":[[1.0,0.0]],"type":0})");

    // Undo steps back through the removals.
    EXPECT_EQ(Changed(panel->Undo(), kRamp), R"({"interpolation":0,"keys":[[0.0,1.0],[1.0,0.0]],"type":0})");
}

// The last key of a Ramp and of a Gradient can go: the Ramp is then flat at 1.0 and the Gradient
// black, both drawn so and stored without keys.
TEST_F(CustomUITest, EditorsWithoutKeysDrawTheirEmptyValuesAndStoreThem)
{
    const auto valueAt = [&](PF_ParamIndex index) {
        return ParameterToJson(mRunner, *mInstance, static_cast<size_t>(index), true).at("flat").get<std::string>();
    };
    {
        auto panel = Panel(kRamp);
        const std::array<uint8_t, 4> topWithDiagonal = panel->Draw()->GetPixel(kLeft + 6 + 69, kTop + 6);
        for (const float position : {0.0f, 1.0f})
            panel->Mouse(RampAt(Kind::Click, position, 1.0f - position, 2));
        EXPECT_EQ(panel->PrintValue(kRamp), R"({"interpolation":0,"keys":[],"type":0})");
        const auto canvas = panel->Draw();
        EXPECT_NE(canvas->GetPixel(kLeft + 6 + 69, kTop + 6), topWithDiagonal) << "the curve runs along the top";
        EXPECT_EQ(canvas->GetPixel(kLeft + 6 + 69, kTop + 6 + 64), canvas->GetPixel(kLeft + 6 + 30, kTop + 6 + 100))
            << "nothing is drawn inside the plot";
        EXPECT_EQ(valueAt(kRamp), "000000000000000000000000") << "type 0, interpolation 0, no keys";
    }
    {
        auto panel = Panel(kGradient);
        for (const float position : {0.0f, 1.0f}) {
            panel->Mouse(GradientAt(Kind::Click, position));
            panel->Mouse(GradientAt(Kind::Drag, position, 200));
        }
        const std::string empty = R"({"keys":[]})";
        EXPECT_EQ(panel->PrintValue(kGradient), empty);
        const auto canvas = panel->Draw();
        EXPECT_EQ(canvas->GetPixel(kLeft + 6 + 69, kTop + 10), (std::array<uint8_t, 4>{0, 0, 0, 255}));
        EXPECT_EQ(valueAt(kGradient), ToHex(std::vector<char>(empty.begin(), empty.end()))) << "the text form";
    }
}

TEST_F(CustomUITest, RampInterpolationSwitchesWithACommandClick)
{
    auto panel = Panel(kRamp);
    EXPECT_EQ(Changed(panel->Mouse(RampAt(Kind::Click, 0.5f, 0.9f, 1, PF_Mod_CMD_CTRL_KEY)), kRamp),
              R"({"interpolation":3,"keys":[[0.0,1.0],[1.0,0.0]],"type":0})");
    // Shift and option alone change nothing.
    EXPECT_TRUE(panel->Mouse(RampAt(Kind::Click, 0.5f, 0.9f, 1, PF_Mod_SHIFT_KEY | PF_Mod_OPT_ALT_KEY)).empty());
}

// The history keeps the last steps only, however many events changed a value: undo goes back as far
// as they reach, then changes nothing.
TEST_F(CustomUITest, UndoReachesBackThroughTheLastStepsKept)
{
    auto panel = Panel(kRamp);
    // A command-click switches the interpolation: 0, 3, 1, 2, then 0 again.
    const auto switchInterpolation = [&] {
        return panel->Mouse(RampAt(Kind::Click, 0.5f, 0.9f, 1, PF_Mod_CMD_CTRL_KEY));
    };
    constexpr size_t kBeyond = 3;
    for (size_t step = 0; step < CustomUIWindow::kUndoSteps + kBeyond; ++step)
        ASSERT_FALSE(switchInterpolation().empty());
    for (size_t step = 0; step < CustomUIWindow::kUndoSteps; ++step)
        ASSERT_FALSE(panel->Undo().empty()) << "step " << step;
    EXPECT_TRUE(panel->Undo().empty());
    // Back to the value after the first three switches: the steps before them are no longer kept.
    EXPECT_EQ(panel->PrintValue(kRamp), R"({"interpolation":2,"keys":[[0.0,1.0],[1.0,0.0]],"type":0})");
}

TEST_F(CustomUITest, GradientKeysGetTypesAndColoursFromThePicker)
{
    auto panel = Panel(kGradient);
    // The default gradient is white: a new key in the middle is white and smooth, and is grabbed.
    EXPECT_EQ(Changed(panel->Mouse(GradientAt(Kind::Click, 0.5f, kTop + 10, 2)), kGradient),
              R"({"keys":[[0.0,{"color":[1.0,1.0,1.0],"type":1}],[0.5,{"color":[1.0,1.0,1.0],"type":1}],)"
              R"([1.0,{"color":[1.0,1.0,1.0],"type":1}]]})");
    panel->Mouse(GradientAt(Kind::Release, 0.5f));

    EXPECT_NE(Changed(panel->Mouse(GradientAt(Kind::Click, 0.5f, kTop + 40, 1, PF_Mod_CMD_CTRL_KEY)), kGradient)
                  .find(R"([0.5,{"color":[1.0,1.0,1.0],"type":2}])"),
              std::string::npos);

    // A cancelled picker changes nothing; a picked colour colours the key.
    EXPECT_TRUE(panel->Mouse(GradientAt(Kind::Click, 0.5f, kTop + 40, 2)).empty());
    mHost.GetSettings().pickedColor = std::array<float, 4>{1.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_NE(Changed(panel->Mouse(GradientAt(Kind::Click, 0.5f, kTop + 40, 2)), kGradient)
                  .find(R"([0.5,{"color":[1.0,0.0,0.0],"type":2}])"),
              std::string::npos);

    // Dragged out below the editor, the key leaves the gradient.
    panel->Mouse(GradientAt(Kind::Click, 0.5f));
    EXPECT_EQ(Changed(panel->Mouse(GradientAt(Kind::Drag, 0.5f, 200)), kGradient),
              R"({"keys":[[0.0,{"color":[1.0,1.0,1.0],"type":1}],[1.0,{"color":[1.0,1.0,1.0],"type":1}]]})");
}

// An event the effect fails ends what the window was asked to do, the value left as it was: a
// shortage in the host's words, another failure with the effect's answer. Here the colour picker
// the effect opens on a double click fails.
TEST_F(CustomUITest, AnEventTheEffectFailsEndsTheWindowsWorkAndChangesNothing)
{
    struct Case {
        A_Err error;
        const char* expected; // the start of what the window throws
    };
    for (const Case& c : {Case{PF_Err_OUT_OF_MEMORY, "there is not enough memory to handle the event"},
                          Case{PF_Err_BAD_CALLBACK_PARAM, "the effect failed the event with error "}}) {
        auto panel = Panel(kGradient);
        const std::string before = panel->PrintValue(kGradient);
        mHost.GetSettings().pickedColor = std::array<float, 4>{1.0f, 1.0f, 0.0f, 0.0f};
        mHost.FailCalls("PF_AppColorPickerDialog", c.error);
        try {
            panel->Mouse(GradientAt(Kind::Click, 0.0f, kTop + 40, 2));
            ADD_FAILURE() << c.error << ": the event was taken as handled";
        } catch (const OutOfMemory& e) {
            EXPECT_EQ(std::string(e.what()), c.expected) << c.error;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
            EXPECT_NE(c.error, PF_Err_OUT_OF_MEMORY) << "a shortage reads as the host's";
        }
        EXPECT_EQ(panel->PrintValue(kGradient), before) << c.error;
    }
}

TEST_F(CustomUITest, ThePanelShowsTheEditorsAsTheGoldenImages)
{
    {
        auto panel = Panel(kRamp);
        panel->Mouse(RampAt(Kind::Click, 0.3f, 0.8f, 2));
        panel->Mouse(RampAt(Kind::Click, 0.7f, 0.4f, 2));
        panel->Mouse(RampAt(Kind::Move, 0.7f, 0.4f)); // the hovered key is drawn bold
        const auto canvas = panel->Draw();
        ASSERT_EQ(canvas->GetWidth(), 158);
        ASSERT_EQ(canvas->GetHeight(), 162);
        CheckGolden(*canvas, "ramp-editor.png");
    }
    {
        auto panel = Panel(kGradient);
        mHost.GetSettings().pickedColor = std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f};
        panel->Mouse(GradientAt(Kind::Click, 1.0f, kTop + 40, 2)); // the last key turns blue
        panel->Mouse(GradientAt(Kind::Click, 0.0f, kTop + 40, 1, PF_Mod_CMD_CTRL_KEY)); // white holds
        const auto canvas = panel->Draw();
        // White up to the last key: held; the last column is blue.
        EXPECT_EQ(canvas->GetPixel(kLeft + 6 + 100, kTop + 10), (std::array<uint8_t, 4>{255, 255, 255, 255}));
        EXPECT_EQ(canvas->GetPixel(kLeft + 6 + 137, kTop + 10), (std::array<uint8_t, 4>{0, 0, 255, 255}));
        CheckGolden(*canvas, "gradient-editor.png");
    }
}

TEST_F(CustomUITest, ContextsKeepTheirRecordsAndUnknownWindowsAreLeftAlone)
{
    PF_Context other{};
    other.w_type = PF_Window_NONE;
    PF_Context* otherPointer = &other;
    const int heldBefore = mHost.GetSuites().GetOutstanding(); // what the effect holds for its life
    {
        auto panel = Panel(kRamp);
        EXPECT_NE((*panel->GetContext())->plugin_state[0], 0);
        // The title area is the host's to draw.
        PF_EventExtra title{};
        title.contextH = panel->GetContext();
        title.e_type = PF_Event_DRAW;
        title.effect_win = {kRamp, PF_EA_PARAM_TITLE, {4, 18, 154, 158}, {0, 0, 154, 18}, 0};
        Canvas canvas(160, 160, {0, 0, 0, 1});
        EXPECT_EQ(mRunner.Event(*mInstance, title, nullptr, &canvas).error, PF_Err_NONE);
        EXPECT_EQ(title.evt_out_flags, PF_EO_NONE);
        EXPECT_EQ(canvas.GetPixel(80, 10), (std::array<uint8_t, 4>{0, 0, 0, 255}));

        PF_EventExtra draw{};
        draw.contextH = &otherPointer;
        draw.e_type = PF_Event_DRAW;
        EXPECT_EQ(mRunner.Event(*mInstance, draw).error, PF_Err_NONE);
        EXPECT_EQ(draw.evt_out_flags, PF_EO_NONE);
        EXPECT_EQ(other.plugin_state[0], 0);

    }
    EXPECT_EQ(mHost.GetSuites().GetOutstanding(), heldBefore);
}

TEST_F(CustomUITest, AClickWithTheContinueDragFlagArrivesAsADrag)
{
    auto panel = Panel(kRamp);
    panel->Mouse(RampAt(Kind::Click, 1.0f, 0.0f)); // grabs the last key
    const MouseEvent to = RampAt(Kind::Drag, 1.0f, 0.5f);
    PF_EventExtra click{};
    click.contextH = panel->GetContext();
    click.e_type = PF_Event_DO_CLICK;
    click.effect_win = {kRamp, PF_EA_CONTROL, {kLeft, kTop, kLeft + 150, kTop + 140}, {0, 0, kLeft + 150, kTop}, 0};
    click.u.do_click.screen_point = {to.x, to.y};
    click.u.do_click.num_clicks = 1;
    click.u.do_click.send_drag = TRUE;
    const CallResult result = mRunner.Event(*mInstance, click);
    EXPECT_EQ(result.changed, std::vector<PF_ParamIndex>{kRamp});
    EXPECT_EQ(click.evt_out_flags, PF_EO_HANDLED_EVENT);
    EXPECT_EQ(panel->PrintValue(kRamp), R"({"interpolation":0,"keys":[[0.0,1.0],[1.0,0.5]],"type":0})");
}

TEST_F(CustomUITest, TwoPanelsHaveIndependentEditors)
{
    auto first = Panel(kRamp);
    auto second = Panel(kRamp);
    ASSERT_NE((*first->GetContext())->plugin_state[0], (*second->GetContext())->plugin_state[0]);
    first->Mouse(RampAt(Kind::Move, 1.0f, 0.0f)); // hovers the last key in the first panel only
    const auto a = first->Draw();
    const auto b = second->Draw();
    const brimlow::test::TempFolder folder("second-panel");
    b->WritePng(folder / "second.png");
    EXPECT_GT(a->CompareWithPng(folder / "second.png"), 0);
}

} // namespace
