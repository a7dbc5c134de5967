#pragma once

// Comparing stores of many megabytes: where they differ is said in a line, not by printing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace brimlow::test {

// Whether two byte strings are the same; where not, their sizes and the first byte at which they
// differ.
inline ::testing::AssertionResult SameBytes(std::string_view found, std::string_view expected)
{
    if (found == expected)
        return ::testing::AssertionSuccess();
    const size_t common = std::min(found.size(), expected.size());
    const size_t at = std::mismatch(found.begin(), found.begin() + common, expected.begin()).first - found.begin();
    return ::testing::AssertionFailure() << found.size() << " bytes where " << expected.size()
                                         << " were expected, first differing at byte " << at;
}

} // namespace brimlow::test
