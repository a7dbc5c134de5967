/*
 * Checks how a filter's extensions are joined into one string.
 */
#include "PluginBase/Misc/FileFilters.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilters, JoinsExtensionsWithPrefixAndSeparator)
{
    struct Case {
        std::vector<std::string> mExtensions;
        const char* mSeparator;
        const char* mPrefix;
        const char* mExpected;
    };
    // The prefix goes before each extension but the separator only between two, so one extension
    // gets no separator and an empty list gives the empty string.
    const Case cases[] = {
        {{"ply", "splat"}, ";", "*.", "*.ply;*.splat"},
        {{"ply", "splat"}, ", ", "", "ply, splat"},
        {{"ply"}, ";", "*.", "*.ply"},
        {{}, ";", "*.", ""},
    };
    for (const Case& test : cases) {
        const qe::FileFilters filters{"Models", test.mExtensions};
        EXPECT_EQ(filters.GetExtensionsStr(test.mSeparator, test.mPrefix), test.mExpected) << test.mExpected;
    }
}

} // namespace
