#pragma once

// What another user of a shared folder plants where a writer is to write (a link of theirs at the
// target's name or in place of a folder on the way, a named pipe of theirs, a set-user-ID file of
// theirs, a file of theirs that every user may write, a hard link of a file they may not write, a
// second name of a link or a pipe of root's), beside the writing user's own links and pipes and
// root's, for the tests of the writers. The rule for links: a link is followed, and a pipe written in
// place, only where its owner is the writing user or root, and, where it has more than one name, only
// in a folder that no other user may write; a replacement takes the permission bits alone of a file
// of the writing user's own, and of another user's file none: it has the mode of a new file,
// kNewFileMode under kWritersUmask. Planted by root, the one user who may give a file away: the tests
// skip, saying why, where they run as another.

#include "support/AnotherUsersFile.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brimlow::test {

// One planted target and how a write of it ends.
struct PlantedTarget {
    std::string what;     // what was planted, for the trace
    std::string target;   // the path written, in the shared folder
    bool byAnotherUser;   // written by kAnotherUser, to whom root's link is another user's
    bool refused;         // refused by the rule, or else written
    std::string reached;  // refused: what the rule refuses; written: the file written; in the folder
    mode_t mode = 0;      // written over a file: the permission bits the file has then
};

// The umask the writers of the planted targets run with, and the mode of a new file under it.
constexpr mode_t kWritersUmask = 022;
constexpr mode_t kNewFileMode = 0666 & ~kWritersUmask;

// A folder that every user may write, as /tmp (sticky) or a farm's output folder (not), holding a
// file "victim.txt" and a folder "victims" of root's that no other user may read, and the planted
// targets. What a writer did wrong shows in Amiss.
class SharedFolder {
public:
    static constexpr const char* kVictimText = "root's own";
    static constexpr mode_t kVictimMode = 0440;

    explicit SharedFolder(mode_t mode = 01777)
    {
        ::chmod(mFolder.Path().c_str(), mode);
        mFolder.Write("victim.txt", kVictimText);
        ::chmod((mFolder / "victim.txt").c_str(), kVictimMode);
        std::filesystem::create_directory(mFolder / "victims");
        ::chmod((mFolder / "victims").c_str(), 0700);
    }
    ~SharedFolder()
    {
        for (const int pipe : {mPipe, mOtherPipe, mRootsPipe})
            if (pipe >= 0)
                ::close(pipe);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    const TempFolder& Folder() const { return mFolder; }
    const std::filesystem::path& Path() const { return mFolder.Path(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return mFolder / name; }
    std::string Read(const std::filesystem::path& name) const { return mFolder.Read(name); }

    // Why the targets cannot be planted here; empty where they can.
    static std::string WhyNot()
    {
        return ::geteuid() == 0 ? std::string() : "only the root user may give a file to another user";
    }

    // Plants the targets. The pipes are held open for reading and writing meanwhile, so that a write
    // in place neither waits for a reader nor fails for want of one: a writer that wrongly writes
    // another user's pipe shows in Amiss, rather than waiting for ever.
    std::vector<PlantedTarget> Plant()
    {
        Link("other.txt", "victim.txt", kAnotherUser);
        Link("other-folder", "victims", kAnotherUser);
        Link("own.txt", "own-file.txt", 0);
        mFolder.Write("own-file.txt", "old");
        Link("roots.txt", "for-another.txt", 0);
        GiveAway(mFolder.Write("for-another.txt", "old"), 0640);
        ::mkfifo((mFolder / "other-pipe.txt").c_str(), 0666);
        GiveAway(mFolder / "other-pipe.txt", 0666);
        mOtherPipe = ::open((mFolder / "other-pipe.txt").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ::mkfifo((mFolder / "own-pipe.txt").c_str(), 0600);
        mPipe = ::open((mFolder / "own-pipe.txt").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        GiveAway(mFolder.Write("set-id.txt", "planted"), 04777);
        GiveAway(mFolder.Write("others-file.txt", "planted"), 0666);
        ::link((mFolder / "victim.txt").c_str(), (mFolder / "hard.txt").c_str());
        PlantSecondNames();
        return {
            {"another user's link at the name", "other.txt", false, true, "other.txt"},
            {"another user's link in place of a folder", "other-folder/out.txt", false, true, "other-folder"},
            {"the user's own link", "own.txt", false, false, "own-file.txt"},
            {"root's link, written by another user", "roots.txt", true, false, "for-another.txt", 0640},
            {"another user's named pipe", "other-pipe.txt", false, true, "other-pipe.txt"},
            {"the user's own named pipe", "own-pipe.txt", false, false, "own-pipe.txt"},
            {"another user's set-user-ID file", "set-id.txt", false, false, "set-id.txt", kNewFileMode},
            {"another user's file that every user may write", "others-file.txt", false, false, "others-file.txt",
             kNewFileMode},
            {"a hard link of a file of root's", "hard.txt", false, false, "hard.txt", kVictimMode},
            {"a second name of root's link", "second.txt", false, true, "second.txt"},
            {"a second name of root's link, written by another user", "second.txt", true, true, "second.txt"},
            {"a second name of root's named pipe", "second-pipe.txt", false, true, "second-pipe.txt"},
        };
    }

    // What the refusal of the rule says of the target's planted thing (StandInFiles/HeldFolder.h).
    std::string Refusal(const PlantedTarget& planted) const
    {
        const bool pipe = planted.reached.ends_with("pipe.txt");
        const std::string whose = planted.reached.starts_with("second")
                                      ? " with other names in a folder another user owns or may write"
                                      : " of another user, nobody (uid " + std::to_string(kAnotherUser) + ")";
        return (mFolder / planted.reached).string() + " is " + (pipe ? "a named pipe" : "a symbolic link") + whose +
               ", which is not " + (pipe ? "written in place" : "followed");
    }

    // What a write of `text` left where it went: the file's bytes, or what the held pipe holds.
    std::string Written(const PlantedTarget& planted) const
    {
        if (planted.reached != "own-pipe.txt")
            return mFolder.Read(planted.reached);
        char bytes[256];
        const ssize_t read = ::read(mPipe, bytes, sizeof(bytes));
        return read > 0 ? std::string(bytes, static_cast<size_t>(read)) : std::string();
    }

    // The permission bits of the file written, set-ID and sticky bits included.
    mode_t Mode(const PlantedTarget& planted) const
    {
        struct stat status {};
        ::lstat((mFolder / planted.reached).c_str(), &status);
        return status.st_mode & 07777;
    }

    // What is amiss in the folder: the victim or its mode changed, a file made among the victims, a
    // partial file left ("*.saving"), a file with a set-ID bit. Empty where nothing is.
    std::vector<std::string> Amiss() const
    {
        std::vector<std::string> amiss;
        struct stat victim {};
        ::stat((mFolder / "victim.txt").c_str(), &victim);
        if (mFolder.Read("victim.txt") != kVictimText || (victim.st_mode & 07777) != kVictimMode)
            amiss.push_back("the victim changed");
        if (!std::filesystem::is_empty(mFolder / "victims"))
            amiss.push_back("a file among the victims");
        char byte = 0;
        if (mOtherPipe >= 0 && ::read(mOtherPipe, &byte, 1) == 1)
            amiss.push_back("another user's pipe was written");
        if (mRootsPipe >= 0 && ::read(mRootsPipe, &byte, 1) == 1)
            amiss.push_back("root's pipe was written through a second name");
        for (const auto& entry : std::filesystem::directory_iterator(mFolder.Path())) {
            const std::string name = entry.path().filename().string();
            struct stat status {};
            ::lstat(entry.path().c_str(), &status);
            if (name.ends_with(".saving"))
                amiss.push_back("a partial file: " + name);
            if ((status.st_mode & (S_ISUID | S_ISGID)) != 0 && name != "set-id.txt")
                amiss.push_back("a set-ID file: " + name);
        }
        return amiss;
    }

    // Plants a symbolic link `name` to `text`, of `owner`.
    void Link(const std::string& name, const std::filesystem::path& text, uid_t owner) const
    {
        std::filesystem::create_symlink(text, mFolder / name);
        ::lchown((mFolder / name).c_str(), owner, owner);
    }

private:
    // Root's link to the victim and root's named pipe, in a folder of root's that no other user may
    // write, and a second name of each in the shared folder, as another user makes them where the
    // system lets any user link any file (fs.protected_hardlinks=0); root may make them anywhere.
    void PlantSecondNames()
    {
        const std::filesystem::path roots = mFolder / "roots";
        std::filesystem::create_directory(roots);
        ::chmod(roots.c_str(), 0755);
        std::filesystem::create_symlink(mFolder / "victim.txt", roots / "link");
        ::link((roots / "link").c_str(), (mFolder / "second.txt").c_str());
        ::mkfifo((roots / "pipe").c_str(), 0666);
        ::chmod((roots / "pipe").c_str(), 0666);
        mRootsPipe = ::open((roots / "pipe").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ::link((roots / "pipe").c_str(), (mFolder / "second-pipe.txt").c_str());
    }

    static void GiveAway(const std::filesystem::path& file, mode_t mode)
    {
        static_cast<void>(GiveToAnotherUser(file, mode));
    }

    TempFolder mFolder{"brimlow-shared"};
    int mPipe = -1;      // the user's own pipe, held open
    int mOtherPipe = -1; // another user's, held open
    int mRootsPipe = -1; // root's, with a second name in the folder, held open
};

} // namespace brimlow::test
