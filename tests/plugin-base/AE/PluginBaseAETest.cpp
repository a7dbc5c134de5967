// The host services the plug-in base offers the effect, over the headless host.

#include "support/InProcessCall.h"

#include "BrimlowHost/project/Project.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/PluginBase.h"

#include "ae/EffectSuites.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using brimlow::test::InProcessCall;

// Each test runs against a plug-in set up inside one in-process host call, whose effect sits on a
// solid layer of a 1280 by 720 composition. The tests act through the Plugin() singleton and read
// the outcome from the host's log, the call's return message or the suite count.
class PluginBaseAETest : public ::testing::Test {
protected:
    PluginBaseAETest()
    {
        // The order matters: the call is attached to a layer that must already exist, and the
        // plug-in is set up after that, so it finds its effect in the composition.
        auto& project = mCall.GetHost().GetProject();
        auto& comp = project.AddComp("Main", 1280, 720);
        mCall.AttachTo(project.AddSolidLayer(comp, "Splats"));
        mCall.SetUpPlugin();
        // Setup may log entries of its own. Clearing them here lets the tests compare the complete
        // log instead of searching in it.
        mCall.GetHost().GetLog().Clear();
        // The plug-in's compute cache keeps its host suites for the plug-in's lifetime.
        mHeldSuites = mCall.GetHost().GetSuites().GetOutstanding();
    }

    qe::PluginBase& Plugin() { return qe::GetPluginBase(); }
    std::vector<std::string> Log() { return mCall.GetHost().GetLog().GetEntries(); }

    InProcessCall mCall;
    // Baseline taken after setup. A balanced service call brings the host's outstanding suite
    // count back to this number, not to zero.
    int64_t mHeldSuites = 0;
};

TEST_F(PluginBaseAETest, ShowMessageIsInformationAndTheFirstMessageWins)
{
    // The Info message takes the single return message of this call. The later Error changes
    // neither the text nor the error flag, so the user still sees plain information.
    Plugin().ShowMessage("Exporting was cancelled.", qe::PluginBaseCommon::MessageType::Info);
    Plugin().ShowMessage("second", qe::PluginBaseCommon::MessageType::Error);
    EXPECT_EQ(mCall.GetMessage(), "Exporting was cancelled.");
    EXPECT_FALSE(mCall.IsErrorShown());
}

TEST_F(PluginBaseAETest, MessageBoxRunsAsAHostScript)
{
    auto& settings = mCall.GetHost().GetSettings();
    // The script's answer "1" gives false and "0" gives true. With scripting unavailable the
    // result is true and the log stays empty, even though the prepared answer is "1", because no
    // script is run.
    const struct {
        bool scripting;
        std::string answer;
        bool result;
        size_t logLines;
    } cases[] = {{true, "1", false, 1}, {true, "0", true, 1}, {false, "1", true, 0}};
    for (const auto& c : cases) {
        mCall.GetHost().GetLog().Clear();
        settings.scriptingAvailable = c.scripting;
        settings.messageBoxResult = c.answer;
        EXPECT_EQ(Plugin().MessageBoxWaitResult(u8"3 splats\n\"big\"", u8"Model \"Info\""), c.result) << c.answer;
        EXPECT_EQ(Log().size(), c.logLines);
    }
    // The title goes in as it is; the message is escaped for the script's string.
    settings.scriptingAvailable = true;
    mCall.GetHost().GetLog().Clear();
    // The newline arrives in the script as a backslash followed by n, and each quote gets a
    // backslash in front. A raw newline or quote would end the script's string literal early.
    Plugin().MessageBoxWaitResult(u8"3 splats\n\"big\"", u8"Model Info");
    EXPECT_EQ(Log(), std::vector<std::string>{"message box \"Model Info\": 3 splats\\n\\\"big\\\""});
}

TEST_F(PluginBaseAETest, MessageBoxWithoutAnswerIsAnError)
{
    // A script that runs but yields no result is kept apart from a host without scripting: it
    // throws, where the missing scripting above quietly returns true.
    mCall.GetHost().GetSettings().scriptReturnsNoResult = true;
    EXPECT_THROW(Plugin().MessageBoxWaitResult(u8"text", u8"Model Info"), std::out_of_range);
}

TEST_F(PluginBaseAETest, ColorPickerOffersAlphaFirstAndReturnsRGBA)
{
    auto& settings = mCall.GetHost().GetSettings();
    const glm::vec4 color(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_TRUE(Plugin().HasColorPicker());
    // An empty picked colour stands for a cancelled dialog. The caller then gets its own colour
    // back unchanged, and the log shows that the dialog was opened with alpha in front: RGBA (0.1,
    // 0.2, 0.3, 0.4) went out as (0.4, 0.1, 0.2, 0.3).
    settings.pickedColor.reset();
    EXPECT_EQ(Plugin().ColorPickerDialog(color, "Key Color"), color); // cancelled
    EXPECT_EQ(Log(), std::vector<std::string>{"colour picker \"Key Color\" from (0.4, 0.1, 0.2, 0.3): cancelled"});
    // The host's answer is alpha first too, so 1.0 is the alpha here and must move to the end:
    // (1.0, 0.5, 0.25, 0.125) becomes RGBA (0.5, 0.25, 0.125, 1.0).
    settings.pickedColor = std::array<float, 4>{1.0f, 0.5f, 0.25f, 0.125f};
    EXPECT_EQ(Plugin().ColorPickerDialog(color, "Key Color"), glm::vec4(0.5f, 0.25f, 0.125f, 1.0f));
    EXPECT_EQ(mCall.GetHost().GetSuites().GetOutstanding(), mHeldSuites);
}

TEST_F(PluginBaseAETest, ColorPickerFailures)
{
    // A dialog call that fails keeps the host's own code: 7 goes in and the exception carries 7,
    // together with a text that names the dialog.
    mCall.GetHost().FailCalls("PF_AppColorPickerDialog", 7);
    try {
        Plugin().ColorPickerDialog(glm::vec4(1.0f), "Key Color");
        FAIL() << "no throw";
    } catch (const qe::Exception& e) {
        EXPECT_EQ(e.GetCode(), 7);
        EXPECT_NE(std::string(e.what()).find("\"Failed to show a color picker dialog.\""), std::string::npos);
    }
    // Without the suite the failure comes from acquiring it, before the dialog is called. That
    // path throws a bare A_Err and not a qe::Exception, so a caller that wants to handle both
    // needs two catch clauses.
    mCall.GetHost().GetSuites().Remove(kPFAppSuite, kPFAppSuiteVersion1);
    try {
        Plugin().ColorPickerDialog(glm::vec4(1.0f), "Key Color");
        FAIL() << "no throw";
    } catch (const A_Err code) {
        EXPECT_EQ(code, 516);
    }
    // Both failure paths must also leave the suite count at the baseline, so a suite acquired
    // before the throw is given back while the stack unwinds.
    EXPECT_EQ(mCall.GetHost().GetSuites().GetOutstanding(), mHeldSuites);
}

TEST_F(PluginBaseAETest, UndoGroupsAroundParameterChanges)
{
    // The group "1 Model Settings" (description index 145) holds only buttons: nothing to write.
    Plugin().ApplyParametersDefaultValues(145);
    // An empty array changes no parameter, yet the undo group is opened and closed all the same.
    // Each start in the log must be followed by its end, or later host actions would land in the
    // same undo step.
    Plugin().LoadParametersJson(nlohmann::json::array());
    EXPECT_EQ(Log(), (std::vector<std::string>{"undo group \"Reset Values\" started", "undo group ended",
                                               "undo group \"Load Values\" started", "undo group ended"}));
}

TEST_F(PluginBaseAETest, ProgressGoesToTheHostsCallback)
{
    // The progress record is static and so shared by all calls in the process; entries left by an
    // earlier test would break the exact comparison below.
    InProcessCall::GetProgress().clear();
    Plugin().DrawingProgressStart(u8"Loading", "model");
    Plugin().DrawingProgressUpdate(3, 10);
    Plugin().DrawingProgressEnd();
    // Only the update reaches the callback, as the pair of current and total (3, 10). Start and
    // end add no entry.
    EXPECT_EQ(InProcessCall::GetProgress(), (std::vector<std::pair<A_long, A_long>>{{3, 10}}));
}

TEST_F(PluginBaseAETest, SceneSizeIsTheEffectsComposition)
{
    EXPECT_EQ(Plugin().GetSceneSize(), std::make_pair(1280, 720));
}

TEST_F(PluginBaseAETest, CaptureRequestsAreConsumedOnce)
{
    Plugin().RequestRenderCapturing();
    // Two requests before a consume collapse into one: the first consume returns true and the
    // second false. It is a flag, not a counter.
    Plugin().RequestRenderCapturing();
    EXPECT_TRUE(Plugin().ConsumeRenderCapturingRequest());
    EXPECT_FALSE(Plugin().ConsumeRenderCapturingRequest());
    // Capturing the render state has a flag of its own, which the requests for render capturing
    // above did not set.
    EXPECT_FALSE(Plugin().ConsumeRenderStateCapturingRequest());
    Plugin().RequestRenderStateCapturing();
    EXPECT_TRUE(Plugin().ConsumeRenderStateCapturingRequest());
}

TEST_F(PluginBaseAETest, InitMakesTheOwnedObjectsAndCleanupReleasesThem)
{
    EXPECT_NE(Plugin().GetTextFileLoader(), nullptr);
    EXPECT_NE(Plugin().GetPersistentJsonData(), nullptr);
    EXPECT_NE(Plugin().GetParametersManagerBase(), nullptr);
    // After Cleanup the plug-in object itself can still be asked, and its getters return null
    // instead of a dangling pointer.
    Plugin().Cleanup();
    EXPECT_EQ(Plugin().GetTextFileLoader(), nullptr);
    EXPECT_EQ(Plugin().GetPersistentJsonData(), nullptr);
    EXPECT_EQ(Plugin().GetParametersManagerBase(), nullptr);
}

TEST_F(PluginBaseAETest, HostSideAnswers)
{
    EXPECT_TRUE(Plugin().SupportsCustomInteract());
    EXPECT_TRUE(Plugin().SupportsOverlay());
    EXPECT_EQ(Plugin().GetPluginAEID(), 1);
    EXPECT_EQ(Plugin().AEGetImportedFilesGroup("/any/file.ply"), "Brimlow Models");
}

} // namespace
