// What the effect says as it is set down: printed after the command's name, and whether it ends the
// run with exit code 1.
#include "SetdownMessages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using brimlow::cli::KeepSetdownMessage;
using brimlow::cli::ReportSetdownMessages;

// Hands a setdown's result to KeepSetdownMessage, then lets ReportSetdownMessages print what was
// kept after the command's name and return whether the run fails. The two share state that
// outlives each call, and reporting empties it, so the cases can follow one another in one
// process.
TEST(SetdownMessages, EachIsPrintedAndAnErrorFailsTheRun)
{
    const struct {
        const char* what;
        brimlow::host::CallResult setdown;
        std::string printed;
        // Either sign of an error is enough: the third case sets only messageIsError, the last
        // only an error code, printed as 512.
        bool fails;
    } cases[] = {
        {"no message", {}, "", false},
        {"a message that is not an error", {.message = "Settings saved"}, "brimlow info: Settings saved\n", false},
        {"an error message", {.message = "Failed to save", .messageIsError = true}, "brimlow info: Failed to save\n",
         true},
        {"an error code with its text", {.error = PF_Err_INTERNAL_STRUCT_DAMAGED, .message = "Failed to save"},
         "brimlow info: the effect's global setdown failed with error 512: Failed to save\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeepSetdownMessage(c.setdown);
        std::ostringstream err;
        EXPECT_EQ(ReportSetdownMessages(err, "brimlow info"), c.fails);
        EXPECT_EQ(err.str(), c.printed);
        // A second report must print nothing and return false, even after a case that failed.
        std::ostringstream again;
        EXPECT_FALSE(ReportSetdownMessages(again, "brimlow info"));
        EXPECT_EQ(again.str(), "") << "printed once";
    }
}

} // namespace
