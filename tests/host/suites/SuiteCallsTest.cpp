// The suites as a plug-in calls them: C functions, through whose frames no C++ exception may pass.
// A failure of the host's own code reaches the plug-in as the error code a host answers.

#include "BrimlowHost/Host.h"
#include "ae/EffectSuites.h"
#include "support/AddressSpaceLimit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

using brimlow::host::Host;
using ::testing::ElementsAre;

const AEGP_ItemSuite9& ItemSuite(Host& host)
{
    const void* suite = nullptr;
    EXPECT_EQ(host.GetSuites().Acquire(kAEGPItemSuite, kAEGPItemSuiteVersion9, &suite), kSPNoError);
    host.GetSuites().Release(kAEGPItemSuite, kAEGPItemSuiteVersion9);
    return *static_cast<const AEGP_ItemSuite9*>(suite);
}

// A name that is no UTF-16 text (a lone surrogate) makes the host's conversion throw: the call
// answers A_Err_GENERIC, makes nothing, and the host's log keeps the reason.
TEST(SuiteCalls, AnExceptionOfTheHostIsAGenericError)
{
    Host host;
    const std::vector<A_UTF16Char> name{u'x', 0xD800, 0};
    AEGP_ItemH folder = nullptr;
    EXPECT_EQ(ItemSuite(host).AEGP_CreateNewFolder(name.data(), nullptr, &folder), A_Err_GENERIC);
    EXPECT_EQ(folder, nullptr);
    EXPECT_THAT(host.GetLog().GetEntries(), ElementsAre("A suite call failed: Invalid UTF-16"));
}

// A handle larger than any memory answers null, as a host answers a request it cannot meet, and the
// host's log says why. (The sanitizer lane, whose allocator ends the program at such a request,
// leaves out the tests named ...AShortageOfMemory....)
TEST(SuiteCalls, AShortageOfMemoryForAHandleAnswersNull)
{
    Host host;
    const void* suite = nullptr;
    ASSERT_EQ(host.GetSuites().Acquire(kPFHandleSuite, kPFHandleSuiteVersion1, &suite), kSPNoError);
    const auto& handles = *static_cast<const PF_HandleSuite1*>(suite);
    EXPECT_EQ(handles.host_new_handle(A_u_longlong{1} << 62), nullptr);
    host.GetSuites().Release(kPFHandleSuite, kPFHandleSuiteVersion1);
    EXPECT_THAT(host.GetLog().GetEntries(), ElementsAre("A suite call failed: std::bad_alloc"));
}

// Memory that runs out in the host's code is A_Err_ALLOC for the plug-in. In a process of its own
// (a death test), under a limit of its address space; the sanitizer lane, whose shadow memory
// cannot fit under a limit, leaves out the suites named ...UnderLimits.
TEST(SuiteCallsUnderLimits, AShortageOfMemoryIsAnAllocationError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Host host;
            const AEGP_ItemSuite9& items = ItemSuite(host);
            std::vector<A_UTF16Char> name(size_t{24} << 20, u'x'); // its UTF-8 copy does not fit
            name.back() = 0;
            AEGP_ItemH folder = nullptr;
            A_Err error = A_Err_NONE;
            {
                const brimlow::test::AddressSpaceLimit limit(size_t{8} << 20);
                error = items.AEGP_CreateNewFolder(name.data(), nullptr, &folder);
            }
            std::cerr << "error " << error << ", folder " << (folder != nullptr) << "\n";
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^error 4, folder 0\n$");
}

} // namespace
