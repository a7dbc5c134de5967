// The host's dialogs, run as scripts and answered from its settings.
#include "BrimlowHost/ui/ScriptRunner.h"

#include <gtest/gtest.h>

namespace {

using namespace brimlow::host;

// Runs dialog scripts through RunScript and checks its two answers: the result the script would
// get, and the line for the log. Results come from HostSettings, while titles, texts and filters
// come out of the script itself, so no window has to open.
TEST(ScriptRunner, AnswersTheDialogsFromTheSettings)
{
    HostSettings settings;
    settings.messageBoxResult = "1";
    settings.saveDialogPath = "/tmp/scene.ply";
    const std::string messageBox = "var w = new Window(\"dialog\", \"Model Info\", undefined, { resizeable : true })\n"
                                   "h.text = \"3 splats\"\nw.add(\"button\", undefined, \"OK\")\n";
    const ScriptOutcome box = RunScript(messageBox, settings);
    EXPECT_EQ(box.result, "1");
    EXPECT_EQ(box.logLine, "message box \"Model Info\": 3 splats");
    const ScriptOutcome save =
        RunScript("var result = File.saveDialog(\"Export Scene\", \"Brimlow Model:*.ply\")\nif (result == null) {",
                  settings);
    EXPECT_EQ(save.result, "/tmp/scene.ply");
    EXPECT_EQ(save.logLine, "save dialog \"Export Scene\" (Brimlow Model:*.ply): \"/tmp/scene.ply\"");
    // A script that shows no dialog gives an empty result.
    EXPECT_EQ(RunScript("app.quit()", settings).result, "");
}

} // namespace
