#include "BrimlowHost/ReplacingFile.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::host {

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The names of the partial files being written. A file is created and named here under the lock,
// and the thread that takes the termination signals removes the named files under the same lock,
// so a file is never created unseen by it. Never destroyed: that thread may still look while the
// program exits.
struct PartialFiles {
    std::mutex mutex;
    std::vector<std::string> names;
};

PartialFiles& Partials()
{
    static PartialFiles* const partials = new PartialFiles;
    return *partials;
}

void ForgetPartialFile(const std::filesystem::path& partial)
{
    PartialFiles& partials = Partials();
    const std::lock_guard lock(partials.mutex);
    const auto named = std::find(partials.names.begin(), partials.names.end(), partial.native());
    if (named != partials.names.end())
        partials.names.erase(named);
}

pthread_t gSignalTaker; // the thread that runs TakeTerminationSignals, set before any signal is forwarded

void ForwardToSignalTaker(int signal)
{
    const int savedErrno = errno;
    pthread_kill(gSignalTaker, signal);
    errno = savedErrno;
}

// Waits for one of the signals, removes every partial file, then ends the process by that signal
// with the lock still held, so that no thread creates a file after the removal.
[[noreturn]] void TakeTerminationSignals(sigset_t signals)
{
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    PartialFiles& partials = Partials();
    partials.mutex.lock();
    for (const std::string& name : partials.names)
        ::unlink(name.c_str());
    ::signal(signal, SIG_DFL);
    ::raise(signal); // pending while blocked here; delivered by the unblocking below
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, signal);
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    std::abort(); // not reached: the default action of the three signals ends the process
}

// A symbolic link is followed: the file it names is replaced, the link stays.
std::filesystem::path FollowLink(std::filesystem::path target)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error))
        return target;
    std::filesystem::path followed = std::filesystem::canonical(target, error);
    return error ? target : followed;
}

[[noreturn]] void ThrowCannotWrite(const std::filesystem::path& target, std::string_view reason)
{
    throw Error(fmt::format("{}: cannot be written: {}", target.string(), reason));
}

// The file at the destination, when there is one. A folder cannot be written: throws Error
// "TARGET: cannot be written: Is a directory".
std::optional<struct stat> ExistingFile(const std::filesystem::path& destination, const std::filesystem::path& target)
{
    struct stat status {};
    if (::stat(destination.c_str(), &status) != 0)
        return std::nullopt;
    if (S_ISDIR(status.st_mode))
        ThrowCannotWrite(target, std::strerror(EISDIR));
    return status;
}

// A file that is not a plain one (a device, a pipe) is written in place: moving a file over it
// would replace it.
bool IsWrittenInPlace(const std::optional<struct stat>& existing)
{
    return existing && !S_ISREG(existing->st_mode);
}

// "TARGET.XXXXXX.saving" with six random letters and digits.
std::filesystem::path PartialName(const std::filesystem::path& target, std::mt19937& random)
{
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = target.string() + ".";
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % kLetters.size()];
    return name + ".saving";
}

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target)
    : mTarget(std::move(target))
    , mDestination(FollowLink(mTarget))
{
    const std::optional<struct stat> existing = ExistingFile(mDestination, mTarget);
    if (IsWrittenInPlace(existing)) {
        mDirect = true;
        mPartial = mDestination;
        mStream = std::fopen(mDestination.c_str(), "wb");
        if (mStream == nullptr)
            Throw(errno);
        return;
    }
    std::mt19937 random(std::random_device{}());
    int file = -1;
    {
        PartialFiles& partials = Partials();
        const std::lock_guard lock(partials.mutex);
        for (int attempt = 0; file < 0 && attempt < 100; ++attempt) {
            mPartial = PartialName(mDestination, random);
            file = ::open(mPartial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file < 0 && errno != EEXIST)
                Throw(errno);
        }
        if (file >= 0)
            try {
                partials.names.push_back(mPartial.native());
            } catch (...) {
                ::close(file);
                ::unlink(mPartial.c_str());
                throw;
            }
    }
    if (file < 0)
        Throw(EEXIST);
    if (existing)
        static_cast<void>(::fchmod(file, existing->st_mode & 07777)); // best effort, as a copy would
    mStream = ::fdopen(file, "wb");
    if (mStream == nullptr) {
        const int error = errno;
        ::close(file);
        ::unlink(mPartial.c_str());
        ForgetPartialFile(mPartial);
        Throw(error);
    }
}

ReplacingFile::~ReplacingFile()
{
    Close();
    if (!mCommitted && !mDirect) {
        ::unlink(mPartial.c_str());
        ForgetPartialFile(mPartial);
    }
}

void ReplacingFile::Close()
{
    if (mStream != nullptr)
        std::fclose(mStream);
    mStream = nullptr;
}

bool ReplacingFile::Write(const void* data, size_t size)
{
    if (mError == 0 && std::fwrite(data, 1, size, mStream) != size)
        mError = errno != 0 ? errno : EIO;
    return mError == 0;
}

void ReplacingFile::Commit()
{
    if (mError != 0)
        Throw(mError);
    if (std::fflush(mStream) != 0)
        Throw(errno);
    // On the disk before it takes the target's name: a crash then leaves the old file or the new.
    if (!mDirect && ::fsync(fileno(mStream)) != 0)
        Throw(errno);
    const int closed = std::fclose(mStream);
    mStream = nullptr;
    if (closed != 0)
        Throw(errno);
    if (!mDirect && std::rename(mPartial.c_str(), mDestination.c_str()) != 0)
        Throw(errno);
    mCommitted = true;
    if (!mDirect)
        ForgetPartialFile(mPartial);
}

void ReplacingFile::Fail(std::string_view reason)
{
    if (mError != 0)
        Throw(mError);
    Throw(reason);
}

void ReplacingFile::Throw(int error) const
{
    Throw(std::strerror(error));
}

void ReplacingFile::Throw(std::string_view reason) const
{
    ThrowCannotWrite(mTarget, reason);
}

void RemovePartialFilesOnSignals()
{
    sigset_t taken;
    sigemptyset(&taken);
    for (const int signal : kTerminationSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&taken, signal);
    }
    if (sigisemptyset(&taken))
        return;
    // Blocked here, so in every thread started later, the host's and the libraries' alike.
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    std::thread taker(TakeTerminationSignals, taken);
    gSignalTaker = taker.native_handle();
    taker.detach();
    // A thread that opens its mask again passes the signal on to the one that takes it.
    struct sigaction forward {};
    forward.sa_handler = &ForwardToSignalTaker;
    sigemptyset(&forward.sa_mask);
    forward.sa_flags = SA_RESTART;
    for (const int signal : kTerminationSignals)
        if (sigismember(&taken, signal))
            ::sigaction(signal, &forward, nullptr);
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes)
{
    ReplacingFile replacing(file);
    replacing.Write(bytes.data(), bytes.size());
    replacing.Commit();
}

void CheckWritable(const std::filesystem::path& target)
{
    const std::filesystem::path destination = FollowLink(target);
    if (IsWrittenInPlace(ExistingFile(destination, target)))
        return;
    // The partial file is made in the target's folder.
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        ThrowCannotWrite(target, std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        ThrowCannotWrite(target, std::strerror(ENOTDIR));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        ThrowCannotWrite(target, std::strerror(errno));
}

} // namespace brimlow::host
