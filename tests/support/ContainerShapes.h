#pragma once

// A test program's tests that need a right a container may withhold, or that take rights away from
// what they run, run again as a container's root (ContainerRoot.cpp, BRIMLOW_CONTAINER_ROOT_PROGRAM),
// as the namespace tests are run again by their makers (RestrictedNamespaces.h): so that a test
// that would fail for a container's machine fails on every machine. Two shapes: a container
// runtime's default rights, where such a test must skip, saying why, or run without the right; and
// a privileged container of a runtime released before 2022, whose root holds every capability as an
// inheritable one too, where a capability a test drops comes back at exec unless it is dropped from
// every set. Each program reruns one test of each kind of run it makes, in one process a shape.

#include "support/Capabilities.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/TestProgramRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace brimlow::test {

enum class ContainerShape { RuntimesDefault, PrivilegedBefore2022 };

// Both, as a test's parameters.
inline auto ContainerShapes()
{
    return ::testing::Values(ContainerShape::RuntimesDefault, ContainerShape::PrivilegedBefore2022);
}

// The shape's name, as container_root takes it and as the test's name carries it.
inline const char* NameOf(ContainerShape shape)
{
    return shape == ContainerShape::RuntimesDefault ? "RuntimesDefault" : "PrivilegedBefore2022";
}

// The name a test's parameter gives it (a name of its own: a test may take the namespace makers' too).
inline std::string TestNameOfShape(const ::testing::TestParamInfo<ContainerShape>& shape)
{
    return NameOf(shape.param);
}

inline void PrintTo(ContainerShape shape, std::ostream* out)
{
    *out << NameOf(shape);
}

namespace detail {

// Expects a program started as a container's root of `shape` to have the rights a runtime gives it,
// so that a shape made wrong (a filter with no_new_privs, a namespace let through) fails the test
// instead of letting the tests run with rights a container withholds.
inline void ExpectTheShape(ContainerShape shape)
{
    const auto run = [&](std::vector<std::string> command) {
        command.insert(command.begin(), {BRIMLOW_CONTAINER_ROOT_PROGRAM, NameOf(shape)});
        return RunCapturingOutput(std::move(command), EnvironmentWith({}));
    };
    std::map<std::string, std::string> own = RightsIn(FileBytes("/proc/self/status"));
    const ProgramRun status = run({"cat", "/proc/self/status"});
    ASSERT_EQ(status.exitCode, 0) << status.output;
    std::map<std::string, std::string> rights = RightsIn(status.output);
    EXPECT_EQ(rights["NoNewPrivs"], "0");
    if (shape == ContainerShape::PrivilegedBefore2022) {
        EXPECT_EQ(rights["Seccomp"], own["Seccomp"]);
        EXPECT_EQ(rights["CapInh"], own["CapPrm"]);
        return;
    }
    // The runtime's default capabilities (chown, dac_override, fowner, fsetid, kill, setgid, setuid,
    // setpcap, net_bind_service, net_raw, sys_chroot, mknod, audit_write, setfcap), of this process's.
    const unsigned long long runtimes = 0xa80425fbull & Bits(own["CapBnd"]);
    EXPECT_EQ(rights["Seccomp"], "2");
    EXPECT_EQ(Bits(rights["CapBnd"]), runtimes);
    EXPECT_EQ(Bits(rights["CapPrm"]), runtimes);
    EXPECT_EQ(Bits(rights["CapEff"]), runtimes);
    EXPECT_EQ(Bits(rights["CapInh"]), 0u);
    EXPECT_EQ(Bits(rights["CapAmb"]), 0u);
    // A user namespace needs no capability: only the filter refuses it.
    const ProgramRun unshare = run({"unshare", "--user", "true"});
    EXPECT_NE(unshare.exitCode, 0) << "a new user namespace let through: " << unshare.output;
}

} // namespace detail

// Runs `tests` (each by its whole name) of this program again, in one process, as a container's
// root of `shape`: each must run, and none fail. The shape is made from a root that holds every
// right a container's may hold, CAP_SYS_ADMIN among them (the runtime's filter is installed without
// no_new_privs, as a runtime installs it); elsewhere the test skips, saying why.
inline void ExpectPassingAsAContainersRoot(ContainerShape shape, const std::vector<std::string>& tests)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user runs as a container's root";
    if (!HoldsCapability(CAP_SYS_ADMIN)) {
        GTEST_SKIP() << "a container's root is made here from a root that holds CAP_SYS_ADMIN, and this run "
                        "lacks it (as a container's own root does)";
    }
    detail::ExpectTheShape(shape);
    if (::testing::Test::HasFatalFailure())
        return;
    std::string filter;
    for (const std::string& test : tests)
        filter += (filter.empty() ? "" : ":") + test;
    const ProgramRun run = RunCapturingOutput(
        {BRIMLOW_CONTAINER_ROOT_PROGRAM, NameOf(shape), ThisTestProgram(), "--gtest_filter=" + filter},
        EnvironmentWith({}));
    const std::string output = AsAnotherRunsOutput(run.output);
    EXPECT_EQ(run.exitCode, 0) << output;
    for (const std::string& test : tests)
        EXPECT_NE(output.find("[ RUN      ] " + test + "\n"), std::string::npos) << test << " not run\n" << output;
}

} // namespace brimlow::test
