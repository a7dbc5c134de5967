// The program under process limits (ulimit -v, -s, -n, -u), set in the child before it starts:
// every command works, or refuses in one line naming the limit, before it makes a thread. The
// least figures are the program's own (they grow with the machine's processors), read from its
// refusals, or reckoned here as docs/host.md says. The sanitizer lane leaves out the suites named
// ...UnderLimits: its program's shadow memory cannot fit under an address-space limit, and its leak
// check starts a thread where a limit of processes leaves none.

#include "RunProgram.h"
#include "StoppingProgram.h"
#include "TorusProject.h"
#include "support/Flavour.h"
#include "support/TempFolder.h"

#include "VulkanCore/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using brimlow::test::ProcessLimit;
using brimlow::test::ProgramRun;
using brimlow::test::TempFolder;

constexpr rlim_t kKiB = 1024;
// The stack every run is given unless a row says otherwise, so that the figures do not depend on
// the limits the tests run under.
constexpr ProcessLimit kUsualStack{RLIMIT_STACK, 8192 * kKiB};

const std::string kModel = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";

const std::vector<std::string> kRender = {"render", kModel, "-o", "v.png", "--size", "64x36"};
const std::vector<std::string> kExport = {"export", kModel, "-o", "e.ply"};
const std::vector<std::string> kText = {"text", "Hi", "-o", "t.png"};

// Every command that runs plug-ins (or the framework's GPU layer).
const std::vector<std::vector<std::string>> kEveryCommand = {
    {"info"},
    {"info", kModel},
    {"import", kModel},
    {"params", "--project", "p.json"},
    {"state"},
    kRender,
    {"render", "--project", "p.json", "-o", "r.png"},
    {"replay", "StateDump.qes", "-o", "d.png"},
    {"project", "new", "n.json"},
    {"project", "show", "p.json"},
    {"project", "save", "p.json", "s.json"},
    kExport,
    {"press", "info", "--project", "p.json"},
    {"ui", kModel, "--panel", "u.png"},
    {"devices"},
    kText,
};

// The command's name as the program says it: "project new", "render".
std::string CommandName(const std::vector<std::string>& command)
{
    return command[0] == "project" ? command[0] + " " + command[1] : command[0];
}

// The threads docs/host.md ("Process limits") reckons for the GPU driver (lavapipe) here: its
// queue's and its shader cache's, and a rasterizer and a compute thread for each processor this
// process may run on when there are several, or for each of LP_NUM_THREADS; at most 32 of each.
uint64_t DriverThreadsHere()
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    EXPECT_EQ(sched_getaffinity(0, sizeof(processors), &processors), 0);
    long each = CPU_COUNT(&processors) > 1 ? CPU_COUNT(&processors) : 0;
    if (const char* asked = std::getenv("LP_NUM_THREADS"); asked != nullptr && *asked != '\0')
        each = std::atol(asked);
    return 2 + 2 * static_cast<uint64_t>(std::clamp(each, 0L, 32L));
}

// The workers of the host's pool: one fewer than the machine's hardware threads.
uint64_t PoolWorkersHere()
{
    return std::max(1u, std::thread::hardware_concurrency()) - 1;
}

// The threads a command cannot go without beside its main one: the one that takes the termination
// signals, the driver's, the completion thread of the queue the program draws on, and the
// validation layer's thread for that queue under BRIMLOW_GPU_VALIDATION=1. The pool runs with the
// workers it can start.
uint64_t LeastThreadsHere()
{
    const bool layer = vkcore::Settings::FromEnvironment().mValidation;
    return 1 + DriverThreadsHere() + 1 + (layer ? 1 : 0);
}

// The line of a command that the limit of processes (ulimit -u) leaves too few threads.
std::string ThreadsRefusal(const std::string& command, rlim_t limit)
{
    return "brimlow " + command + ": the " + std::to_string(LeastThreadsHere()) +
           " threads a command needs beside its main one cannot be started: Resource temporarily unavailable; the "
           "user's processes and threads are limited to " +
           std::to_string(limit) + " (ulimit -u)\n";
}

// What a refusal of a limit says: the command, the limit as set and the least it needs.
struct Refusal {
    char option;
    std::regex line;
};

const Refusal kAddressSpace{'v', std::regex("brimlow[a-z ]*: the address space limit \\(ulimit -v\\) is [0-9]+ KiB, "
                                            "below the ([0-9]+) KiB it needs on this machine \\(([0-9]+) threads, "
                                            "each with a stack of [0-9]+ KiB\\)\n")};
const Refusal kStack{'s', std::regex("brimlow[a-z ]*: the stack limit \\(ulimit -s\\) is [0-9]+ KiB, below the "
                                     "([0-9]+) KiB it needs\n")};
const Refusal kOpenFiles{'n', std::regex("brimlow[a-z ]*: the open file limit \\(ulimit -n\\) is [0-9]+, below the "
                                         "([0-9]+) files it needs\n")};

class ProgramUnderLimits : public ::testing::Test {
protected:
    ProgramUnderLimits() { brimlow::test::WriteProject(mFolder / "p.json", brimlow::test::TorusProject()); }

    ProgramRun Run(const std::vector<std::string>& arguments, std::vector<ProcessLimit> limits,
                   const std::vector<std::string>& environment = {}) const
    {
        limits.insert(limits.begin(), kUsualStack); // a row's own stack limit comes later and holds
        return brimlow::test::RunProgramUnderLimits(arguments, limits, mFolder.Path(), environment);
    }

    // For runs under a limit of processes, which run as a user of their own where the tests run as
    // root (RunProgramUnderLimits): the folder, and the stand-ins' files in it, open to any user.
    void OpenToAnyUser() const
    {
        std::filesystem::permissions(mFolder.Path(), std::filesystem::perms::all);
        setenv("BRIMLOW_STANDIN_ROOT", (mFolder / "standins").c_str(), 1);
    }

    // Why runs on `arguments` under a limit of processes with `environment` cannot be had here, once
    // the folder is open to any user; empty where they can (the sources, where the tests' models
    // lie, are reached by every run).
    std::string WhyNotUnderALimitOfProcesses(const std::vector<std::string>& arguments = {},
                                             const std::vector<std::string>& environment = {}) const
    {
        return brimlow::test::WhyNotUnderALimitOfProcesses(arguments, mFolder.Path(), environment);
    }

    // Under the limits, commands draw, export and draw text with the small model.
    void ExpectDrawingWorks(const std::vector<ProcessLimit>& limits) const
    {
        const struct {
            std::vector<std::string> command;
            std::string output;
            std::string file;
        } works[] = {
            {kRender, "", "v.png"},
            {kExport, "The scene has been successfully exported.\ne.ply\n", "e.ply"},
            {{"text", "Hi", "-o", "t.png", "--size", "24"}, "", "t.png"},
        };
        for (const auto& row : works) {
            const ProgramRun run = Run(row.command, limits);
            EXPECT_EQ(run.exitCode, 0) << row.command[0] << ": " << run.output;
            EXPECT_EQ(run.output, row.output) << row.command[0];
            EXPECT_TRUE(std::filesystem::exists(mFolder / row.file)) << row.command[0];
        }
    }

    // The least figure in a refusal of `refusal`'s kind, and its second figure (the threads of an
    // address space); the run must be that refusal, in one line, with exit code 1.
    static std::pair<rlim_t, rlim_t> LeastOf(const ProgramRun& run, const Refusal& refusal)
    {
        std::smatch figures;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        if (!std::regex_match(run.output, figures, refusal.line)) {
            ADD_FAILURE() << "not a refusal of ulimit -" << refusal.option << ": " << run.output;
            return {0, 0};
        }
        return {std::stoull(figures[1]), figures.size() > 2 ? std::stoull(figures[2]) : 0};
    }

    TempFolder mFolder{"brimlow-limits"};
};

// Every command that runs plug-ins (or the framework's GPU layer) is refused below the least,
// before any work, in one line: each under a low address space, a few under the other limits (the
// check is one for all). --version and --help need far less, and work there. The loader itself
// needs some room: below 4 open files it cannot open the program's libraries, and it does not
// start the program reliably below 20 KiB of stack.
TEST_F(ProgramUnderLimits, BelowTheLeastEveryCommandRefusesInOneLine)
{
    const std::vector<std::vector<std::string>>& every = kEveryCommand;
    const std::vector<std::vector<std::string>> some = {kRender, kExport, kText};
    const struct {
        ProcessLimit limit;
        const std::vector<std::vector<std::string>>* commands;
        const Refusal* commandRefusal;
        const Refusal* programRefusal; // of --version and --help; null: they work
    } rows[] = {
        {{RLIMIT_AS, 102400 * kKiB}, &every, &kAddressSpace, nullptr},
        {{RLIMIT_STACK, 24 * kKiB}, &some, &kStack, &kStack},
        {{RLIMIT_STACK, 64 * kKiB}, &some, &kStack, nullptr},
        {{RLIMIT_NOFILE, 4}, &some, &kOpenFiles, nullptr},
    };
    for (const auto& row : rows) {
        for (const auto& command : *row.commands) {
            const ProgramRun run = Run(command, {row.limit});
            SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : "") + " under ulimit -" +
                         row.commandRefusal->option);
            LeastOf(run, *row.commandRefusal);
        }
        for (const char* option : {"--version", "--help"}) {
            const ProgramRun run = Run({option}, {row.limit});
            SCOPED_TRACE(std::string(option) + " under ulimit -" + row.commandRefusal->option);
            if (row.programRefusal) {
                LeastOf(run, *row.programRefusal);
            } else {
                EXPECT_EQ(run.exitCode, 0) << run.output;
                EXPECT_EQ(run.output.substr(0, 8), option == std::string("--version") ? "brimlow " : "brimlow:");
            }
        }
    }
    // The loader's own line, after one for each library the environment preloads that it cannot open
    // either (LD_PRELOAD's, where a test suite runs with one).
    const ProgramRun unloaded = Run({"--version"}, {{RLIMIT_NOFILE, 3}});
    EXPECT_EQ(unloaded.exitCode, 127) << unloaded.output;
    EXPECT_TRUE(std::regex_match(unloaded.output,
                                 std::regex("(ERROR: ld\\.so: object [^\n]* cannot be preloaded [^\n]*\n)*"
                                            ".*brimlow: error while loading shared libraries: "
                                            "[^\n]*: cannot open shared object file: Error 24\n")))
        << unloaded.output;
}

// At the least figures the program names, all three at once, commands work: they draw, export and
// draw text with the small model; one below any of them is refused. The least address space holds
// each thread's stack, so it follows the stack limit; at 64 MiB stacks, rendering works at its
// least too. The address spaces between, where the reckoning on a machine with fewer processors
// lies, work or are refused as their least says.
TEST_F(ProgramUnderLimits, AtTheLeastCommandsWork)
{
    const std::vector<std::string>& render = kRender;
    const rlim_t stack = LeastOf(Run(render, {{RLIMIT_STACK, 64 * kKiB}}), kStack).first;
    const rlim_t files = LeastOf(Run(render, {{RLIMIT_NOFILE, 4}}), kOpenFiles).first;
    const auto [space, threads] =
        LeastOf(Run(render, {{RLIMIT_STACK, stack * kKiB}, {RLIMIT_AS, 102400 * kKiB}}), kAddressSpace);
    ASSERT_GT(space * stack * files, 0u);
    const std::vector<ProcessLimit> least = {
        {RLIMIT_AS, space * kKiB}, {RLIMIT_STACK, stack * kKiB}, {RLIMIT_NOFILE, files}};
    for (size_t below = 0; below < least.size(); ++below) {
        std::vector<ProcessLimit> limits = least;
        limits[below].value -= limits[below].resource == RLIMIT_NOFILE ? 1 : kKiB;
        EXPECT_EQ(Run(render, limits).exitCode, 1) << "one below the least of limit " << below;
    }

    ExpectDrawingWorks(least);

    // A larger stack for each thread but the main one, whose stack is the process's own.
    const ProcessLimit largeStacks{RLIMIT_STACK, 65536 * kKiB};
    const rlim_t spaceForLargeStacks = LeastOf(Run(render, {largeStacks, {RLIMIT_AS, space * kKiB}}), kAddressSpace).first;
    EXPECT_EQ(spaceForLargeStacks - space, (threads - 1) * (65536 - stack));
    EXPECT_EQ(Run(render, {largeStacks, {RLIMIT_AS, spaceForLargeStacks * kKiB}}).exitCode, 0);

    // With the usual stacks, between the ends.
    const rlim_t spaceForUsualStacks = LeastOf(Run(render, {{RLIMIT_AS, space * kKiB}}), kAddressSpace).first;
    for (const rlim_t between : {rlim_t{1048576}, rlim_t{1572864}}) {
        const ProgramRun run = Run(render, {{RLIMIT_AS, between * kKiB}});
        if (between >= spaceForUsualStacks)
            EXPECT_EQ(run.exitCode, 0) << between << ": " << run.output;
        else
            LeastOf(run, kAddressSpace);
    }
}

// The least address space a command names is reckoned as docs/host.md says: 64 MiB for the
// program, 256 MiB for the libraries a command loads, 64 MiB for its work and 128 MiB for the
// driver's memory, the stack of the signal thread, and a stack and a 64 MiB memory arena for each
// of the pool's workers, the driver's threads and the queue's completion thread.
TEST_F(ProgramUnderLimits, TheLeastAddressSpaceIsReckonedForThisMachine)
{
    constexpr uint64_t kMiB = 1024 * kKiB;
    const uint64_t stack = kUsualStack.value;
    const uint64_t threads = PoolWorkersHere() + DriverThreadsHere() + 1;
    const uint64_t least = (64 + 256 + 64 + 128) * kMiB + stack + threads * (stack + 64 * kMiB);
    const auto [named, namedThreads] = LeastOf(Run(kRender, {{RLIMIT_AS, 102400 * kKiB}}), kAddressSpace);
    EXPECT_EQ(named, (least + kKiB - 1) / kKiB);
    EXPECT_EQ(namedThreads, 2 + threads);
}

// The limit of processes (ulimit -u) counts every process and thread of the user, so the program
// tries the threads a command cannot go without before its work: where they cannot all start,
// every command refuses in one line that names the limit. --version, --help and a usage error
// start no thread, and work under a limit that leaves none (a thread that tried would fail); a
// stack below the least is refused there before any thread too.
TEST_F(ProgramUnderLimits, BelowTheLeastThreadsEveryCommandRefusesInOneLine)
{
    OpenToAnyUser();
    if (const std::string why = WhyNotUnderALimitOfProcesses(); !why.empty())
        GTEST_SKIP() << why;
    std::vector<rlim_t> limits = {1};
    if (brimlow::test::ThreadLimitCountsOnlyThisProcess())
        limits.push_back(LeastThreadsHere()); // one below the least: the main thread and all but one
    for (const rlim_t limit : limits) {
        for (const auto& command : kEveryCommand) {
            SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : "") + " under ulimit -u " +
                         std::to_string(limit));
            const ProgramRun run = Run(command, {{RLIMIT_NPROC, limit}});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output, ThreadsRefusal(CommandName(command), limit));
        }
    }
    const ProgramRun version = Run({"--version"}, {{RLIMIT_NPROC, 1}});
    EXPECT_EQ(version.exitCode, 0) << version.output;
    EXPECT_TRUE(std::regex_match(version.output, std::regex("brimlow [0-9.]+\n"))) << version.output;
    const ProgramRun help = Run({"--help"}, {{RLIMIT_NPROC, 1}});
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_EQ(help.output.substr(0, 8), "brimlow:");
    const ProgramRun usage = Run({"render", kModel, "--nothing"}, {{RLIMIT_NPROC, 1}});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.output, "brimlow render: unknown option '--nothing'\n");
    LeastOf(Run({"--version"}, {{RLIMIT_STACK, 24 * kKiB}, {RLIMIT_NPROC, 1}}), kStack);
}

// The limit of processes counts the user's other programs too, which may take the room the command
// has tried for the GPU driver's threads before the driver starts them (taken here in the program
// itself, at that moment, but for 3 threads: tests/support/StopAt.cpp). The command ends all the
// same, instead of waiting for ever on a device that never finishes: the stand-in's line names the
// limit, the effect's own failure follows, exit code 1. Only where the limit counts the program's
// threads alone.
TEST_F(ProgramUnderLimits, ACommandWhoseDriverFindsTheRoomTakenEndsNamingTheLimit)
{
    if (!brimlow::test::ThreadLimitCountsOnlyThisProcess())
        GTEST_SKIP() << "the limit of processes counts every process of this user";
    const std::vector<std::string> environment = {brimlow::test::StopAtPreload(), "BRIMLOW_TEST_STOP_AT=device:3"};
    OpenToAnyUser();
    if (const std::string why = WhyNotUnderALimitOfProcesses(kRender, environment); !why.empty())
        GTEST_SKIP() << why;
    const rlim_t limit = 1 + LeastThreadsHere();
    const ProgramRun run = Run(kRender, {{RLIMIT_NPROC, limit}}, environment);
    const bool metal = brimlow::test::IsMetal();
    const std::string refusal = std::string(metal ? "Metal" : "DXGI") + " stand-in: The Vulkan driver's " +
                                std::to_string(DriverThreadsHere()) +
                                " threads cannot be started: Resource temporarily unavailable; the user's processes "
                                "and threads are limited to " +
                                std::to_string(limit) + " (ulimit -u)\n";
    const std::string failure =
        metal ? "\"Failed to get a render\"" : "\"Failed to get compatible DX12 hardware adapter.\"";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.substr(0, refusal.size()), refusal);
    const std::string effect = run.output.substr(std::min(refusal.size(), run.output.size()));
    EXPECT_TRUE(effect.starts_with("brimlow render: ") && effect.find(failure) != std::string::npos &&
                effect.find('\n') == effect.size() - 1)
        << run.output;
    EXPECT_FALSE(std::filesystem::exists(mFolder / "v.png"));
}

// At the least limit of processes, commands work: the pool runs without workers; the driver has
// all its threads, and the queue its completion thread, started before them. Only where the limit
// counts the program's threads alone.
TEST_F(ProgramUnderLimits, AtTheLeastThreadsCommandsWork)
{
    if (!brimlow::test::ThreadLimitCountsOnlyThisProcess())
        GTEST_SKIP() << "the limit of processes counts every process of this user";
    OpenToAnyUser();
    if (const std::string why = WhyNotUnderALimitOfProcesses(); !why.empty())
        GTEST_SKIP() << why;
    ExpectDrawingWorks({{RLIMIT_NPROC, 1 + LeastThreadsHere()}});
}

// Run as root, a run under a limit of processes is a user of its own, to whom a folder of root's may
// be closed (a clone made with mktemp -d): the run keeps root's reading of every file and reads a
// model there. Where root cannot give that right (a container's root), the test skips, saying why.
TEST_F(ProgramUnderLimits, AModelInAFolderClosedToOtherUsersIsReadByTheRunsOwnUser)
{
    if (!brimlow::test::ThreadLimitCountsOnlyThisProcess())
        GTEST_SKIP() << "only a test run as root runs the program as a user of its own";
    OpenToAnyUser();
    const std::filesystem::path closed = mFolder / "closed";
    std::filesystem::create_directory(closed);
    std::filesystem::permissions(closed, std::filesystem::perms::owner_all);
    std::filesystem::copy_file(kModel, closed / "torus.ply");
    const std::vector<std::string> info = {"info", (closed / "torus.ply").string()};
    if (const std::string why = WhyNotUnderALimitOfProcesses(info); !why.empty())
        GTEST_SKIP() << why;
    const ProgramRun run = Run(info, {{RLIMIT_NPROC, 1 + LeastThreadsHere()}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "Model: " + info[1]) << run.output;
}

} // namespace
