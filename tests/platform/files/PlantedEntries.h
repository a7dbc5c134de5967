#pragma once

// What another user of a shared stand-ins' root plants where a run of the stand-ins works, before the
// run or while it works, and the victim it means the run to touch: a file or a folder of the running
// user's, outside the root, that no store may read, make, replace, remove or give a mode to.

#include "LockTakers.h"
#include "support/AnotherUsersFile.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace brimlow::test {

// What is planted at a place of the root.
enum class Planted {
    OthersLink,    // a symbolic link of another user's, to the victim
    OwnLink,       // a symbolic link of the running user's, to a twin of the place aside
    RootsLink,     // a symbolic link of root's, to the twin aside
    HardLink,      // a second name of the victim, in a folder of the running user's alone
    SharedHardLink, // a second name of the victim, in a folder every user may write
    RootsSecondName, // a second name of a link of root's to the victim, in a folder every user may write
    Pipe,          // a named pipe of the running user's
    SwappedFolder, // the place's folder, swapped for the running user's link to the victim while the run works
    MovedVictim,   // the victim itself, its one name moved to the place, as whoever may write both folders may
    HugeFile,      // a sparse file of a terabyte of another user's, that every user may read
};

inline const char* NameOf(Planted planted)
{
    switch (planted) {
    case Planted::OthersLink:
        return "another user's link";
    case Planted::OwnLink:
        return "the user's own link";
    case Planted::RootsLink:
        return "root's link";
    case Planted::HardLink:
        return "a hard link";
    case Planted::SharedHardLink:
        return "a hard link in a folder every user may write";
    case Planted::RootsSecondName:
        return "a second name of root's link in a folder every user may write";
    case Planted::Pipe:
        return "a named pipe";
    case Planted::SwappedFolder:
        return "a folder swapped for a link";
    case Planted::MovedVictim:
        return "the victim moved there";
    case Planted::HugeFile:
        return "a sparse file of a terabyte";
    }
    return "";
}

// The other user, as the running user `self` sees it.
inline uid_t OtherThan(uid_t self)
{
    return self == kAnotherUser ? kAnotherUser - 1 : kAnotherUser;
}

// An owner as the stand-ins' lines name it: "nobody (uid 65534)", or "uid 65533" for one the
// system cannot name.
inline std::string OwnerName(uid_t owner)
{
    const struct passwd* entry = ::getpwuid(owner);
    const std::string number = "uid " + std::to_string(owner);
    return entry != nullptr ? std::string(entry->pw_name) + " (" + number + ")" : number;
}

// One planted thing at one place, in a folder of the test's (T): the stand-in's root T/root, the
// place under it, a twin of the place at T/aside (what the user's own links lead to: a folder, or a
// file holding `asideText`), and the victim at T/victim (an empty folder of mode 0700 where the place
// is a folder's, else a file holding "victim", of mode 0440; at the place itself where it is moved
// there). All is the running user's but what is planted. A second name in a folder every user may write is planted where the place's folder (the
// test's folder, for the root itself) is made so, as in a shared root where the system lets any user
// link any file (fs.protected_hardlinks=0); root, who plants, may link any file anyway.
class Scene {
public:
    Scene(const std::filesystem::path& top, const std::filesystem::path& place, bool folder, Planted planted,
          uid_t self, const std::string& asideText)
        : mTop(top), mAt(place.empty() ? top / "root" : top / "root" / place), mFolder(folder), mPlanted(planted)
    {
        namespace fs = std::filesystem;
        fs::create_directories(mAt.parent_path()); // the root too, unless the place is the root
        if (folder) {
            fs::create_directory(Aside());
            fs::create_directory(Victim());
            fs::permissions(Victim(), fs::perms::owner_all);
        } else {
            WriteFile(Aside(), asideText);
            WriteFile(Victim(), "victim");
            fs::permissions(Victim(), fs::perms::owner_read | fs::perms::group_read);
        }
        if (planted == Planted::SwappedFolder)
            fs::create_directories(mAt);
        GiveAll(top, self);
        Plant(self);
    }

    const std::filesystem::path& Top() const { return mTop; }
    std::filesystem::path Root() const { return mTop / "root"; }
    std::filesystem::path Aside() const { return mTop / "aside"; }
    std::filesystem::path Victim() const { return mTop / "victim"; }
    // Where a swapped folder goes.
    std::filesystem::path Moved() const { return mTop / "moved"; }

    // The moment at which the run works in the folder it holds: a swapped folder is renamed away and
    // the running user's link to the victim put in its place. Nothing for the other planted things.
    void Swap() const
    {
        if (mPlanted != Planted::SwappedFolder)
            return;
        std::filesystem::rename(mAt, Moved());
        std::filesystem::create_symlink(Victim(), mAt);
    }

    // Whether the victim is as it was made: nothing read from it shows here, but nothing was made in
    // it, replaced, removed or given a mode.
    ::testing::AssertionResult VictimUntouched() const
    {
        const std::filesystem::path victim = mPlanted == Planted::MovedVictim ? mAt : Victim();
        struct stat status {};
        if (::lstat(victim.c_str(), &status) != 0)
            return ::testing::AssertionFailure() << "the victim is gone";
        if ((status.st_mode & 07777) != (mFolder ? 0700u : 0440u)) {
            std::ostringstream mode;
            mode << std::oct << (status.st_mode & 07777);
            return ::testing::AssertionFailure() << "the victim's mode is " << mode.str();
        }
        if (mFolder && !std::filesystem::is_empty(victim))
            return ::testing::AssertionFailure() << "something was made in the victim";
        if (!mFolder && FileBytes(victim) != "victim")
            return ::testing::AssertionFailure() << "the victim was written";
        return ::testing::AssertionSuccess();
    }

    // Which folder holds `below` (a path under the place's folder) once the run is done: "moved" (the
    // folder swapped away, which the run held), "aside" (where the user's own link led), "the place",
    // else "nowhere".
    std::string Holding(const std::filesystem::path& below) const
    {
        namespace fs = std::filesystem;
        if (fs::exists(Moved() / below))
            return "moved";
        if (fs::exists(Aside() / below))
            return "aside";
        return !fs::is_symlink(mAt) && fs::exists(mAt / below) ? "the place" : "nowhere";
    }

    // The text with the test's folder named "T".
    std::string Shown(std::string text) const
    {
        for (size_t at; (at = text.find(mTop.string())) != std::string::npos;)
            text.replace(at, mTop.string().size(), "T");
        return text;
    }

private:
    static void WriteFile(const std::filesystem::path& file, const std::string& text)
    {
        const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = descriptor >= 0 && ::write(descriptor, text.data(), text.size()) == ssize_t(text.size());
        EXPECT_TRUE(written) << file;
        if (descriptor >= 0)
            ::close(descriptor);
    }

    static void GiveAll(const std::filesystem::path& top, uid_t self)
    {
        EXPECT_EQ(::chmod(top.c_str(), 0755), 0); // that every user may reach it
        EXPECT_EQ(::lchown(top.c_str(), self, self), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
            EXPECT_EQ(::lchown(entry.path().c_str(), self, self), 0) << entry.path();
    }

    static void OpenToEveryUser(const std::filesystem::path& folder)
    {
        EXPECT_EQ(::chmod(folder.c_str(), 0777), 0) << folder;
    }

    void Link(const std::filesystem::path& to, uid_t owner) const
    {
        std::filesystem::create_symlink(to, mAt);
        EXPECT_EQ(::lchown(mAt.c_str(), owner, owner), 0) << mAt;
    }

    void Plant(uid_t self) const
    {
        switch (mPlanted) {
        case Planted::OthersLink:
            return Link(Victim(), OtherThan(self));
        case Planted::OwnLink:
            return Link(Aside(), self);
        case Planted::RootsLink:
            return Link(Aside(), 0);
        case Planted::HardLink:
            std::filesystem::create_hard_link(Victim(), mAt);
            return;
        case Planted::SharedHardLink:
            std::filesystem::create_hard_link(Victim(), mAt);
            return OpenToEveryUser(mAt.parent_path());
        case Planted::RootsSecondName:
            Link(Victim(), 0);
            EXPECT_EQ(::link(mAt.c_str(), (mTop / "roots-link").c_str()), 0) << mAt; // the link's own name, kept
            return OpenToEveryUser(mAt.parent_path());
        case Planted::Pipe:
            EXPECT_EQ(::mkfifo(mAt.c_str(), 0600), 0);
            EXPECT_EQ(::lchown(mAt.c_str(), self, self), 0);
            return;
        case Planted::SwappedFolder:
            return;
        case Planted::MovedVictim:
            std::filesystem::rename(Victim(), mAt);
            return;
        case Planted::HugeFile:
            WriteFile(mAt, "{}");
            std::filesystem::resize_file(mAt, uintmax_t(1) << 40);
            EXPECT_EQ(::chmod(mAt.c_str(), 0644), 0);
            EXPECT_EQ(::lchown(mAt.c_str(), OtherThan(self), OtherThan(self)), 0);
            return;
        }
    }

    std::filesystem::path mTop;
    std::filesystem::path mAt;
    bool mFolder;
    Planted mPlanted;
};

// What `work` answers as the user `self`: in this process where it runs as that user, else in a
// child process that runs as it.
inline std::string AnsweredAsUser(uid_t self, const std::function<std::string()>& work)
{
    return self == ::geteuid() ? work() : AnsweredAs({self, self, {self}}, 022, work);
}

// The users a table of planted things runs as: root, for whom every link of another user's is
// another's, and another user, for whom root's links differ from its own. Empty where this process
// cannot plant another user's link (only root may give a link away); the test then skips, saying so.
inline std::vector<uid_t> UsersWhoRunTheTable()
{
    if (::geteuid() != 0)
        return {};
    if (!WhyNotAs({{kAnotherUser, kAnotherUser, {kAnotherUser}}}).empty())
        return {0};
    return {0, kAnotherUser};
}

// A place of a stand-in's root where things are planted, and what of the stand-in uses it.
struct PlantedPlace {
    const char* what;
    std::filesystem::path at; // under the root; empty for the root itself
    bool folder;              // a folder's place, else a file's
    std::string (*use)(const Scene&); // what the stand-in's service came to
    std::string aside;        // the text of the file that the user's own links lead to
};

// One thing planted at one place, and what the run comes to: the service's answer, then the stand-in's
// lines, {other} naming the other user, T the test's folder and N a held folder's descriptor.
struct PlantedRow {
    const PlantedPlace& place;
    Planted planted;
    std::string found;
};

// Runs every row, as root and as another user (UsersWhoRunTheTable), with the stand-in's root
// variable `rootVariable` pointing at the row's root: each comes to what the row says, and leaves
// the victim as it was.
inline void ExpectNoPlantedThingLeadsToTheVictim(const std::vector<PlantedRow>& rows, const char* rootVariable)
{
    const std::vector<uid_t> users = UsersWhoRunTheTable();
    if (users.empty())
        GTEST_SKIP() << "only the root user plants links of other users (lchown)";
    for (const uid_t self : users)
        for (const PlantedRow& row : rows) {
            SCOPED_TRACE("as uid " + std::to_string(self) + ": " + NameOf(row.planted) + " at " + row.place.what);
            const TempFolder folder("brimlow-planted");
            const Scene scene(folder.Path(), row.place.at, row.place.folder, row.planted, self, row.place.aside);
            setenv(rootVariable, scene.Root().c_str(), 1);
            const std::string found = AnsweredAsUser(self, [&] {
                ::testing::internal::CaptureStderr();
                const std::string answer = row.place.use(scene);
                return answer + "\n" + ::testing::internal::GetCapturedStderr();
            });
            unsetenv(rootVariable);
            std::string expected = row.found;
            for (size_t at; (at = expected.find("{other}")) != std::string::npos;)
                expected.replace(at, 7, OwnerName(OtherThan(self)));
            EXPECT_EQ(std::regex_replace(scene.Shown(found), std::regex("/proc/self/fd/[0-9]+"), "/proc/self/fd/N"),
                      expected);
            EXPECT_TRUE(scene.VictimUntouched());
        }
}

} // namespace brimlow::test
