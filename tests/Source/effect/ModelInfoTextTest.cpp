// The numbers of the model information box.
#include "ModelButtons.h"

#include <gtest/gtest.h>

namespace {

// Tables of inputs and expected texts pin down how the information box rounds and groups its two
// kinds of number.
TEST(ModelInfoText, SplatCountsInGroupsOfThree)
{
    // A leading part of up to 1000 stays unsplit: 1000999 gives "1000 999", while 1001000 gives "1
    // 001 000".
    const struct {
        uint64_t count;
        const char* text;
    } cases[] = {{0, "0"},           {999, "999"},           {1000, "1000"},         {1001, "1 001"},
                 {999999, "999 999"}, {1000000, "1000 000"}, {1000999, "1000 999"}, {1001000, "1 001 000"},
                 {1234567, "1 234 567"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatSplatsCount(c.count), c.text) << c.count;
}

TEST(ModelInfoText, ByteSizesWithThreeSignificantDigits)
{
    // Units step by 1000 and are chosen before rounding: 999999 stays in kB, where 999.999 at
    // three digits prints as 1e+03.
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"},
                 {999, "999 B"},
                 {1000, "1 kB"},
                 {2000, "2 kB"},
                 {999999, "1e+03 kB"},
                 {1234567, "1.23 MB"},
                 {12345678901ull, "12.3 GB"},
                 {5000000000000ull, "5 TB"},
                 {7000000000000000ull, "7 PB"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetBytesize(c.bytes), c.text) << c.bytes;
}

} // namespace
