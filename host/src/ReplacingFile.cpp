#include "BrimlowHost/ReplacingFile.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::host {

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The name of a partial file being written, where the termination signals' handler finds it. The
// handler may call only async-signal-safe functions, so names lie in fixed buffers and each slot's
// state is a lock-free atomic.
struct PartialSlot {
    enum State : int { Free, Filling, Named };
    std::atomic<int> state{Free};
    char name[PATH_MAX]{};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

// More than the files one command writes at once; a file without a slot is written all the same.
PartialSlot gPartialSlots[16];

void RemovePartialFiles(int signal)
{
    const int savedErrno = errno;
    for (PartialSlot& slot : gPartialSlots)
        if (slot.state.load(std::memory_order_acquire) == PartialSlot::Named)
            ::unlink(slot.name);
    errno = savedErrno;
    // SA_RESETHAND restored the default action on entry; the signal, blocked while the handler
    // runs, ends the process as soon as it returns.
    ::raise(signal);
}

// The termination signals, blocked on this thread for the object's life: a partial file is then
// created and named in its slot before a signal can be handled here.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked()
    {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : kTerminationSignals)
            sigaddset(&signals, signal);
        pthread_sigmask(SIG_BLOCK, &signals, &mPrevious);
    }
    ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr); }
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

private:
    sigset_t mPrevious{};
};

// The slot now naming the partial file, or -1 when none is free or the name is too long.
int NamePartialFile(const std::filesystem::path& partial)
{
    const std::string& name = partial.native();
    if (name.size() >= PATH_MAX)
        return -1;
    for (int index = 0; index < static_cast<int>(std::size(gPartialSlots)); ++index) {
        PartialSlot& slot = gPartialSlots[index];
        int expected = PartialSlot::Free;
        if (!slot.state.compare_exchange_strong(expected, PartialSlot::Filling, std::memory_order_acquire))
            continue;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.state.store(PartialSlot::Named, std::memory_order_release);
        return index;
    }
    return -1;
}

void ForgetPartialFile(int index)
{
    if (index >= 0)
        gPartialSlots[index].state.store(PartialSlot::Free, std::memory_order_release);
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
    struct stat existing {};
    const bool exists = ::stat(mDestination.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        Throw(EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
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
        const TerminationSignalsBlocked blocked;
        for (int attempt = 0; file < 0 && attempt < 100; ++attempt) {
            mPartial = PartialName(mDestination, random);
            file = ::open(mPartial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file < 0 && errno != EEXIST)
                Throw(errno);
        }
        if (file >= 0)
            mSignalSlot = NamePartialFile(mPartial);
    }
    if (file < 0)
        Throw(EEXIST);
    if (exists)
        static_cast<void>(::fchmod(file, existing.st_mode & 07777)); // best effort, as a copy would
    mStream = ::fdopen(file, "wb");
    if (mStream == nullptr) {
        const int error = errno;
        ::close(file);
        ::unlink(mPartial.c_str());
        Throw(error);
    }
}

ReplacingFile::~ReplacingFile()
{
    Close();
    if (!mCommitted && !mDirect)
        ::unlink(mPartial.c_str());
    ForgetPartialFile(mSignalSlot);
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
    ForgetPartialFile(std::exchange(mSignalSlot, -1));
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
    for (const int signal : kTerminationSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = &RemovePartialFiles;
        sigemptyset(&action.sa_mask);
        for (const int other : kTerminationSignals)
            sigaddset(&action.sa_mask, other); // one handler at a time
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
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
    struct stat status {};
    if (::stat(destination.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            ThrowCannotWrite(target, std::strerror(EISDIR));
        if (!S_ISREG(status.st_mode))
            return; // written in place
    }
    // The partial file is made in the target's folder.
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    if (::stat(folder.c_str(), &status) != 0)
        ThrowCannotWrite(target, std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        ThrowCannotWrite(target, std::strerror(ENOTDIR));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        ThrowCannotWrite(target, std::strerror(errno));
}

} // namespace brimlow::host
