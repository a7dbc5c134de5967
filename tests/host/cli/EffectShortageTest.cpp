// A shortage of memory that the effect meets in one of its calls, as the program takes it: the
// effect answers as its entry answers any exception it catches (or its settings' destructor as it
// reports a failure it must swallow), and the program passes the shortage on, so that the command
// ends with its one line for a shortage and never with the effect's answer, which quotes the C++
// library's exception. Each shortage is met at an exact moment: the effect's entry is wrapped so
// that allocations fail inside one of its calls, on the calling thread (support/ReplacedNew.h).
#include "Command.h"
#include "EffectSession.h"
#include "LinkedEffect.h"
#include "SetdownMessages.h"
#include "TorusProject.h"
#include "support/Flavour.h"
#include "support/ReplacedNew.h"
#include "support/TempFolder.h"

#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Misc/PersistentJsonData.h"
#include "PluginBase/PluginBase.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace brimlow;

constexpr size_t kMiB = size_t{1} << 20;

// A command the effect has no handler for.
constexpr PF_Cmd kNoCommand = 9999;

// The allocations the effect's entry makes before it hands a call to its plug-in object: those of
// the call's guards, which it makes outside its handling of failures. Counted on calls of a command
// it has no handler for, after the first call of the thread, which may set up what the thread keeps.
size_t EntryAllocations()
{
    size_t count = 0;
    for (int call = 0; call < 2; ++call) {
        PF_InData inData{};
        PF_OutData outData{};
        const test::CountedAllocations counted;
        EffectMain(kNoCommand, &inData, &outData, nullptr, nullptr, nullptr);
        count = counted.Count();
    }
    return count;
}

// Where the effect runs short: in its calls of `cmd`, the first allocation past the entry's own
// fails, or where `from` is given every one of `from` bytes or more (the first alone: `once`).
struct ShortageInCall {
    PF_Cmd cmd = -1;
    size_t from = 0;
    bool once = false;
};
ShortageInCall gShortage;

PF_Err EntryShortOfMemory(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[],
                          PF_LayerDef* output, void* extra)
{
    if (cmd != gShortage.cmd)
        return EffectMain(cmd, inData, outData, params, output, extra);
    if (gShortage.from > 0) {
        const test::AllocationsFailFrom fail(gShortage.from, gShortage.once);
        return EffectMain(cmd, inData, outData, params, output, extra);
    }
    const test::NextAllocationFails fail(EntryAllocations());
    return EffectMain(cmd, inData, outData, params, output, extra);
}

std::string Library(const char* name)
{
    return std::string(brimlow::test::FlavourDir()) + "/lib/" + name;
}

class EffectShortageTest : public ::testing::Test {
protected:
    ~EffectShortageTest() override { gShortage = {}; }

    const host::EffectModule mEffect = test::LinkedEffectModule(&EntryShortOfMemory);
    test::TempFolder mFolder{"brimlow-effect-shortage"};
};

// Global setup: the effect's answer is its entry's to a std::bad_alloc, which the program passes on as
// a shortage rather than as a failed step.
TEST_F(EffectShortageTest, AtGlobalSetup)
{
    gShortage = {PF_Cmd_GLOBAL_SETUP};
    {
        host::Host host;
        host::EffectRunner runner(host, mEffect);
        const host::CallResult answer = runner.GlobalSetup();
        EXPECT_EQ(answer.error, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(answer.message, "Unexpected exception with message \"std::bad_alloc\"");
        EXPECT_TRUE(answer.IsShortOfMemory());
    }
    host::Host host;
    host::EffectRunner runner(host, mEffect);
    EXPECT_THROW(cli::SetUpGlobally(runner), std::bad_alloc);
}

// A press of one of the effect's buttons (every press takes one path): here a model's copy, whose
// JSON value of the group's values cannot be made. Its first allocation of 1 KiB or more fails, and
// later ones are made: the JSON library's destruction of the half-made value sets aside room as
// large as it first.
TEST_F(EffectShortageTest, AtAPress)
{
    cli::EffectSession session(mEffect, Library("Quillary.so"));
    host::EffectInstance& instance =
        session.OpenProject(test::WriteProject(mFolder / "p.json", test::TorusProject()), cli::InstanceChoice{});
    gShortage = {PF_Cmd_USER_CHANGED_PARAM, 1024, true};
    const host::CallResult answer = session.runner.UserChangedParam(instance, session.FindParameter("Copy"));
    EXPECT_EQ(answer.error, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(answer.message, "Unexpected exception with message \"std::bad_alloc\"");
    EXPECT_THROW(session.Press(instance, "Copy"), std::bad_alloc);
}

// What the effect said as it was set down.
std::optional<host::CallResult> gSetdown;

void KeepAndRecord(const host::CallResult& result) noexcept
{
    gSetdown = result;
    cli::KeepSetdownMessage(result);
}

// Sets a section of the effect's settings, inside a call.
std::string gSection;

PF_Err SetSection(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef*,
                  void* extra)
{
    const qe::ThreadContextGuard call(cmd, inData, outData, params, extra);
    qe::GetPluginBase().GetPersistentJsonData()->SetSection("s", gSection);
    return PF_Err_NONE;
}

// Global setdown, where the effect saves its settings: a section too large for the memory left
// cannot be written out. The settings name the shortage in their message, the only way they have
// to tell it, and the program keeps it as its one line for a shortage, said once after the command
// whether or not the command itself ended short of memory.
TEST_F(EffectShortageTest, AsTheSettingsAreSaved)
{
    gSetdown.reset();
    gSection = std::string(2 * kMiB, 'x');
    {
        host::Host host;
        host::EffectRunner runner(host, mEffect);
        cli::SetUpGlobally(runner);
        runner.SetSetdownListener(&KeepAndRecord);
        ASSERT_EQ(runner.Call(PF_Cmd_ABOUT, {.main = &SetSection}).error, PF_Err_NONE);
        gShortage = {PF_Cmd_GLOBAL_SETDOWN, kMiB};
    }
    ASSERT_TRUE(gSetdown);
    EXPECT_EQ(gSetdown->error, PF_Err_NONE);
    EXPECT_EQ(gSetdown->message, "Failed to save the persistent settings: there is not enough memory");
    const std::string line = "brimlow params: " + std::string(cli::kShortOfMemory) + "\n";
    for (const std::string_view said : {std::string_view(), cli::kShortOfMemory}) {
        cli::KeepSetdownMessage(*gSetdown); // as often as runners were let go
        std::ostringstream err;
        EXPECT_TRUE(cli::ReportSetdownMessages(err, "brimlow params", said));
        EXPECT_EQ(err.str(), said.empty() ? line : "") << "once";
    }
}

} // namespace
