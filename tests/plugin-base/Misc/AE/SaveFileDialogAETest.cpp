/*
 * Checks the script text that asks for a save path, and what comes back when a host runs it. The
 * script builder is tested alone, as a function from title and filters to text. The other tests
 * call the dialog inside an in-process plug-in call, where the host's settings supply the answer
 * and its log shows which dialogs were opened. Failures arrive as qe::Exception, carrying either
 * the plug-in's own code or the host's.
 */
#include "PluginBase/Misc/AE/SaveFileDialogAE.h"
#include "PluginBase/Misc/SaveFileDialog.h"

#include "PluginBase/AE/Exception.h"

#include "support/Flavour.h"
#include "support/InProcessCall.h"
#include "support/InProcessPlugin.h"

#include <gtest/gtest.h>

namespace {

// The last expression evaluated is the script's result: the empty string when the dialog gave
// null, otherwise the chosen file's path.
constexpr const char* kScriptEnd = "\nif (result == null) {\n    \"\"\n} else {\n    result.fsName\n}";

TEST(SaveFileDialogScript, ListsTheFiltersAfterTheTitle)
{
    struct Case {
        const char* mTitle;
        std::vector<qe::FileFilters> mFilters;
        const char* mArguments;
    };
    // In the third case, filter A with extensions a and b becomes "A:*.a;*.b", and a comma joins
    // it to "B:*.c". A filter without extensions keeps its colon, and an empty filter list still
    // passes an empty second argument.
    const Case cases[] = {
        {"Export Scene", {{"Brimlow Model", {"ply"}}}, R"("Export Scene", "Brimlow Model:*.ply")"},
        {"Export Scene", {}, R"("Export Scene", "")"},
        {"Two", {{"A", {"a", "b"}}, {"B", {"c"}}}, R"("Two", "A:*.a;*.b,B:*.c")"},
        {"None", {{"Anything", {}}}, R"("None", "Anything:")"},
        // Quotes and backslashes stay inside the string literals.
        {R"(Say "hi" to C:\models)", {{R"(A "B")", {"ply"}}}, R"("Say \"hi\" to C:\\models", "A \"B\":*.ply")"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(qe::MakeSaveFileDialogScript(test.mTitle, test.mFilters),
                  std::string("var result = File.saveDialog(") + test.mArguments + ")" + kScriptEnd)
            << test.mTitle;
    }
}

class SaveFileDialogAE : public ::testing::Test {
protected:
    // The order of these members matters: mPlugin is constructed from mCall and mHost refers to
    // the host mCall gives, so mCall must be built first and destroyed last.
    brimlow::test::InProcessCall mCall{PF_Cmd_USER_CHANGED_PARAM};
    brimlow::test::InProcessPlugin mPlugin{mCall};
    brimlow::host::Host& mHost = mCall.GetHost();
    const std::vector<qe::FileFilters> mFilters{{"Brimlow Model", {"ply"}}};
};

TEST_F(SaveFileDialogAE, AnswersTheChosenPathOrNothingWhenCancelled)
{
    for (const std::string answer : {"/work/scenes/Größe 1.ply", ""}) {
        mHost.GetSettings().saveDialogPath = answer;
        EXPECT_EQ(qe::SaveFileDialog("Export Scene", mFilters), std::filesystem::path(answer));
    }
    // The log gathers both rounds of the loop, so a cancelled dialog also leaves an entry, with an
    // empty answer.
    EXPECT_EQ(mHost.GetLog().GetEntries(),
              (std::vector<std::string>{"save dialog \"Export Scene\" (Brimlow Model:*.ply): \"/work/scenes/Größe 1.ply\"",
                                        "save dialog \"Export Scene\" (Brimlow Model:*.ply): \"\""}));
}

TEST_F(SaveFileDialogAE, RefusesWithoutScripting)
{
    mHost.GetSettings().scriptingAvailable = false;
    try {
        qe::SaveFileDialog("Export Scene", mFilters);
        FAIL() << "a host without scripting cannot show the dialog";
    } catch (const qe::Exception& e) {
        EXPECT_EQ(e.GetCode(), qe::kErrInternalStructDamaged);
        // The text is searched for within what() instead of being compared whole, and the
        // function's name goes through FunctionName before it is matched.
        const std::string expected = "Throw in function " + brimlow::test::FunctionName("qe::SaveFileDialogAE") +
                                     "() with message \"Failed to show the file save dialog because scripting is "
                                     "not available.\"";
        EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
    // An empty log shows that the refusal came before any dialog was opened.
    EXPECT_TRUE(mHost.GetLog().GetEntries().empty());
}

TEST_F(SaveFileDialogAE, FailedScriptRunIsTheHostsError)
{
    mHost.FailCalls("AEGP_ExecuteScript", A_Err_GENERIC);
    try {
        qe::SaveFileDialog("Export Scene", mFilters);
        FAIL() << "a failed script run must be reported";
    } catch (const qe::Exception& e) {
        // The code the host returned reaches the caller unchanged, unlike the plug-in's own code
        // in the test above.
        EXPECT_EQ(e.GetCode(), A_Err_GENERIC);
    }
}

} // namespace
