// A command run without capabilities (support/Capabilities.h) holds them in none of its sets, also
// where every capability is inheritable, as a privileged container's root holds them.

#include "support/Capabilities.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(Capabilities, ACommandRunWithoutSomeHoldsThemInNoSet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user runs a command without capabilities it holds";
    // These bits must name the same capabilities as the words given to WithoutCapabilities below.
    const unsigned long long dropped = (1ull << CAP_SYS_ADMIN) | (1ull << CAP_DAC_READ_SEARCH);
    const struct {
        const char* what;
        std::vector<std::string> runner;
    } rows[] = {
        {"as this process is", {}},
        {"where every capability is inheritable", {BRIMLOW_CONTAINER_ROOT_PROGRAM, "PrivilegedBefore2022"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> words = row.runner;
        // The order matters: the runner, if any, first makes the capabilities inheritable, then
        // setpriv drops the two, then cat starts and prints its own status, showing what survived
        // each exec.
        for (const std::string& word : brimlow::test::WithoutCapabilities({"sys_admin", "dac_read_search"}))
            words.push_back(word);
        words.insert(words.end(), {"cat", "/proc/self/status"});
        const brimlow::test::ProgramRun status =
            brimlow::test::RunCapturingOutput(words, brimlow::test::EnvironmentWith({}));
        // Stops here when a command of the chain failed, since the output would then hold no sets
        // and Bits throws on an empty string.
        ASSERT_EQ(status.exitCode, 0) << status.output;
        std::map<std::string, std::string> rights = brimlow::test::RightsIn(status.output);
        for (const char* set : {"CapBnd", "CapInh", "CapPrm", "CapEff", "CapAmb"})
            EXPECT_EQ(brimlow::test::Bits(rights[set]) & dropped, 0u) << set << " " << rights[set];
        // Without this check, a command stripped of every capability would pass the loop above as
        // well.
        EXPECT_NE(brimlow::test::Bits(rights["CapEff"]) & (1ull << CAP_CHOWN), 0u) << "the others are kept";
    }
}

} // namespace
