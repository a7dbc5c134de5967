/*
 * Checks how messages and exceptions reach the host through the return message of the current
 * call. The write functions fill that message once, so the first text and its error flag stay
 * until the call ends. ReportExceptionToHost turns a captured exception into a code to return and
 * offers its text to the same message. A test that needs a host puts an InProcessCall on the stack
 * before writing, because outside a call the writes have no effect.
 */
#include "support/InProcessCall.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ReturnMessage.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using brimlow::test::InProcessCall;

TEST(ReturnMessage, KeepsTheFirst255BytesAndShowsAnError)
{
    InProcessCall call;
    const std::string text(300, 'a');
    // 300 bytes go in and 255 come out: the host's message buffer is fixed, with one more byte for
    // the terminator. The rest is cut off without an error.
    qe::WriteExceptionMessage(text);
    EXPECT_EQ(call.GetMessage(), text.substr(0, 255));
    EXPECT_TRUE(call.IsErrorShown());
}

TEST(ReturnMessage, FirstMessageOfACallWins)
{
    const struct {
        const char* name;
        std::function<void()> first;
        std::function<void()> second;
        std::string message;
        bool error;
    } cases[] = {
        {"two errors", [] { qe::WriteExceptionMessage("one"); }, [] { qe::WriteExceptionMessage("two"); }, "one",
         true},
        {"error, then info", [] { qe::WriteExceptionMessage("one"); }, [] { qe::WriteInfoMessage("two"); }, "one",
         true},
        {"info, then error", [] { qe::WriteInfoMessage("one"); }, [] { qe::WriteExceptionMessage("two"); }, "one",
         false},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh call, since a message left from the case before would win over
        // both of its writes.
        InProcessCall call;
        c.first();
        c.second();
        EXPECT_EQ(call.GetMessage(), c.message) << c.name;
        EXPECT_EQ(call.IsErrorShown(), c.error) << c.name;
    }
}

TEST(ReturnMessage, OutsideAHostCallNothingHappens)
{
    EXPECT_NO_THROW(qe::WriteExceptionMessage("nobody listens"));
    EXPECT_NO_THROW(qe::WriteInfoMessage("nobody listens"));
}

TEST(ReturnMessage, EveryKindOfFailureBecomesACodeAndAText)
{
    const qe::Exception exception("/a/b/Thing.cpp", 12, "Do", 4, "No memory");
    // An exception that carries a code keeps it, and one without gets 512. A bare A_Err is worded
    // by name when it has one, as 517 has, and by number otherwise, as with 7.
    const struct {
        const char* name;
        std::function<void()> thrower;
        int32_t code;
        std::string message;
    } cases[] = {
        {"framework", [&] { throw exception; }, 4, exception.what()},
        {"standard", [] { throw std::runtime_error("boom"); }, 512, "Unexpected exception with message \"boom\""},
        {"host code with a name", [] { throw static_cast<A_Err>(517); }, 517,
         "Unexpected exception with code PF_Interrupt_CANCEL"},
        {"host code without a name", [] { throw static_cast<A_Err>(7); }, 7, "Unexpected exception with code 7"},
        {"anything else", [] { throw 1.5; }, 512, "Unexpected exception"},
    };
    for (const auto& c : cases) {
        InProcessCall call;
        std::exception_ptr error;
        try {
            c.thrower();
        } catch (...) {
            // The exception is kept as a pointer and reported after the catch block has ended, so
            // the reporter must work from its argument and not from an exception in flight.
            error = std::current_exception();
        }
        EXPECT_EQ(qe::ReportExceptionToHost(error), c.code) << c.name;
        EXPECT_EQ(call.GetMessage(), c.message) << c.name;
        EXPECT_TRUE(call.IsErrorShown()) << c.name;
    }
}

TEST(ReturnMessage, AnEarlierMessageStaysButTheCodeIsReturned)
{
    InProcessCall call;
    qe::WriteInfoMessage("Exporting was cancelled.");
    const auto error = std::make_exception_ptr(qe::Exception("f.cpp", 1, "F", 518, "bad"));
    // Message and code are independent: the info text written first stays, but the host still
    // receives 518 and learns that the command failed.
    EXPECT_EQ(qe::ReportExceptionToHost(error), 518);
    EXPECT_EQ(call.GetMessage(), "Exporting was cancelled.");
}

} // namespace
