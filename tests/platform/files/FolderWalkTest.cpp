// Paths walked under the rule for links: a link is followed only where its owner is the walking user
// or root, and where it has another name only in a folder no other user may write, wherever it stands
// on the path; everything else walks as the kernel walks it.

#include "StandInFiles/HeldFolder.h"

#include "LockTakers.h"
#include "support/AnotherUsersFile.h"
#include "support/AnotherUsersProcess.h"
#include "support/ContainerShapes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::test::kAnotherUser;

// Whose a planted link is, as the walking user sees it.
enum class Owner { Self, Root, Other };

struct Link {
    std::string name; // in the test's folder
    std::string text;
    Owner owner;
    std::string secondName = {}; // a second name of the link itself (a hard link), made after it
};

// One walk: the links planted before it, the path walked, and what it comes to: "place FOLDER NAME"
// (FOLDER relative to the test's folder, "." for itself), "folder FOLDER", "refused PATH" (relative
// to the test's folder) or the errno's name.
struct WalkCase {
    std::vector<Link> links;
    std::string path;
    std::string found;
};

uid_t UidOf(Owner owner, uid_t self)
{
    switch (owner) {
    case Owner::Self:
        return self;
    case Owner::Root:
        return 0;
    case Owner::Other:
        break;
    }
    return self == kAnotherUser ? kAnotherUser - 1 : kAnotherUser;
}

const char* ErrorName(int error)
{
    switch (error) {
    case ENOENT:
        return "ENOENT";
    case ENOTDIR:
        return "ENOTDIR";
    case EISDIR:
        return "EISDIR";
    case ELOOP:
        return "ELOOP";
    case EACCES:
        return "EACCES";
    default:
        return strerrorname_np(error);
    }
}

class FolderWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared as /tmp is: every user may write it, and only an entry's owner may remove the entry.
        ASSERT_EQ(::chmod(mDir.Path().c_str(), 01777), 0);
        for (const char* folder : {"sub", "far"})
            fs::create_directory(mDir / folder);
        mDir.Write("real.txt", "real");
    }

    void Plant(const std::vector<Link>& links, uid_t self) const
    {
        for (const Link& link : links) {
            fs::create_symlink(link.text, mDir / link.name);
            ASSERT_EQ(::lchown((mDir / link.name).c_str(), UidOf(link.owner, self), 0), 0) << link.name;
            if (link.secondName.empty())
                continue;
            // linkat without AT_SYMLINK_FOLLOW names the link itself
            const fs::path second = mDir / link.secondName;
            ASSERT_EQ(::linkat(AT_FDCWD, (mDir / link.name).c_str(), AT_FDCWD, second.c_str(), 0), 0) << second;
        }
    }

    // The folder a descriptor holds, relative to the test's folder.
    std::string Named(int folder) const
    {
        struct stat held {};
        ::fstat(folder, &held);
        for (const char* name : {".", "sub", "far", "made", "made/deeper"}) {
            struct stat status {};
            if (::stat((mDir / name).c_str(), &status) == 0 && status.st_ino == held.st_ino &&
                status.st_dev == held.st_dev)
                return name;
        }
        return "elsewhere";
    }

    std::string Stopped(const standin::WalkStop& stop) const
    {
        if (!stop.Refused())
            return ErrorName(stop.error);
        const std::string at = stop.at;
        const std::string prefix = mDir.Path().string() + "/";
        return "refused " + (at.starts_with(prefix) ? at.substr(prefix.size()) : at);
    }

    std::string Place(const std::string& path) const
    {
        standin::WalkStop stop;
        char name[NAME_MAX + 1];
        const int folder = standin::WalkToPlace((mDir / path).c_str(), name, stop);
        if (folder < 0)
            return Stopped(stop);
        const std::string found = "place " + Named(folder) + " " + name;
        ::close(folder);
        return found;
    }

    std::string Folder(const std::string& path, standin::MissingFolders missing) const
    {
        standin::WalkStop stop;
        const int folder = standin::WalkToFolder((mDir / path).c_str(), missing, stop);
        if (folder < 0)
            return Stopped(stop);
        const std::string found = "folder " + Named(folder);
        ::close(folder);
        return found;
    }

    brimlow::test::TempFolder mDir{"brimlow-folder-walk"};
};

const std::vector<WalkCase> kPlaces = {
    {{}, "new.txt", "place . new.txt"},
    {{}, "sub/../far/x.txt", "place far x.txt"},
    {{{"own.txt", "real.txt", Owner::Self}}, "own.txt", "place . real.txt"},
    {{{"roots.txt", "sub/new.txt", Owner::Root}}, "roots.txt", "place sub new.txt"},
    {{{"other.txt", "real.txt", Owner::Other}}, "other.txt", "refused other.txt"},
    {{{"otherdir", "far", Owner::Other}}, "otherdir/x.txt", "refused otherdir"},
    {{{"owndir", "far", Owner::Self}}, "owndir/x.txt", "place far x.txt"},
    {{{"hop.txt", "other.txt", Owner::Self}, {"other.txt", "real.txt", Owner::Other}}, "hop.txt", "refused other.txt"},
    {{{"chain.txt", "sub/hop.txt", Owner::Self}, {"sub/hop.txt", "../far/end.txt", Owner::Root}},
     "chain.txt",
     "place far end.txt"},
    // A link with a second name: followed where the folder holding the name is its owner's, or root's,
    // and no other user may write it ("sub", as a tree copied with cp -al into a user's own folder);
    // refused where others may write it (the test's folder), whose second name anyone could have made.
    {{{"sub/roots.txt", "../real.txt", Owner::Root, "second.txt"}}, "second.txt", "refused second.txt"},
    {{{"sub/roots.txt", "../real.txt", Owner::Root, "second.txt"}}, "sub/roots.txt", "place . real.txt"},
    {{{"sub/own.txt", "../real.txt", Owner::Self, "second.txt"}}, "second.txt", "refused second.txt"},
    {{{"sub/own.txt", "../real.txt", Owner::Self, "sub/copied.txt"}}, "sub/copied.txt", "place . real.txt"},
    {{{"loop.txt", "loop.txt", Owner::Self}}, "loop.txt", "ELOOP"},
    {{{"empty.txt", "nowhere/x", Owner::Self}}, "empty.txt", "ENOENT"},
    {{}, "missing/x.txt", "ENOENT"},
    {{}, "real.txt/x", "ENOTDIR"},
    {{}, "sub/", "EISDIR"},
    {{}, ".", "EISDIR"},
    {{{"tosub", "sub", Owner::Self}}, "tosub", "EISDIR"},
};

const std::vector<WalkCase> kFolders = {
    {{}, "sub", "folder sub"},
    {{}, "made/deeper", "folder made/deeper"},
    {{{"owndir", "far", Owner::Self}}, "owndir", "folder far"},
    {{{"rootdir", "sub/../far", Owner::Root}}, "rootdir", "folder far"},
    {{{"otherdir", "made", Owner::Other}}, "otherdir/deeper", "refused otherdir"},
    {{{"sub/rootdir", "../far", Owner::Root, "seconddir"}}, "seconddir/made", "refused seconddir"},
    {{{"sub/rootdir", "../far", Owner::Root, "sub/copieddir"}}, "sub/copieddir", "folder far"},
    {{}, "real.txt/made", "ENOTDIR"},
};

TEST_F(FolderWalk, FollowsOnlyLinksOfTheWalkingUserAndOfRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user may give a link to another user";
    // As root, and as another user, for whom root's links are another's than its own.
    for (const uid_t self : {uid_t{0}, kAnotherUser}) {
        for (const auto* cases : {&kPlaces, &kFolders})
            for (const WalkCase& c : *cases) {
                SCOPED_TRACE("as uid " + std::to_string(self) + ": " + c.path);
                Plant(c.links, self);
                const bool place = cases == &kPlaces;
                const auto walk = [&] {
                    return place ? Place(c.path) : Folder(c.path, standin::MissingFolders::Make);
                };
                const std::string found =
                    self == 0 ? walk() : brimlow::test::AnsweredAs({self, self, {self}}, 022, walk);
                EXPECT_EQ(found, c.found);
                if (found.starts_with("refused")) {
                    EXPECT_FALSE(fs::exists(mDir / "made")) << "nothing is made where a refused link leads";
                }
                for (const Link& link : c.links) {
                    fs::remove(mDir / link.name);
                    if (!link.secondName.empty())
                        fs::remove(mDir / link.secondName);
                }
                fs::remove_all(mDir / "made");
            }
    }
}

// A folder held by a descriptor stays the folder its path leads to, whatever becomes of its name:
// swapped for a link, or removed, it is still found through /proc/self/fd, whose link the kernel
// follows (its text names the folder's name of the moment, or none).
TEST_F(FolderWalk, AHeldFolderIsReachedThroughItsDescriptorWhateverBecomesOfItsName)
{
    standin::WalkStop stop;
    const auto held = [&](const char* name) {
        return standin::HeldFolder::Walk(mDir / name, standin::MissingFolders::Fail, stop);
    };
    const auto inode = [](int descriptor) {
        struct stat status {};
        return ::fstat(descriptor, &status) == 0 ? status.st_ino : 0;
    };
    const standin::HeldFolder far = held("far");
    const standin::HeldFolder sub = held("sub");
    ASSERT_TRUE(far && sub) << standin::StopReason(stop);
    fs::rename(mDir / "far", mDir / "moved");
    fs::create_symlink("real.txt", mDir / "far");
    fs::remove(mDir / "sub");
    for (const standin::HeldFolder* folder : {&far, &sub}) {
        const std::optional<standin::Place> place = standin::FindPlace(folder->ProcPath() / "x.txt", stop);
        ASSERT_TRUE(place) << standin::StopReason(stop);
        EXPECT_EQ(place->name, "x.txt");
        EXPECT_EQ(inode(place->folder.Descriptor()), inode(folder->Descriptor()));
    }
}

// A link on procfs is the system's own, which no user can plant: it is followed whoever procfs says
// owns it (another user's process; in a user namespace, the whole machine's root, whom the namespace
// shows as the overflow user).
TEST_F(FolderWalk, TheSystemsLinksOnProcfsAreFollowedWhateverOwnerTheyShow)
{
    const brimlow::test::AnotherUsersProcess process(mDir / "far");
    if (const std::string why = process.WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    standin::WalkStop stop;
    char name[NAME_MAX + 1];
    const int folder = standin::WalkToPlace((process.WorkingFolder() / "x.txt").c_str(), name, stop);
    ASSERT_GE(folder, 0) << standin::StopReason(stop);
    EXPECT_EQ(Named(folder), "far");
    EXPECT_STREQ(name, "x.txt");
    ::close(folder);
}

// The test above reaches into another user's process, which a container's root may not: run again
// as the root of a container runtime's default shape (support/ContainerShapes.h), it must skip.
TEST(FolderWalkAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(
        brimlow::test::ContainerShape::RuntimesDefault, {"FolderWalk.TheSystemsLinksOnProcfsAreFollowedWhateverOwnerTheyShow"});
}

// A refusal is one line naming what was refused and its owner.
TEST_F(FolderWalk, ARefusalNamesWhatItRefusedAndItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user may give a file to another user";
    const fs::path link = mDir / "out.png";
    fs::create_symlink("real.txt", link);
    ASSERT_EQ(::lchown(link.c_str(), kAnotherUser, kAnotherUser), 0);
    standin::WalkStop stop;
    EXPECT_FALSE(standin::FindPlace(link, stop));
    EXPECT_EQ(standin::StopReason(stop),
              link.string() + " is a symbolic link of another user, nobody (uid 65534), which is not followed");

    // A second name of root's link, in a folder others may write.
    const fs::path roots = mDir / "sub" / "roots.png";
    fs::create_symlink("../real.txt", roots);
    const fs::path second = mDir / "second.png";
    ASSERT_EQ(::link(roots.c_str(), second.c_str()), 0);
    EXPECT_FALSE(standin::FindPlace(second, stop));
    EXPECT_EQ(standin::StopReason(stop), second.string() + " is a symbolic link with other names in a folder another "
                                                           "user owns or may write, which is not followed");

    standin::WalkStop walked;
    const standin::HeldFolder held = standin::HeldFolder::Walk(mDir.Path(), standin::MissingFolders::Fail, walked);
    ASSERT_TRUE(held);
    const fs::path pipe = mDir / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    struct stat status {};
    ASSERT_EQ(::stat(pipe.c_str(), &status), 0);
    EXPECT_EQ(standin::InPlaceRefusal(held, pipe, status), "") << "this user's own pipe";
    const fs::path secondPipe = mDir / "second-pipe.png";
    ASSERT_EQ(::link(pipe.c_str(), secondPipe.c_str()), 0);
    ASSERT_EQ(::stat(secondPipe.c_str(), &status), 0);
    EXPECT_EQ(standin::InPlaceRefusal(held, secondPipe, status),
              secondPipe.string() + " is a named pipe with other names in a folder another user owns or may write, "
                                    "which is not written in place");
    ASSERT_EQ(::unlink(secondPipe.c_str()), 0);
    ASSERT_TRUE(brimlow::test::GiveToAnotherUser(pipe, 0666));
    ASSERT_EQ(::stat(pipe.c_str(), &status), 0);
    EXPECT_EQ(standin::InPlaceRefusal(held, pipe, status),
              pipe.string() + " is a named pipe of another user, nobody (uid 65534), which is not written in place");
}

} // namespace
