/*
 * Pins the plug-in's version numbers, its text and its packed form, and the bit layout of
 * PF_VERSION that the packed form relies on. A new release has to change the expected numbers here
 * too.
 */
#include "PluginBase/Version.h"

#include "ae/Effect.h"

#include <gtest/gtest.h>

TEST(Version, TextAndPackedFormComeFromTheSameNumbers)
{
    EXPECT_EQ(qe::GetMajorVersion(), 1);
    EXPECT_EQ(qe::GetMinorVersion(), 3);
    EXPECT_EQ(qe::GetBugVersion(), 5);
    EXPECT_FALSE(qe::IsBetaVersion());
    EXPECT_EQ(qe::GetVersionString(), "v1.3.5");
    EXPECT_EQ(qe::GetPackedVersion(), 634368u);
    EXPECT_EQ(qe::GetPackedVersion(), PF_VERSION(qe::GetMajorVersion(), qe::GetMinorVersion(), qe::GetBugVersion(),
                                                 PF_Stage_RELEASE, 0));
}

TEST(Version, PackedLayout)
{
    // For 1.3.5 release: (1 << 19) + (3 << 15) + (5 << 11) + (3 << 9) = 634368. Beta has stage 2,
    // hence 512 less; 511 fills the nine build bits below the stage.
    const struct {
        A_u_long packed;
        A_u_long expected;
    } cases[] = {
        {PF_VERSION(1, 3, 5, PF_Stage_RELEASE, 0), 634368},
        {PF_VERSION(1, 3, 5, PF_Stage_BETA, 0), 633856},
        {PF_VERSION(1, 3, 6, PF_Stage_RELEASE, 0), 0x9B600},
        {PF_VERSION(9, 0, 0, PF_Stage_DEVELOP, 0), (1u << 26) | (1u << 19)}, // major bit 3 goes to bit 26
        {PF_VERSION(0, 0, 0, PF_Stage_DEVELOP, 511), 511},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.packed, c.expected);
}
