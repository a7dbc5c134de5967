#pragma once

// The folders in which the operating-system stand-ins keep their stores, reached from the stand-in's
// root under the rule for links (FolderWalk.h): the root itself, as the environment names it, and
// every folder and link below it. A folder reached is held by its descriptor while its stores are
// read, locked, written and removed relative to it, so that a folder swapped for a link meanwhile
// changes nothing, and nothing outside the root is touched.

#include "StandInFiles/HeldFolder.h"

#include <filesystem>
#include <string>

namespace standin {

class StoreFolder {
public:
    // The folder at `path`, its missing folders made where `missing` says (as the stand-in makes
    // them, mode 0777 less the umask); not held where it cannot be reached.
    static StoreFolder Reach(std::filesystem::path path, MissingFolders missing);
    // A folder already reached and held, at `path` as its root names it.
    static StoreFolder Hold(HeldFolder held, std::filesystem::path path);

    // Whether the folder is held.
    explicit operator bool() const { return static_cast<bool>(mHeld); }
    const HeldFolder& Held() const { return mHeld; }
    // The folder as its root names it, for the lines that name its files.
    const std::filesystem::path& Path() const { return mPath; }

    // Where the folder is not held: whether the rule for links refused a link on the way to it (its
    // service then fails as where it is closed to this user), the walk's errno where it did not,
    // and why, in the words of a line's reason (StopReason).
    bool Refused() const { return mRefused; }
    int Error() const { return mError; }
    const std::string& Reason() const { return mReason; }
    // The line a stand-in says where the folder is not held: "the folder PATH cannot be used: REASON".
    std::string UnusedLine() const;

private:
    HeldFolder mHeld;
    std::filesystem::path mPath;
    bool mRefused = false;
    int mError = 0;
    std::string mReason;
};

} // namespace standin
