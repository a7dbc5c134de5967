// A process of a test that becomes another user keeps, of root's privileges, the reading of every
// file only where a place it must reach is closed to that user, and no other privilege, in none of
// the sets an exec carries (support/BecomingAnotherUser.h).

#include "support/AnotherUsersFile.h"
#include "support/BecomingAnotherUser.h"
#include "support/Capabilities.h"
#include "support/ContainerShapes.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using brimlow::test::kAnotherUser;
using std::filesystem::perms;

// Where a place is closed to the user and the right cannot be given (a container's root), the
// closed place is named instead.
TEST(BecomingAnotherUser, KeepsTheReadingOfEveryFileOnlyWhereAPlaceIsClosedToTheUser)
{
    if (const std::string why = brimlow::test::WhyNotAsUser(kAnotherUser, {}); !why.empty())
        GTEST_SKIP() << why;
    const brimlow::test::TempFolder folder;
    const std::filesystem::path open = folder / "open";
    const std::filesystem::path closed = folder / "closed";
    std::filesystem::create_directory(open);
    std::filesystem::create_directory(closed);
    std::filesystem::permissions(folder.Path(), perms::owner_all | perms::others_read | perms::others_exec);
    std::filesystem::permissions(open, perms::owner_all | perms::others_read | perms::others_exec);
    std::filesystem::permissions(closed, perms::owner_all);
    const struct {
        const char* what;
        std::vector<std::filesystem::path> places;
        unsigned long long kept;
    } rows[] = {
        {"every place open, one not made yet", {open, open / "later" / "file"}, 0},
        {"a place closed", {open, closed}, 1ull << CAP_DAC_READ_SEARCH},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const brimlow::test::Reach reach(row.places);
        if (const std::string why = brimlow::test::WhyNotAsUser(kAnotherUser, reach); !why.empty()) {
            EXPECT_EQ(why, closed.string() + " is closed to user 65534, to whom this process cannot give root's "
                                             "reading of every file (CAP_DAC_READ_SEARCH)");
            continue;
        }
        const brimlow::test::ProgramRun status =
            brimlow::test::RunCapturingOutput({"cat", "/proc/self/status"}, brimlow::test::EnvironmentWith({}), [&] {
                return brimlow::test::Became(brimlow::test::BecomeUser(kAnotherUser, reach));
            });
        ASSERT_EQ(status.exitCode, 0) << status.output;
        std::map<std::string, std::string> rights = brimlow::test::RightsIn(status.output);
        for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
            EXPECT_EQ(brimlow::test::Bits(rights[set]), row.kept) << set;
    }
}

// The test above, run again as a container's root (support/ContainerShapes.h): where the runtime
// withholds the right the user may keep, and where every right is inheritable.
class SupportAsAContainersRoot : public ::testing::TestWithParam<brimlow::test::ContainerShape> {};

TEST_P(SupportAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(
        GetParam(), {"BecomingAnotherUser.KeepsTheReadingOfEveryFileOnlyWhereAPlaceIsClosedToTheUser"});
}

INSTANTIATE_TEST_SUITE_P(Shapes, SupportAsAContainersRoot, brimlow::test::ContainerShapes(),
                         brimlow::test::TestNameOfShape);

} // namespace
