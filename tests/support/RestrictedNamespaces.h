#pragma once

// A test that needs namespaces (support/Namespaces.h), run again in a process of its program where a
// machine's policy restricts them: by a user who is not root, or by a root without the right to make
// namespaces (CAP_SYS_ADMIN, as in a container), both of whom make them through a new user
// namespace. Where every map of that user namespace is refused (Ubuntu's AppArmor refuses the write
// of its uid_map, other policies the open), given here by a library preloaded into the program
// (RefusedUserNamespaceMap.cpp, BRIMLOW_REFUSED_MAP_LIBRARY), the test must skip, saying why; where
// the map is given, it must run in full, so that a map of the tests' own that fails never shows only
// as a skip.

#include "support/AnotherUsersFile.h"
#include "support/BecomingAnotherUser.h"
#include "support/Capabilities.h"
#include "support/ContainerShapes.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/TestProgramRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace brimlow::test {

// Who makes the namespaces.
enum class NamespaceMaker { AUserWhoIsNotRoot, RootWithoutSysAdmin };

// Both, as a test's parameters.
inline auto NamespaceMakers()
{
    return ::testing::Values(NamespaceMaker::AUserWhoIsNotRoot, NamespaceMaker::RootWithoutSysAdmin);
}

inline const char* NameOf(NamespaceMaker maker)
{
    return maker == NamespaceMaker::AUserWhoIsNotRoot ? "AUserWhoIsNotRoot" : "RootWithoutSysAdmin";
}

// The name of a test's parameter, in the test's name and where the test prints it.
inline std::string TestNameOf(const ::testing::TestParamInfo<NamespaceMaker>& maker)
{
    return NameOf(maker.param);
}

inline void PrintTo(NamespaceMaker maker, std::ostream* out)
{
    *out << NameOf(maker);
}

namespace detail {

// The words that run a command as `maker`, before the command's own, where this process is root and
// the maker is root without CAP_SYS_ADMIN; none otherwise (a user who is not root is made so by the
// child that runs the command, or this process is one already).
inline std::vector<std::string> RunnerWords(NamespaceMaker maker)
{
    if (::geteuid() != 0 || maker != NamespaceMaker::RootWithoutSysAdmin)
        return {};
    return WithoutCapabilities({"sys_admin"});
}

} // namespace detail

// This test program's tests, run again by a maker of namespaces in a folder of its own (its temporary
// files and stand-ins' roots there). Where this process is root, a user who is not root is user
// kAnotherUser, who keeps the reading of every file only where the build, the libraries the runs
// preload or the folder are closed to it (BecomeUser): no right over namespaces comes with it.
class RestrictedTestRun {
public:
    explicit RestrictedTestRun(NamespaceMaker maker)
        : mRunner(detail::RunnerWords(maker)),
          mAnotherUser(maker == NamespaceMaker::AUserWhoIsNotRoot && ::geteuid() == 0),
          mFolder("brimlow-restricted"),
          mReach(PlacesOfARun(ThisTestProgram(), mFolder.Path(), EnvironmentOfARun({RefusedMapPreload()})))
    {
        if (maker == NamespaceMaker::RootWithoutSysAdmin && ::geteuid() != 0) {
            mRefusal = "only the root user runs as a root without CAP_SYS_ADMIN";
            return;
        }
        if (mAnotherUser && ::chown(mFolder.Path().c_str(), kAnotherUser, kAnotherUser) != 0) {
            mRefusal = "the test's folder cannot be given to user " + std::to_string(kAnotherUser) + ": " +
                       std::strerror(errno);
            return;
        }
        if (mAnotherUser)
            mRefusal = WhyNotAsUser(kAnotherUser, mReach);
        if (!mRefusal.empty())
            return;
        const ProgramRun started = Run({ThisTestProgram(), "--gtest_list_tests"});
        if (started.exitCode != 0)
            mRefusal = "the test program cannot be run so here: " + started.output;
    }

    // Why the tests cannot be run by that maker here; empty where they can.
    const std::string& Refusal() const { return mRefusal; }

    // Why that maker cannot use new namespaces here (a user namespace mapped to it, and PID and mount
    // namespaces in it), as util-linux's unshare finds it with the libraries the tests preload; empty
    // where it can.
    std::string NamespacesRefusal() const
    {
        const ProgramRun unshare = RunInNewNamespaces({"true"});
        return unshare.exitCode == 0 ? std::string() : unshare.output;
    }

    // Why a process of that maker's new namespaces cannot reach this test program, and the build it
    // lies in; empty where it can. The right to search any folder that the other user keeps where the
    // build is closed to it stays outside its namespaces, so such a build (a clone made by root with
    // mktemp -d) is out of their reach.
    std::string ProgramOutOfReach() const
    {
        return RunInNewNamespaces({"test", "-x", ThisTestProgram()}).exitCode == 0
                   ? std::string()
                   : "the test program lies in a folder closed to this maker's namespaces: " + ThisTestProgram();
    }

    // The program's run of `test`, every map refused as `refused` says ("open", "write"), or given
    // where it is empty.
    ProgramRun RunTest(const std::string& test, const std::string& refused) const
    {
        std::vector<std::string> environment;
        if (!refused.empty())
            environment = {RefusedMapPreload(), "BRIMLOW_TEST_MAP_REFUSED=" + refused};
        return Run({ThisTestProgram(), "--gtest_filter=" + test}, environment);
    }

private:
    // Runs `command` through util-linux's unshare in new namespaces, as the tests make them. A
    // sanitizer's leak check is left out: it cannot trace a PID namespace's first process and would
    // end unshare's child with an error of its own.
    ProgramRun RunInNewNamespaces(const std::vector<std::string>& command) const
    {
        std::vector<std::string> words{"unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount"};
        words.insert(words.end(), command.begin(), command.end());
        return Run(words, {ExtendedVariable("ASAN_OPTIONS", ":", "detect_leaks=0")});
    }

    static std::string RefusedMapPreload() { return PreloadVariable(BRIMLOW_REFUSED_MAP_LIBRARY); }

    // The whole environment of a run with `environment` ("NAME=value") set for it.
    std::vector<std::string> EnvironmentOfARun(std::vector<std::string> environment) const
    {
        environment.push_back("TMPDIR=" + mFolder.Path().string());
        environment.push_back("BRIMLOW_STANDIN_ROOT=" + (mFolder / "roots").string());
        if (mAnotherUser) // a cache of its own for the GPU driver's shaders, as that user's home would hold
            environment.push_back("XDG_CACHE_HOME=" + (mFolder / "cache").string());
        return EnvironmentWith(environment);
    }

    ProgramRun Run(const std::vector<std::string>& command, const std::vector<std::string>& environment = {}) const
    {
        std::vector<std::string> words = mRunner;
        words.insert(words.end(), command.begin(), command.end());
        return RunCapturingOutput(std::move(words), EnvironmentOfARun(environment),
                                  [&] { return !mAnotherUser || Became(BecomeUser(kAnotherUser, mReach)); });
    }

    std::vector<std::string> mRunner;
    bool mAnotherUser; // the runs are another user's (root runs them as a user who is not root)
    TempFolder mFolder;
    Reach mReach; // what the other user's runs must reach
    std::string mRefusal;
};

// Runs `test` of this program as `maker`: with every map of a user namespace refused, at its open and
// at its write, it must skip, saying why; with the map given, it must run in full, unless the
// machine itself refuses that maker new namespaces.
inline void ExpectSkippedOnlyWhereTheMapIsRefused(const std::string& test, NamespaceMaker maker)
{
    using ::testing::AllOf;
    using ::testing::HasSubstr;
    using ::testing::Not;
    const RestrictedTestRun run(maker);
    if (!run.Refusal().empty()) {
        GTEST_SKIP() << run.Refusal();
    }
    const std::string machineRefusal = run.NamespacesRefusal();
    const struct {
        const char* refused;
        const char* why;
    } refusals[] = {
        {"open", "opening /proc/self/uid_map failed: Permission denied"},
        {"write", "writing /proc/self/uid_map failed: Operation not permitted"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(std::string("refused at the ") + refusal.refused);
        const ProgramRun refusedRun = run.RunTest(test, refusal.refused);
        const std::string refused = AsAnotherRunsOutput(refusedRun.output);
        EXPECT_EQ(refusedRun.exitCode, 0) << refused;
        EXPECT_THAT(refused, HasSubstr("<  SKIPPED > " + test));
        if (machineRefusal.empty()) {
            EXPECT_THAT(refused,
                        HasSubstr(std::string("a new user namespace cannot be mapped here: ") + refusal.why));
        }
    }
    if (!machineRefusal.empty()) {
        GTEST_SKIP() << "this machine refuses new namespaces to this maker, so the test cannot run in full: "
                     << machineRefusal;
    }
    if (const std::string outOfReach = run.ProgramOutOfReach(); !outOfReach.empty()) {
        GTEST_SKIP() << "the test cannot run in full: " << outOfReach;
    }
    const ProgramRun givenRun = run.RunTest(test, "");
    const std::string given = AsAnotherRunsOutput(givenRun.output);
    EXPECT_EQ(givenRun.exitCode, 0) << given;
    EXPECT_THAT(given, AllOf(HasSubstr("[  PASSED  ] 1 test."), Not(HasSubstr("SKIPPED"))));
}

// A namespace test (`test`) and its runs by both makers (`byMakers`: the name of the test that runs
// it again, before the maker's), as a program runs them again as a container's root
// (ExpectPassingAsAContainersRoot): all of them in the runtime's default shape, where they skip,
// saying why; the makers' where every right is inheritable, since they take rights away.
inline std::vector<std::string> NamespaceTestsIn(ContainerShape shape, const std::string& test,
                                                 const std::string& byMakers)
{
    std::vector<std::string> tests;
    if (shape == ContainerShape::RuntimesDefault)
        tests.push_back(test);
    for (const NamespaceMaker maker : {NamespaceMaker::AUserWhoIsNotRoot, NamespaceMaker::RootWithoutSysAdmin})
        tests.push_back(byMakers + "/" + NameOf(maker));
    return tests;
}

} // namespace brimlow::test
