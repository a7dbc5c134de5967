// The budget of the host's compute cache, from the environment as the program reads it.

#include "BrimlowHost/memory/CacheBudget.h"

#include "support/HostErrorText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using brimlow::host::ReadCacheBudget;

// Checks how the compute cache's budget is read from BRIMLOW_CACHE_MIB: each case sets the
// variable, calls ReadCacheBudget and compares the bytes it returns or the text of its refusal.
// The variable belongs to the whole process, so the fixture removes it after each test.
constexpr uint64_t kMiB = uint64_t{1} << 20;

class CacheBudget : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("BRIMLOW_CACHE_MIB"); }
};

TEST_F(CacheBudget, IsAWholeNumberOfMiBOrAQuarterOfThePhysicalMemory)
{
    // Multiplied in 64 bits before the division: 4194304 pages of 4096 bytes are 16 GiB, a quarter
    // of which is 4 GiB.
    const uint64_t quarter = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE)) / 4;
    unsetenv("BRIMLOW_CACHE_MIB");
    EXPECT_EQ(ReadCacheBudget(), quarter);
    const struct {
        const char* value;
        uint64_t budget;
    } cases[] = {
        {"", quarter}, // as if unset
        {"1", kMiB},
        {"64", 64 * kMiB},
        {"0064", 64 * kMiB},
        {"17592186044415", 17592186044415 * kMiB}, // the most whose bytes a 64-bit count holds
    };
    for (const auto& c : cases) {
        setenv("BRIMLOW_CACHE_MIB", c.value, 1);
        EXPECT_EQ(ReadCacheBudget(), c.budget) << "'" << c.value << "'";
    }
}

TEST_F(CacheBudget, AnythingElseIsRefusedNamingTheVariable)
{
    // 17592186044416 is 2^44, the first value out of range: its bytes would be 2^64, one more than
    // uint64_t holds. The last case holds a raw escape byte, which the refusal must spell out as
    // text.
    const struct {
        const char* value;
        const char* quoted; // as the refusal shows it
    } cases[] = {
        {"0", "0"},
        {"-1", "-1"},
        {"1.5", "1.5"},
        {"64MiB", "64MiB"},
        {" 64", " 64"},
        {"+64", "+64"},
        {"0x40", "0x40"},
        {"17592186044416", "17592186044416"},
        {"99999999999999999999999", "99999999999999999999999"},
        {"6\x1b[2J", "6\\x1b[2J"},
    };
    for (const auto& c : cases) {
        setenv("BRIMLOW_CACHE_MIB", c.value, 1);
        EXPECT_EQ(brimlow::test::HostErrorText([] { ReadCacheBudget(); }),
                  std::string("BRIMLOW_CACHE_MIB takes a whole number of MiB from 1 to 17592186044415, not '") +
                      c.quoted + "'")
            << "'" << c.value << "'";
    }
}

} // namespace
