// The clipboard of the stand-in. Its content lives in "<root>/Clipboard", read when the clipboard
// is opened and written when it is closed after a change, so processes share it as on Windows.
// File layout, little-endian: per format a 32-bit format number, a 64-bit size and the bytes.
// Windows gives an open clipboard to one process at a time: the stand-in holds the lock of the
// clipboard's file (StandInFiles/StoreLock.h) from OpenClipboard to CloseClipboard, so that what
// one process reads, changes and stores is one step as the others see it. The file is written
// beside itself and renamed over it once whole, so that a reader never finds it half written.
#include "GlobalMemory.h"
#include "StandInRoot.h"

#include <StandInFiles/Clipboard.h>
#include <StandInFiles/ReplaceFile.h>
#include <StandInFiles/StoreLock.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Clipboard {
    std::mutex mMutex;
    std::thread::id mOwner; // the thread that has it open; empty when closed
    std::optional<standin::StoreLock> mLock; // of the clipboard's file, while open
    bool mChanged = false;
    std::map<UINT, HGLOBAL> mData; // owned blocks, valid while open
};

Clipboard& GetClipboard()
{
    static Clipboard clipboard;
    return clipboard;
}

std::optional<std::filesystem::path> ClipboardFileUnder(const std::optional<std::filesystem::path>& root)
{
    return root ? std::optional(*root / "Clipboard") : std::nullopt;
}

// Said once on standard error when there is no root.
std::optional<std::filesystem::path> ClipboardFile()
{
    return ClipboardFileUnder(win32::StandInRoot());
}

// Takes the clipboard from the other processes: false, said on standard error, when another keeps
// it open for longer than a process waits, or its lock file cannot be used.
bool TakeFromOtherProcesses(Clipboard& clipboard)
{
    const std::optional<std::filesystem::path> path = ClipboardFile();
    std::string unusable;
    if (path)
        clipboard.mLock = standin::StoreLock::Take(*path, unusable);
    if (path && !clipboard.mLock) {
        win32::ReportStandIn(!unusable.empty() ? "the clipboard's " + unusable
                                               : "the clipboard is open in another process: gave up after " +
                                                     std::to_string(standin::StoreLock::kLongestWait.count()) +
                                                     " seconds");
        return false;
    }
    return true;
}

void FreeAll(Clipboard& clipboard)
{
    for (const auto& [format, block] : clipboard.mData)
        GlobalFree(block);
    clipboard.mData.clear();
}

// Opens the clipboard's file for reading into `file` (-1 when there is no file); the reason when it
// is there but cannot be read (a folder or a pipe of that name, a file this process may not read).
std::string OpenFile(const std::filesystem::path& path, int& file)
{
    // Not blocking: a pipe of that name is refused below instead of waiting for a writer.
    file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return errno == ENOENT ? std::string() : std::strerror(errno);
    struct stat status {};
    if (::fstat(file, &status) != 0 || S_ISREG(status.st_mode))
        return {}; // a file that cannot be read fails its read
    ::close(file);
    file = -1;
    return S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file";
}

// Reads the clipboard's file into `bytes`: nothing when there is no file; the reason when it is
// there but cannot be read.
std::string ReadFile(const std::filesystem::path& path, std::string& bytes)
{
    int file = -1;
    std::string reason = OpenFile(path, file);
    if (file < 0)
        return reason;
    constexpr size_t kChunk = 65536;
    while (reason.empty()) {
        const size_t had = bytes.size();
        bytes.resize(had + kChunk);
        const ssize_t count = ::read(file, bytes.data() + had, kChunk);
        bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(count, 0)));
        if (count == 0)
            break;
        if (count < 0 && errno != EINTR)
            reason = std::strerror(errno);
    }
    ::close(file);
    return reason;
}

// A record cut short, or whose size runs past the end of the file, ends what is read: the file is
// damaged from there on. A format given twice keeps its last record. False, said on standard
// error, when the file is there but cannot be read: no program can open such a clipboard.
bool Load(Clipboard& clipboard)
{
    const std::optional<std::filesystem::path> path = ClipboardFile();
    std::string bytes;
    if (const std::string reason = path ? ReadFile(*path, bytes) : std::string(); !reason.empty()) {
        win32::ReportStandIn("the clipboard file " + path->string() + " cannot be read: " + reason);
        return false;
    }
    uint32_t format = 0;
    uint64_t size = 0;
    for (size_t at = 0; bytes.size() - at >= sizeof(format) + sizeof(size); at += size) {
        std::memcpy(&format, bytes.data() + at, sizeof(format));
        std::memcpy(&size, bytes.data() + at + sizeof(format), sizeof(size));
        at += sizeof(format) + sizeof(size);
        if (size > bytes.size() - at)
            break;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (block == nullptr)
            break;
        std::vector<unsigned char>& content = win32::ToBlock(block)->mBytes;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), size, content.begin());
        HGLOBAL& slot = clipboard.mData[format];
        if (slot != nullptr)
            GlobalFree(slot);
        slot = block;
    }
    return true;
}

std::string Serialise(const Clipboard& clipboard)
{
    std::string bytes;
    for (const auto& [format, handle] : clipboard.mData) {
        const uint32_t number = format;
        const std::vector<unsigned char>& content = win32::ToBlock(handle)->mBytes;
        const uint64_t size = content.size();
        bytes.append(reinterpret_cast<const char*>(&number), sizeof(number));
        bytes.append(reinterpret_cast<const char*>(&size), sizeof(size));
        bytes.append(content.begin(), content.end());
    }
    return bytes;
}

// When the new content cannot be stored the clipboard is left empty (its file removed), as far as
// a copy got once it emptied the clipboard, and the stand-in says why on standard error.
bool Save(const Clipboard& clipboard)
{
    const std::optional<std::filesystem::path> path = ClipboardFile();
    if (!path) {
        win32::ReportStandIn("the clipboard cannot be stored: it has no root folder");
        return false;
    }
    return standin::ReplaceFileOrEmpty(*path, Serialise(clipboard), "Win32 stand-in: the clipboard file");
}

// The clipboard, when the calling thread has it open.
Clipboard* OpenedByThisThread()
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard lock(clipboard.mMutex);
    return clipboard.mOwner == std::this_thread::get_id() ? &clipboard : nullptr;
}

} // namespace

std::optional<std::filesystem::path> standin::SystemClipboardFile()
{
    return ClipboardFileUnder(win32::FindStandInRoot());
}

bool standin::SystemClipboardMayHaveBeenClosed(std::chrono::steady_clock::duration lasted)
{
    const std::optional<std::filesystem::path> path = standin::SystemClipboardFile();
    if (!path)
        return false; // a clipboard without a root opens, empty
    if (lasted >= standin::StoreLock::kLongestWait || !standin::StoreLock::Unusable(*path).empty())
        return true;
    int file = -1;
    const std::string reason = OpenFile(*path, file);
    if (file >= 0)
        ::close(file);
    return !reason.empty();
}

extern "C" BOOL OpenClipboard(HWND)
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard lock(clipboard.mMutex);
    if (clipboard.mOwner == std::this_thread::get_id())
        return TRUE;
    if (clipboard.mOwner != std::thread::id())
        return FALSE;
    if (!TakeFromOtherProcesses(clipboard))
        return FALSE;
    if (!Load(clipboard)) {
        clipboard.mLock.reset();
        return FALSE;
    }
    clipboard.mOwner = std::this_thread::get_id();
    clipboard.mChanged = false;
    return TRUE;
}

extern "C" BOOL CloseClipboard(void)
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard lock(clipboard.mMutex);
    if (clipboard.mOwner != std::this_thread::get_id())
        return FALSE;
    const bool saved = !clipboard.mChanged || Save(clipboard);
    FreeAll(clipboard);
    clipboard.mLock.reset();
    clipboard.mOwner = std::thread::id();
    return saved ? TRUE : FALSE;
}

extern "C" BOOL EmptyClipboard(void)
{
    Clipboard* clipboard = OpenedByThisThread();
    if (clipboard == nullptr)
        return FALSE;
    FreeAll(*clipboard);
    clipboard->mChanged = true;
    return TRUE;
}

extern "C" HANDLE GetClipboardData(UINT format)
{
    Clipboard* clipboard = OpenedByThisThread();
    if (clipboard == nullptr)
        return nullptr;
    const auto found = clipboard->mData.find(format);
    return found == clipboard->mData.end() ? nullptr : found->second;
}

extern "C" HANDLE SetClipboardData(UINT format, HANDLE block)
{
    Clipboard* clipboard = OpenedByThisThread();
    if (clipboard == nullptr || block == nullptr)
        return nullptr;
    HGLOBAL& slot = clipboard->mData[format];
    if (slot != nullptr && slot != block)
        GlobalFree(slot);
    slot = block;
    clipboard->mChanged = true;
    return block;
}
