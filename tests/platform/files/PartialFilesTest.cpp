// The form of the partial files that every writer of this system gives, and how a process tells its
// own partial files from every other file.

#include <StandInFiles/PartialFiles.h>

#include "support/LongFileNames.h"
#include "support/Namespaces.h"
#include "support/RestrictedNamespaces.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using standin::IsPartialFileNameOf;
using standin::kPartialFileEndingLength;
using standin::PartialFileName;
using standin::PartialFileOwner;

constexpr PartialFileOwner kProcess{0x3039, 0x0123456789abcdef};
constexpr size_t kNameMax = 255;

TEST(PartialFiles, TheNameHoldsTheProcessItsSpaceAndARandomNumberAfterTheTarget)
{
    EXPECT_EQ(PartialFileName("/d/frame.png", kProcess, 0x9f3e2a1b, kNameMax),
              "/d/frame.png.00003039.0123456789abcdef.9f3e2a1b.saving");
    EXPECT_EQ(PartialFileName("Clipboard", {0x7fffffff, 0xffffffffffffffff}, 0, kNameMax),
              "Clipboard.7fffffff.ffffffffffffffff.00000000.saving");
    EXPECT_EQ(kPartialFileEndingLength, std::string(".00003039.0123456789abcdef.9f3e2a1b.saving").size());
}

// Cut at the end of the target's name where the whole would be too long, never inside a character,
// and the matcher takes exactly that cut.
TEST(PartialFiles, ALongTargetIsCutSoThatTheWholeFits)
{
    for (const auto& c : brimlow::test::LongFileNames(kNameMax, kPartialFileEndingLength)) {
        SCOPED_TRACE(c.name.size());
        const std::string partial = PartialFileName(c.name, kProcess, 1, kNameMax).native();
        EXPECT_EQ(partial.size(), c.partialLength);
        EXPECT_TRUE(brimlow::test::BeginsAsTheTarget(partial, c.name, kPartialFileEndingLength));
        EXPECT_TRUE(IsPartialFileNameOf(partial, c.name, kNameMax, kProcess));
    }
}

TEST(PartialFiles, OnlyAProcesssOwnNamesOfTheExactFormAreItsPartialFiles)
{
    const std::string cut(kNameMax - kPartialFileEndingLength + 1, 'b'); // its partial file keeps one byte less
    const std::string ending = ".00003039.0123456789abcdef.0000abcd.saving";
    const struct {
        std::string name;
        std::string target; // empty: any
        bool own;
    } cases[] = {
        {"Clipboard" + ending, "Clipboard", true},
        {"Clipboard.00003038.0123456789abcdef.0000abcd.saving", "Clipboard", false}, // another process's
        {"Clipboard.00003039.0123456789abcdee.0000abcd.saving", "Clipboard", false}, // of its id in another space
        {"Clipboard.00003039.0000abcd.saving", "Clipboard", false},                  // the form without a space
        {"Clipboard.3039.0123456789abcdef.0000abcd.saving", "Clipboard", false},
        {"Clipboard.00003039.0123456789ABCDEF.0000abcd.saving", "Clipboard", false},
        {"Clipboard.00003039.0123456789abcdef.0000ABCD.saving", "Clipboard", false},
        {"Clipboard.00003039.0123456789abcdef.000abcd.saving", "Clipboard", false},
        {"Clipboard.00003039.0123456789abcdef.0000abcdx.saving", "Clipboard", false},
        {"Clipboard.00003039.0123456789abcdef.0000abcd.sav", "Clipboard", false},
        {"Clipboard" + ending + ".saving", "Clipboard", false},
        {"Clip" + ending, "Clipboard", false}, // a prefix, where the whole name fits
        {"Other" + ending, "Clipboard", false},
        {"Clipboard.AbC123.saving", "Clipboard", false}, // forms of other writers
        {"a.json" + ending, "", true},
        {"report.final.saving", "", false},
        {"a.json.0000abcd.saving", "", false},
        {"a.json.00003039.0000abcd.saving", "", false},
        {ending, "", false},
        {cut.substr(0, cut.size() - 1) + ending, cut, true},
        {cut.substr(0, cut.size() - 2) + ending, cut, false}, // any shorter prefix is another name
        {"\xc3\xa9" + ending, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " of " + c.target);
        EXPECT_EQ(IsPartialFileNameOf(c.name, c.target, kNameMax, kProcess), c.own);
    }
}

// Made in the held folder under a new name of this process's each time, with the mode asked for,
// never over a file.
TEST(PartialFiles, EachPartialFileIsNewAndOfThisProcess)
{
    const brimlow::test::TempFolder folder("brimlow-partial-files");
    const int held = ::open(folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const ::mode_t mask = ::umask(0);
    std::string first;
    std::string second;
    const int one = standin::MakePartialFileIn(held, "store", first, 0600);
    const int two = standin::MakePartialFileIn(held, "store", second, 0644);
    ::umask(mask);
    ::close(held);
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    ::close(one);
    ::close(two);
    EXPECT_NE(first, second);
    for (const auto& [partial, mode] : {std::pair{first, 0600}, std::pair{second, 0644}}) {
        EXPECT_TRUE(IsPartialFileNameOf(partial, "store", kNameMax, standin::ThisProcessAsOwner())) << partial;
        struct stat status {};
        ASSERT_EQ(::stat((folder / partial).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, static_cast<::mode_t>(mode)) << partial;
    }
}

// A process started in this process's PID namespace, or as the first process of a new one (a
// container's), alive with its namespace until the object goes, so that no later namespace takes
// its place; it tells its id and the mark of its space as it sees them.
class ProcessOfASpace {
public:
    explicit ProcessOfASpace(bool inANewNamespace)
    {
        int answer[2];
        if (::pipe(answer) != 0)
            return;
        if (inANewNamespace) {
            const brimlow::test::FirstProcess first =
                brimlow::test::StartAsFirstProcessOfANewPidNamespace(&TellThenWait, &answer[1]);
            mChild = first.id;
            mRefusal = first.refusal;
        } else if ((mChild = ::fork()) == 0) {
            TellThenWait(&answer[1]);
        }
        ::close(answer[1]); // the test reads no answer once no process of the space can give one
        PartialFileOwner owner;
        if (::read(answer[0], &owner, sizeof(owner)) == sizeof(owner))
            mOwner = owner;
        ::close(answer[0]);
    }
    ~ProcessOfASpace()
    {
        if (mChild > 0) {
            ::kill(mChild, SIGKILL);
            ::waitpid(mChild, nullptr, 0);
        }
    }
    ProcessOfASpace(const ProcessOfASpace&) = delete;
    ProcessOfASpace& operator=(const ProcessOfASpace&) = delete;

    // None where no namespace can be made or used (Refusal says why).
    const std::optional<PartialFileOwner>& Owner() const { return mOwner; }
    const std::string& Refusal() const { return mRefusal; }

private:
    // The child: tells the test who it is on `answer`, then waits to be ended.
    static int TellThenWait(void* answer)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // ends with the test
        const int file = *static_cast<const int*>(answer);
        const PartialFileOwner self = standin::ThisProcessAsOwner();
        if (::write(file, &self, sizeof(self)) != sizeof(self))
            ::_exit(1);
        for (;;)
            ::pause();
    }

    pid_t mChild = -1;
    std::optional<PartialFileOwner> mOwner;
    std::string mRefusal;
};

// Processes of two containers may have one id: the first of each PID namespace has id 1. Their
// marks differ, so neither takes the other's partial files for its own; the processes of one
// namespace share the mark.
TEST(PartialFiles, TheSpacesMarkTellsProcessesOfOneIdInTwoContainersApart)
{
    const PartialFileOwner self = standin::ThisProcessAsOwner();
    const ProcessOfASpace sibling(false);
    ASSERT_TRUE(sibling.Owner());
    EXPECT_EQ(sibling.Owner()->space, self.space);
    EXPECT_NE(sibling.Owner()->process, self.process);

    const ProcessOfASpace first(true);
    const ProcessOfASpace second(true);
    if (!first.Refusal().empty() || !second.Refusal().empty())
        GTEST_SKIP() << (first.Refusal().empty() ? second.Refusal() : first.Refusal());
    ASSERT_TRUE(first.Owner() && second.Owner()) << "each first process tells who it is";
    EXPECT_EQ(first.Owner()->process, 1);
    EXPECT_EQ(second.Owner()->process, 1);
    EXPECT_NE(first.Owner()->space, second.Owner()->space);
    EXPECT_NE(first.Owner()->space, self.space);
}

// Where a machine's policy refuses a user namespace its map, the test above skips, saying why.
class PartialFilesWhereNamespacesAreRestricted : public ::testing::TestWithParam<brimlow::test::NamespaceMaker> {};

TEST_P(PartialFilesWhereNamespacesAreRestricted, TheContainersTestSkipsOnlyWhereTheMapIsRefused)
{
    brimlow::test::ExpectSkippedOnlyWhereTheMapIsRefused(
        "PartialFiles.TheSpacesMarkTellsProcessesOfOneIdInTwoContainersApart", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Makers, PartialFilesWhereNamespacesAreRestricted, brimlow::test::NamespaceMakers(),
                         brimlow::test::TestNameOf);

// The namespace tests, run again as a container's root.
class PartialFilesAsAContainersRoot : public ::testing::TestWithParam<brimlow::test::ContainerShape> {};

TEST_P(PartialFilesAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(
        GetParam(), brimlow::test::NamespaceTestsIn(GetParam(), "PartialFiles.TheSpacesMarkTellsProcessesOfOneIdInTwoContainersApart",
                                                    "Makers/PartialFilesWhereNamespacesAreRestricted.TheContainersTestSkipsOnlyWhereTheMapIsRefused"));
}

INSTANTIATE_TEST_SUITE_P(Shapes, PartialFilesAsAContainersRoot, brimlow::test::ContainerShapes(),
                         brimlow::test::TestNameOfShape);

} // namespace
