// The clipboard of the stand-in. Its content lives in "<root>/Clipboard", read when the clipboard
// is opened and written when it is closed after a change, so processes share it as on Windows.
// File layout, little-endian: per format a 32-bit format number, a 64-bit size and the bytes.
#include "GlobalMemory.h"
#include "StandInRoot.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct Clipboard {
    std::mutex mMutex;
    std::thread::id mOwner; // the thread that has it open; empty when closed
    bool mChanged = false;
    std::map<UINT, HGLOBAL> mData; // owned blocks, valid while open
};

Clipboard& GetClipboard()
{
    static Clipboard clipboard;
    return clipboard;
}

std::optional<std::filesystem::path> ClipboardFile()
{
    const std::optional<std::filesystem::path> root = win32::StandInRoot();
    return root ? std::optional(*root / "Clipboard") : std::nullopt;
}

void FreeAll(Clipboard& clipboard)
{
    for (const auto& [format, block] : clipboard.mData)
        GlobalFree(block);
    clipboard.mData.clear();
}

// A record cut short, or whose size runs past the end of the file, ends what is read: the file is
// damaged from there on. A format given twice keeps its last record.
void Load(Clipboard& clipboard)
{
    const std::optional<std::filesystem::path> path = ClipboardFile();
    std::ifstream file = path ? std::ifstream(*path, std::ios::binary) : std::ifstream();
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
}

void Save(const Clipboard& clipboard)
{
    const std::optional<std::filesystem::path> path = ClipboardFile();
    if (!path)
        return;
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    std::ofstream file(*path, std::ios::binary | std::ios::trunc);
    for (const auto& [format, handle] : clipboard.mData) {
        const uint32_t number = format;
        const std::vector<unsigned char>& bytes = win32::ToBlock(handle)->mBytes;
        const uint64_t size = bytes.size();
        file.write(reinterpret_cast<const char*>(&number), sizeof(number));
        file.write(reinterpret_cast<const char*>(&size), sizeof(size));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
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

extern "C" BOOL OpenClipboard(HWND)
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard lock(clipboard.mMutex);
    if (clipboard.mOwner == std::this_thread::get_id())
        return TRUE;
    if (clipboard.mOwner != std::thread::id())
        return FALSE;
    clipboard.mOwner = std::this_thread::get_id();
    clipboard.mChanged = false;
    Load(clipboard);
    return TRUE;
}

extern "C" BOOL CloseClipboard(void)
{
    Clipboard& clipboard = GetClipboard();
    std::lock_guard lock(clipboard.mMutex);
    if (clipboard.mOwner != std::this_thread::get_id())
        return FALSE;
    if (clipboard.mChanged)
        Save(clipboard);
    FreeAll(clipboard);
    clipboard.mOwner = std::thread::id();
    return TRUE;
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
