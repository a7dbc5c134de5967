// libFuzzer target: the clipboard's file of the Win32 stand-in (dx12 flavour), which another user
// writes whole where the stand-ins' root is shared, read as a program reads the clipboard: opened,
// its formats enumerated, each one's data locked and read, closed. Every block lies within the file
// (no more bytes than the file holds, no more formats than its records); what a program copies back
// (emptied, every format set again, closed) opens as the same formats with the same bytes. Where the
// input's shortage of memory was met, a call gives std::bad_alloc or what it gives without, the
// file is left as it was, and the clipboard opens again and reads as usual.
#include "FuzzSupport.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;

// A record's header: a 32-bit format number and a 64-bit size.
constexpr size_t kHeader = 12;

const fs::path& Root()
{
    static const fs::path root = brimlow::fuzz::StandInRoot("win32");
    return root;
}

// Closes the clipboard when a read leaves it by an exception.
struct OpenClipboardScope {
    bool mOpen = true;
    ~OpenClipboardScope()
    {
        if (mOpen)
            CloseClipboard();
    }
};

// What the clipboard holds, format by format; nothing when it cannot be opened. The stand-in's
// calls under the input's shortage when `counted`.
std::map<UINT, std::string> Held(bool counted = false)
{
    const auto standIn = [counted](auto call) { return brimlow::fuzz::CallReader(counted, call); };
    std::map<UINT, std::string> held;
    if (!standIn([] { return OpenClipboard(nullptr); }))
        return held;
    OpenClipboardScope open;
    for (UINT format = standIn([] { return EnumClipboardFormats(0); }); format != 0;
         format = standIn([format] { return EnumClipboardFormats(format); })) {
        HANDLE data = standIn([format] { return GetClipboardData(format); });
        Require(data != nullptr, "a format enumerated has no data");
        const char* bytes = static_cast<const char*>(standIn([data] { return GlobalLock(data); }));
        held[format] = bytes == nullptr ? std::string() : std::string(bytes, GlobalSize(data));
        standIn([data] { return GlobalUnlock(data); });
    }
    open.mOpen = false;
    Require(standIn([] { return CloseClipboard(); }), "a clipboard read cannot be closed");
    return held;
}

void CopyBack(const std::map<UINT, std::string>& held)
{
    Require(OpenClipboard(nullptr) && EmptyClipboard(), "the clipboard cannot be opened and emptied");
    for (const auto& [format, bytes] : held) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        Require(block != nullptr, "a block as large as one read cannot be made");
        if (void* at = GlobalLock(block)) {
            std::memcpy(at, bytes.data(), bytes.size());
            GlobalUnlock(block);
        }
        Require(SetClipboardData(format, block) == block, "the clipboard does not take a block");
    }
    Require(CloseClipboard(), "the clipboard copied back cannot be stored");
}

std::string Record(UINT format, const std::string& bytes)
{
    const uint32_t number = format;
    const uint64_t size = bytes.size();
    return std::string(reinterpret_cast<const char*>(&number), sizeof(number)) +
           std::string(reinterpret_cast<const char*>(&size), sizeof(size)) + bytes;
}

void WriteSeeds()
{
    Require(OpenClipboard(nullptr) && EmptyClipboard(), "the clipboard cannot be opened");
    const std::pair<UINT, std::string> formats[] = {
        {CF_UNICODETEXT, std::string("h\0i\0\0\0", 6)}, {1, "text"}, {49161, ""}};
    for (const auto& [format, bytes] : formats) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (void* at = GlobalLock(block)) {
            std::memcpy(at, bytes.data(), bytes.size());
            GlobalUnlock(block);
        }
        SetClipboardData(format, block);
    }
    Require(CloseClipboard(), "the clipboard cannot be stored");
    brimlow::fuzz::WriteSeed("clipboard", brimlow::fuzz::Contents(Root() / "Clipboard"));
    brimlow::fuzz::WriteSeed("damaged", Record(1, "text") + Record(13, "ab").substr(0, kHeader + 1));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fs::create_directories(Root());
    if (brimlow::fuzz::WantsSeeds())
        WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    fs::remove_all(Root());
    fs::create_directories(Root());
    const std::string_view file = Text(data, size);
    WriteFile(Root() / "Clipboard", file);
    std::optional<std::map<UINT, std::string>> underShortage;
    try {
        underShortage = Held(true);
    } catch (const std::bad_alloc&) {
        RequireShortage();
    }
    if (ShortageMet())
        Require(Contents(Root() / "Clipboard") == file, "a clipboard read under a shortage of memory changed its file");
    const std::map<UINT, std::string> held = ShortageMet() ? Held() : *underShortage;
    Require(!underShortage || *underShortage == held,
            "a clipboard read under a shortage of memory reads otherwise without it");
    size_t bytes = 0;
    for (const auto& [format, content] : held)
        bytes += content.size();
    Require(held.size() * kHeader + bytes <= size, "the clipboard holds more than its file");
    CopyBack(held);
    Require(Held() == held, "the clipboard copied back does not read as it was");
    return 0;
}
