#pragma once

// A process of a test, root's child, that becomes another user before it runs a program or the
// test's work: a user of its own under a limit of processes (ThreadLimit.h), or a user who is not
// root making namespaces (RestrictedNamespaces.h). What it must reach (the build, the libraries it
// preloads, the test's folder, the temporary folder, the stand-ins' root) may be closed to that
// user: a clone made by root with mktemp -d lies in a folder only root may enter. Only there does
// the user keep, of root's privileges, the reading of every file and the search of every folder
// (CAP_DAC_READ_SEARCH); elsewhere it keeps no privilege, as that user itself would have none. A
// container's root may not have that privilege to give (a container runtime withholds it by
// default): there a test whose places are closed to its user skips, saying why.

#include "support/Flavour.h"
#include "support/ProgramEnvironment.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace brimlow::test {

// The places a process must reach: a folder to list and search, a file to read. A place that does
// not exist yet is reached where the nearest folder above it is.
class Reach {
public:
    Reach() = default;

    explicit Reach(const std::vector<std::filesystem::path>& places)
    {
        for (std::filesystem::path place : places) {
            if (place.empty())
                continue;
            while (!std::filesystem::exists(place) && place.has_relative_path())
                place = place.parent_path();
            mPlaces.push_back(place.string());
            mModes.push_back(std::filesystem::is_directory(place) ? R_OK | X_OK : R_OK);
        }
    }

    // The first place that this process's real user cannot reach by its own rights (access() counts
    // no privilege of a user who is not root), or -1; async-signal-safe, for a child the test forked.
    int FirstClosed() const
    {
        for (size_t index = 0; index < mPlaces.size(); ++index)
            if (::access(mPlaces[index].c_str(), mModes[index]) != 0)
                return int(index);
        return -1;
    }

    const std::string& Place(int index) const { return mPlaces[size_t(index)]; }

private:
    std::vector<std::string> mPlaces;
    std::vector<int> mModes;
};

// The places that a program of the build (`program`), run in `folder` with `environment` (the whole
// of its own, "NAME=value"), must reach: the program, its flavour's folder (its plug-ins), the
// sources (the tests' models), the folder, the temporary folder, the stand-ins' root and the
// libraries it preloads.
inline std::vector<std::filesystem::path> PlacesOfARun(const std::filesystem::path& program,
                                                       const std::filesystem::path& folder,
                                                       const std::vector<std::string>& environment)
{
    const std::string temporary = ValueIn(environment, "TMPDIR");
    std::vector<std::filesystem::path> places{program,
                                              brimlow::test::FlavourDir(),
                                              BRIMLOW_SOURCE_DIR,
                                              folder,
                                              temporary.empty() ? "/tmp" : temporary};
    if (const std::string root = ValueIn(environment, "BRIMLOW_STANDIN_ROOT"); !root.empty())
        places.emplace_back(root);
    std::string preloaded = ValueIn(environment, "LD_PRELOAD"); // its libraries apart by spaces or colons
    std::replace(preloaded.begin(), preloaded.end(), ':', ' ');
    std::istringstream libraries(preloaded);
    for (std::string library; libraries >> library;)
        if (library.find('/') != std::string::npos) // a name alone is looked for where the system keeps them
            places.emplace_back(library);
    return places;
}

// How a process became another user (BecomeUser).
struct UserChange {
    enum Outcome {
        WithNoPrivilege,
        KeepingTheReading, // of every file, and the search of every folder: a place is closed to it
        Refused,           // this process may not become that user
        Closed,            // a place is closed to that user, and the reading cannot be kept
    } outcome;
    int closed = -1; // the place of the reach closed to the user
};

namespace detail {

// Keeps, of the privileges that PR_SET_KEEPCAPS kept through a change of user, only `kept`
// (CAP_... below 32, as bits), in this process and in the programs it runs: inheritable and
// ambient, so that an exec carries them and nothing else.
inline bool KeepOnly(__u32 kept)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    data[0] = {.effective = kept, .permitted = kept, .inheritable = kept};
    if (::syscall(SYS_capset, &header, data) != 0)
        return false;
    for (int capability = 0; capability < 32; ++capability)
        if ((kept & (1u << capability)) != 0 &&
            ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, capability, 0, 0) != 0)
            return false;
    return true;
}

} // namespace detail

// Makes this process, root with one thread (a child the test forked), `user` with no groups,
// keeping the reading of every file only where a place of `reach` is closed to that user; only
// async-signal-safe calls.
inline UserChange BecomeUser(uid_t user, const Reach& reach)
{
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
        return {UserChange::Refused};
    const int closed = reach.FirstClosed();
    if (closed < 0)
        return {detail::KeepOnly(0) ? UserChange::WithNoPrivilege : UserChange::Refused};
    const bool kept = detail::KeepOnly(1u << CAP_DAC_READ_SEARCH);
    return {kept ? UserChange::KeepingTheReading : UserChange::Closed, closed};
}

// Whether the change lets the process run as the user.
inline bool Became(const UserChange& change)
{
    return change.outcome == UserChange::WithNoPrivilege || change.outcome == UserChange::KeepingTheReading;
}

// How a child of this process becomes `user` to reach `reach`, found by one that does.
inline UserChange BecomingUser(uid_t user, const Reach& reach)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const UserChange change = BecomeUser(user, reach);
        ::_exit(change.outcome | ((change.closed + 1) << 2));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {UserChange::Refused};
    return {UserChange::Outcome(WEXITSTATUS(status) & 3), (WEXITSTATUS(status) >> 2) - 1};
}

// Why a child of this process cannot run as `user` and reach `reach` here; empty where it can.
inline std::string WhyNotAsUser(uid_t user, const Reach& reach)
{
    const UserChange change = BecomingUser(user, reach);
    const std::string name = "user " + std::to_string(user);
    if (change.outcome == UserChange::Refused)
        return "a process of this test cannot become " + name + " here";
    if (change.outcome == UserChange::Closed)
        return reach.Place(change.closed) + " is closed to " + name +
               ", to whom this process cannot give root's reading of every file (CAP_DAC_READ_SEARCH)";
    return {};
}

} // namespace brimlow::test
