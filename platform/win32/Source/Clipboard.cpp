// The clipboard of the stand-in. Its content lives in "<root>/Clipboard", read when the clipboard
// is opened and written when it is closed after a change, so processes share it as on Windows.
// File layout, little-endian: per format a 32-bit format number, a 64-bit size and the bytes.
// Windows gives an open clipboard to one process at a time: the stand-in holds the lock of the
// clipboard's file (StandInFiles/StoreLock.h) from OpenClipboard to CloseClipboard, so that what
// one process reads, changes and stores is one step as the others see it. The file is written
// beside itself and renamed over it once whole, so that a reader never finds it half written. The
// root is reached under the rule for links and held from the open to the close: the lock, the read
// and the store are made relative to it (StandInFiles/StoreFolder.h).
#include "GlobalMemory.h"
#include "StandInRoot.h"

#include <StandInFiles/Clipboard.h>
#include <StandInFiles/PlainFile.h>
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
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kFileName = "Clipboard";

struct Clipboard {
    std::mutex mMutex;
    std::thread::id mOwner; // the thread that has it open; empty when closed
    std::optional<standin::StoreFolder> mFolder; // the root, while open; none without a root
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
    return root ? std::optional(*root / kFileName) : std::nullopt;
}

// Reaches the clipboard's folder and takes the clipboard from the other processes: false, said on
// standard error, when a link on the way to the folder is refused, another process keeps the
// clipboard open for longer than a process waits, or its lock file cannot be used. A folder that
// cannot be reached otherwise (missing and not made) opens an empty clipboard that cannot be stored.
bool TakeFromOtherProcesses(Clipboard& clipboard)
{
    clipboard.mFolder = win32::ReachUnderRoot("", standin::MissingFolders::Make);
    if (!clipboard.mFolder)
        return true; // nothing is stored without a root: the close says so
    if (clipboard.mFolder->Refused()) {
        win32::ReportStandIn(clipboard.mFolder->UnusedLine());
        clipboard.mFolder.reset();
        return false;
    }
    std::string unusable;
    clipboard.mLock = standin::StoreLock::Take(*clipboard.mFolder, kFileName, unusable);
    if (!clipboard.mLock) {
        win32::ReportStandIn(!unusable.empty() ? "the clipboard's " + unusable
                                               : "the clipboard is open in another process: gave up after " +
                                                     std::to_string(standin::StoreLock::kLongestWait.count()) +
                                                     " seconds");
        clipboard.mFolder.reset();
        return false;
    }
    return true;
}

// Lets the clipboard go to the other processes.
void GiveBack(Clipboard& clipboard)
{
    clipboard.mLock.reset();
    clipboard.mFolder.reset();
}

void FreeAll(Clipboard& clipboard)
{
    for (const auto& [format, block] : clipboard.mData)
        GlobalFree(block);
    clipboard.mData.clear();
}

// Opens the clipboard's file of the folder for reading into `file` (-1 when there is no file, or no
// folder); the reason when it is there but cannot be read (a folder or a pipe of that name, a link
// the rule for links refuses, a file this process may not read).
std::string OpenFile(const standin::StoreFolder& folder, int& file)
{
    std::string refusal;
    file = standin::OpenPlainFile(folder, kFileName, refusal);
    if (file >= 0 || (errno == ENOENT && refusal.empty()))
        return {};
    return refusal.empty() ? std::strerror(errno) : refusal;
}

// Reads the clipboard's file into `bytes`: nothing when there is no file; the reason when it is
// there but cannot be read, one larger than a store may hold among them (standin::kLargestStore).
std::string ReadFile(const standin::StoreFolder& folder, std::string& bytes)
{
    int file = -1;
    const std::string reason = OpenFile(folder, file);
    if (file < 0)
        return reason;
    const std::error_code failed = standin::ReadStoreAndClose(file, bytes);
    return failed ? failed.message() : std::string();
}

// A record cut short, or whose size runs past the end of the file, ends what is read: the file is
// damaged from there on. A format given twice keeps its last record. False, said on standard
// error, when the file is there but cannot be read: no program can open such a clipboard. A
// shortage of memory is passed on (std::bad_alloc), a block of a whole record that cannot be had
// among it: the file is not damaged there.
bool Load(Clipboard& clipboard)
{
    const std::optional<standin::StoreFolder>& folder = clipboard.mFolder;
    std::string bytes;
    if (const std::string reason = folder ? ReadFile(*folder, bytes) : std::string(); !reason.empty()) {
        win32::ReportStandIn("the clipboard file " + (folder->Path() / kFileName).string() +
                             " cannot be read: " + reason);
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
            throw std::bad_alloc();
        std::vector<unsigned char>& content = win32::ToBlock(block)->mBytes;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), size, content.begin());
        HGLOBAL* slot = nullptr;
        try {
            slot = &clipboard.mData[format];
        } catch (...) {
            GlobalFree(block);
            throw;
        }
        if (*slot != nullptr)
            GlobalFree(*slot);
        *slot = block;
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
// a copy got once it emptied the clipboard, and the stand-in says why on standard error: content
// larger than a store may hold (standin::kLargestStore) among the reasons, and a shortage of memory
// while its file is made, which a close cannot pass on: a program closes the clipboard as it leaves
// the scope in which it opened it, and CloseClipboard has no way to fail but its result.
bool Save(const Clipboard& clipboard)
{
    constexpr const char* kWhat = "Win32 stand-in: the clipboard file";
    if (!clipboard.mFolder) {
        win32::ReportStandIn("the clipboard cannot be stored: it has no root folder");
        return false;
    }
    try {
        return standin::ReplaceFileOrEmpty(*clipboard.mFolder, kFileName, Serialise(clipboard), kWhat);
    } catch (const std::bad_alloc&) {
        return standin::EmptyStoreFile(*clipboard.mFolder, kFileName, kWhat, "there is not enough memory");
    }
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
    const std::optional<std::filesystem::path> root = win32::FindStandInRoot();
    if (!root)
        return false; // a clipboard without a root opens, empty
    if (lasted >= standin::StoreLock::kLongestWait)
        return true;
    const standin::StoreFolder folder = standin::StoreFolder::Reach(*root, standin::MissingFolders::Fail);
    if (folder.Refused() || !standin::StoreLock::Unusable(folder, kFileName).empty())
        return true;
    int file = -1;
    const bool unreadable = !OpenFile(folder, file).empty();
    size_t size = 0;
    const bool tooLarge = file >= 0 && standin::CheckStoreSize(file, size) == standin::StoreSize::TooLargeToRead;
    if (file >= 0)
        ::close(file);
    return unreadable || tooLarge;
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
    bool loaded = false;
    try {
        loaded = Load(clipboard);
    } catch (...) { // a shortage of memory: the clipboard is left closed, and the shortage passed on
        FreeAll(clipboard);
        GiveBack(clipboard);
        throw;
    }
    if (!loaded) {
        GiveBack(clipboard);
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
    bool saved = false;
    try {
        saved = !clipboard.mChanged || Save(clipboard);
    } catch (const std::bad_alloc&) { // no line could be made: the clipboard closes all the same
    }
    FreeAll(clipboard);
    GiveBack(clipboard);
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

extern "C" UINT EnumClipboardFormats(UINT format)
{
    Clipboard* clipboard = OpenedByThisThread();
    if (clipboard == nullptr)
        return 0;
    const auto next = clipboard->mData.upper_bound(format);
    return next == clipboard->mData.end() ? 0 : next->first;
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
