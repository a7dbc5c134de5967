// Outputs in a folder that other users may write, as /tmp: a link that another user planted at an
// output's name, or in place of its folder, is refused before any work, in one line naming the link
// and its owner, and nothing is written anywhere; the user's own links and root's lead a write as
// before.

#include "InFolder.h"
#include "RunProgram.h"
#include "TorusProject.h"
#include "support/BecomingAnotherUser.h"
#include "support/ContainerShapes.h"
#include "support/PlantedTargets.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace brimlow::test;
namespace fs = std::filesystem;

class SharedFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = SharedFolder::WhyNot(); !why.empty())
            GTEST_SKIP() << why;
        fs::copy_file(std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply", mShared / "m.ply");
        WriteProject(mShared / "p.json", TorusProject());
    }

    // The names in the shared folder, sorted.
    std::vector<std::string> Names() const { return mShared.Folder().Names(); }

    SharedFolder mShared;
};

// Every output of every command that writes one, planted as another user's link to a file of root's
// (or in place of its folder): each run is refused with the one line of the rule, exit code 1,
// before the plug-ins are loaded (a library that is none would fail the run otherwise), and nothing
// is written. Two outputs that lead to one file through such links are refused as such too.
TEST_F(SharedFoldersTest, AnotherUsersLinkAtAnOutputIsRefusedBeforeAnyWork)
{
    mShared.Folder().Write("bad.so", "not a library");
    for (const char* name : {"out.png", "out.ply", "out.json", "also.png", "project.json"})
        mShared.Link(name, mShared / (std::string(name) == "project.json" ? "p.json" : "victim.txt"), kAnotherUser);
    mShared.Link("folder", mShared / "victims", kAnotherUser);
    const std::string link = " is a symbolic link of another user, nobody (uid " + std::to_string(kAnotherUser) +
                             "), which is not followed\n";
    const struct {
        std::string arguments;
        std::string refused; // the output refused, then the link named
    } cases[] = {
        {"render {m.ply} --plugin {bad.so} --size 8x8 -o {out.png}", "render: {out.png}: cannot be written: {out.png}"},
        {"text Hi -o {out.png}", "text: {out.png}: cannot be written: {out.png}"},
        {"ui --plugin {bad.so} --panel {out.png} --overlay {also.png}", "ui: {out.png}: cannot be written: {out.png}"},
        {"export {m.ply} --plugin {bad.so} -o {out.ply}", "export: {out.ply}: cannot be written: {out.ply}"},
        {"press export --project {p.json} --plugin {bad.so} -o {out.ply}",
         "press: {out.ply}: cannot be written: {out.ply}"},
        {"press reset --project {project.json} --plugin {bad.so} --save",
         "press: {project.json}: cannot be written: {project.json}"},
        {"project save {p.json} {out.json} --plugin {bad.so}", "project save: {out.json}: cannot be written: {out.json}"},
        {"project new {folder}/new.json", "project new: {folder}/new.json: cannot be written: {folder}"},
    };
    const std::vector<std::string> names = Names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = RunProgram(InFolder(c.arguments, mShared.Path()));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, InFolder("brimlow " + c.refused, mShared.Path()) + link);
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(mShared.Amiss(), std::vector<std::string>{});
    }
}

// The user's own link leads the effect's export, and root's link leads a run of another user: each
// writes the file its link names, and the link stays.
TEST_F(SharedFoldersTest, TheUsersOwnLinksAndRootsLeadAWrite)
{
    mShared.Link("own.ply", "own-file.ply", ::geteuid());
    const ProgramRun own = RunProgram(InFolder("export {m.ply} -o {own.ply}", mShared.Path()));
    EXPECT_EQ(own.exitCode, 0) << own.output;
    EXPECT_TRUE(fs::is_regular_file(mShared / "own-file.ply"));
    EXPECT_TRUE(fs::is_symlink(mShared / "own.ply"));

    // Another user, with a stand-ins' root of its own; it keeps, of root's rights, the reading of any
    // file and the search of any folder only where the build lies in a folder closed to that user.
    mShared.Link("roots.png", "for-another.png", 0);
    fs::create_directory(mShared / "stand-ins");
    ASSERT_TRUE(GiveToAnotherUser(mShared / "stand-ins", 0755));
    const std::string standIns = "BRIMLOW_STANDIN_ROOT=" + (mShared / "stand-ins").string();
    const Reach reach = ReachOfTheProgram({"roots.png"}, mShared.Path(), {standIns});
    const UserChange change = BecomingUser(kAnotherUser, reach);
    if (!Became(change))
        GTEST_SKIP() << WhyNotAsUser(kAnotherUser, reach);
    const bool keepTheReading = change.outcome == UserChange::KeepingTheReading;
    const std::string user = std::to_string(kAnotherUser);
    const ProgramRun another = RunProgram(
        InFolder("text Hi --size 12 -o {roots.png}", mShared.Path()), true,
        standIns + " setpriv --reuid=" + user + " --regid=" + user + " --clear-groups " +
            (keepTheReading ? "--inh-caps=+dac_read_search --ambient-caps=+dac_read_search" : "--inh-caps=-all"));
    EXPECT_EQ(another.exitCode, 0) << another.output;
    struct stat written {};
    ASSERT_EQ(::stat((mShared / "for-another.png").c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, kAnotherUser);
    EXPECT_TRUE(fs::is_symlink(mShared / "roots.png"));
    EXPECT_EQ(mShared.Amiss(), std::vector<std::string>{});
}

// The run of another user above, run again as a container's root (support/ContainerShapes.h): where
// the runtime withholds the reading of every file, it runs without it or skips, saying why.
class SharedFoldersAsAContainersRoot : public ::testing::TestWithParam<ContainerShape> {};

TEST_P(SharedFoldersAsAContainersRoot, AnotherUsersRunPassesOrSkipsSayingWhy)
{
    ExpectPassingAsAContainersRoot(GetParam(), {"SharedFoldersTest.TheUsersOwnLinksAndRootsLeadAWrite"});
}

INSTANTIATE_TEST_SUITE_P(Shapes, SharedFoldersAsAContainersRoot, ContainerShapes(), TestNameOfShape);

} // namespace
