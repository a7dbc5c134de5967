// The effect's entry points as the host sees them: the effect library loaded by the headless host.

#include "support/Flavour.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using brimlow::host::CallResult;
using brimlow::host::EffectModule;
using brimlow::host::EffectRunner;
using brimlow::host::Host;
using brimlow::test::EffectLibrary;
using brimlow::test::FunctionName;

// Loads the built effect library into the headless host and checks the command protocol from the
// host's side: what is registered, what global setup returns, how long the global data lives and
// how failures come back. The registration data is read from the module without sending a command,
// while commands go through an EffectRunner built over a host and a module. GlobalSetup has to run
// before commands that have a handler, because it creates the global data handle that later calls
// receive; GlobalSetdown gives that handle back.
class EntryPointTest : public ::testing::Test {
protected:
    Host mHost;
    EffectModule mModule{EffectLibrary()};
};

TEST_F(EntryPointTest, RegistersItsIdentityOnce)
{
    const auto& registration = mModule.GetRegistration();
    EXPECT_EQ(registration.callbackCount, 1);
    EXPECT_EQ(registration.name, "Brimlow");
    EXPECT_EQ(registration.matchName, "vantorel Brimlow");
    EXPECT_EQ(registration.category, "vantorel");
    EXPECT_EQ(registration.entryPoint, "EffectMain");
    EXPECT_EQ(brimlow::host::FourCharToString(registration.kind), "eFKT");
    EXPECT_EQ(registration.apiVersionMajor, 13);
    EXPECT_EQ(registration.apiVersionMinor, 27);
    EXPECT_EQ(registration.reservedInfo, 8);
}

TEST_F(EntryPointTest, GlobalSetupDeclaresWhatTheRegistrationDataSays)
{
    EffectRunner runner(mHost, mModule);
    const CallResult setup = runner.GlobalSetup();
    // The checks below read setup.out, so a failed setup ends the test here and shows the host's
    // message.
    ASSERT_EQ(setup.error, PF_Err_NONE) << setup.message;
    const auto& data = mModule.GetRegistrationData();
    // The SDK packs a version as major << 19, minor << 15, bug << 11, stage << 9 and build. With
    // release as stage 3 that is 524288 + 98304 + 10240 + 1536 = 634368.
    EXPECT_EQ(setup.out.my_version, 634368u); // 1.3.5 release
    // The host knows these values from the registration data before it runs any code of the
    // effect, so the version and both flag words have to change in both places together.
    EXPECT_EQ(data.version, setup.out.my_version);
    EXPECT_EQ(setup.out.out_flags, 0x02108450);
    EXPECT_EQ(data.outFlags, setup.out.out_flags);
    EXPECT_EQ(setup.out.out_flags2, 0x08801406);
    EXPECT_EQ(data.outFlags2, setup.out.out_flags2);
    EXPECT_EQ(setup.message, "");
    EXPECT_EQ(mHost.GetRegisteredPlugins(), std::vector<std::string>{"Brimlow"});
}

TEST_F(EntryPointTest, GlobalDataLivesFromSetupToSetdown)
{
    EffectRunner runner(mHost, mModule);
    const size_t handlesBefore = mHost.GetHandles().GetLiveCount();
    const CallResult setup = runner.GlobalSetup();
    ASSERT_EQ(setup.error, PF_Err_NONE);
    ASSERT_NE(setup.out.global_data, nullptr);
    EXPECT_EQ(setup.inGlobalData, nullptr); // the host keeps the output copy only
    EXPECT_EQ(mHost.GetHandles().GetSize(setup.out.global_data), 72u); // 64 bytes and the 8 spare ones
    EXPECT_EQ(mHost.GetHandles().GetLockCount(setup.out.global_data), 0);

    const CallResult about = runner.Call(PF_Cmd_ABOUT);
    EXPECT_EQ(about.error, PF_Err_NONE);
    EXPECT_EQ(about.inGlobalData, setup.out.global_data);

    const CallResult setdown = runner.GlobalSetdown();
    EXPECT_EQ(setdown.error, PF_Err_NONE) << setdown.message;
    EXPECT_FALSE(mHost.GetHandles().Contains(setup.out.global_data));
    // Compared with the count taken before setup rather than with zero, so that only handles left
    // behind by the effect show up.
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), handlesBefore);
    EXPECT_EQ(mHost.GetSuites().GetOutstanding(), 0);
}

TEST_F(EntryPointTest, SetdownGivesTheGlobalDataBackEvenWhenItCannotBeLocked)
{
    EffectRunner runner(mHost, mModule);
    const size_t handlesBefore = mHost.GetHandles().GetLiveCount();
    const CallResult setup = runner.GlobalSetup();
    ASSERT_EQ(setup.error, PF_Err_NONE);
    // Armed only after setup has succeeded, so the single refused lock falls within setdown. The
    // handle must be disposed of even though its content could not be reached.
    mHost.GetHandles().FailNextLocks(1);
    const CallResult setdown = runner.GlobalSetdown();
    EXPECT_EQ(setdown.error, PF_Err_NONE) << setdown.message;
    EXPECT_FALSE(mHost.GetHandles().Contains(setup.out.global_data));
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), handlesBefore);
}

TEST_F(EntryPointTest, CommandsWithoutHandlerReturnNothingAndTouchNothing)
{
    EffectRunner runner(mHost, mModule);
    ASSERT_EQ(runner.GlobalSetup().error, PF_Err_NONE);
    // Besides gaps between the handled commands, the list holds numbers such as 1000 and -100, so
    // an unknown command has to end as success with empty output and not as an error.
    for (const PF_Cmd cmd : {2, 10, 11, 12, 16, 17, 19, 20, 21, 25, 26, 27, 29, 1000, -1, -100}) {
        const CallResult result = runner.Call(cmd);
        EXPECT_EQ(result.error, PF_Err_NONE) << cmd;
        EXPECT_EQ(result.message, "") << cmd;
        EXPECT_EQ(result.out.out_flags, 0) << cmd;
    }
}

TEST_F(EntryPointTest, CommandsWithHandlerSucceed)
{
    EffectRunner runner(mHost, mModule);
    ASSERT_EQ(runner.GlobalSetup().error, PF_Err_NONE);
    for (const PF_Cmd cmd : {PF_Cmd_ABOUT, PF_Cmd_DO_DIALOG, PF_Cmd_QUERY_DYNAMIC_FLAGS}) {
        const CallResult result = runner.Call(cmd);
        EXPECT_EQ(result.error, PF_Err_NONE) << cmd << ": " << result.message;
        EXPECT_EQ(result.message, "") << cmd;
    }
}

TEST_F(EntryPointTest, PremiereProSkipsTheRegistry)
{
    mHost.GetSettings().applicationId = AE_FOUR_CHAR('P', 'r', 'M', 'r');
    // With the suite gone, any attempt to register would fail setup with 516, as the "no registry
    // suite" row below shows. Success here therefore proves that the registration step was
    // skipped, not merely that its result was ignored.
    mHost.GetSuites().Remove(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3); // no registry at all
    EffectRunner runner(mHost, mModule);
    const CallResult setup = runner.GlobalSetup();
    EXPECT_EQ(setup.error, PF_Err_NONE) << setup.message;
    EXPECT_TRUE(mHost.GetRegisteredPlugins().empty());
    EXPECT_EQ(setup.out.my_version, 634368u);
    EXPECT_EQ(setup.out.out_flags, 0x02108450);
}

TEST(EntryPoint, FailuresBecomeTheHostsCodeAndMessage)
{
    const EffectModule module(EffectLibrary());
    // file: the file of the throw ("" for texts without a place); text: the rest after "(line): ".
    const struct {
        const char* name;
        std::function<void(Host&)> arrange;
        // The code reaches the host unchanged. In the text a code without a name appears as its
        // number, so 7 stays "7", while 4 is written as PF_Err_OUT_OF_MEMORY.
        PF_Err code;
        std::string file;
        std::string text;
    } cases[] = {
        {"registration refused", [](Host& host) { host.FailCalls("AEGP_RegisterWithAEGP", 7); }, 7,
         "PluginBaseAE.cpp",
         "Throw in function " + FunctionName("qe::PluginBaseAE::Init") +
             "() with message \"Failed to call qe::AEGPSuites().UtilitySuite3()->AEGP_RegisterWithAEGP( nullptr, "
             "GetPluginName(), &mPluginAEID)\" and code 7"},
        {"no registry suite",
         [](Host& host) { host.GetSuites().Remove(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3); }, 516, "",
         "Unexpected exception with code PF_Err_BAD_CALLBACK_PARAM"},
        {"no memory for the global data", [](Host& host) { host.GetHandles().FailNextAllocations(1); }, 4,
         "Handle.cpp",
         "Throw in function " + FunctionName("qe::handle::New") +
             "() with message \"Failed to allocate the handle of size 72\" and code PF_Err_OUT_OF_MEMORY"},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh host, because armed failures and removed suites would otherwise
        // carry over into the next row. The module is loaded once and shared.
        Host host;
        c.arrange(host);
        EffectRunner runner(host, module);
        const CallResult setup = runner.GlobalSetup();
        EXPECT_EQ(setup.error, c.code) << c.name;
        EXPECT_TRUE(setup.messageIsError) << c.name;
        if (c.file.empty()) {
            EXPECT_EQ(setup.message, c.text) << c.name;
        } else {
            // Only the file name and the text after the line number are compared, so moving code
            // within the throwing file does not break a row.
            EXPECT_TRUE(setup.message.starts_with(c.file + "(")) << setup.message;
            EXPECT_TRUE(setup.message.ends_with("): " + c.text)) << setup.message;
        }
        if (setup.out.global_data != nullptr) // the object made before the failure is still released
            runner.GlobalSetdown();
        EXPECT_EQ(host.GetHandles().GetLiveCount(), 0u) << c.name;
    }
}

TEST(EntryPoint, TheLibraryExportsExactlyTwoFunctions)
{
    // Lists the defined symbols of the dynamic table, which is what a loader can find by name; a
    // helper that loses its hidden visibility would appear here as an extra entry.
    const std::string command = "nm -D --defined-only " + EffectLibrary();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> functions;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        const size_t space = text.rfind(' ');
        // A line reads like "00001139 T EffectMain" plus a newline. The name starts after the last
        // space, and the length leaves out the newline: 22 characters with the last space at 10
        // give 22 - 10 - 2 = 10, the length of "EffectMain".
        if (text.find(" T ") != std::string::npos || text.find(" W ") != std::string::npos)
            functions.push_back(text.substr(space + 1, text.size() - space - 2));
    }
    // A non-zero status means that nm itself failed, which tells a missing tool or library apart
    // from a wrong export list.
    EXPECT_EQ(pclose(pipe), 0);
    std::sort(functions.begin(), functions.end());
    EXPECT_EQ(functions, (std::vector<std::string>{"EffectMain", "PluginDataEntryFunction"}));
}

TEST_F(EntryPointTest, CommandBeforeGlobalSetupFailsCleanly)
{
    EffectRunner runner(mHost, mModule);
    const CallResult about = runner.Call(PF_Cmd_ABOUT);
    EXPECT_EQ(about.error, 512);
    EXPECT_TRUE(about.messageIsError);
    // Searched for within the message, because the text also carries the place of the throw in
    // front of it.
    EXPECT_NE(about.message.find("global setup did not run"), std::string::npos) << about.message;
}

} // namespace
