// libFuzzer target: the clipboard's file of the Win32 stand-in (dx12 flavour), which another user
// writes whole where the stand-ins' root is shared, read as a program reads the clipboard: opened,
// its formats enumerated, each one's data locked and read, closed. Every block lies within the file
// (no more bytes than the file holds, no more formats than its records); what a program copies back
// (emptied, every format set again, closed) opens as the same formats with the same bytes.
#include "FuzzSupport.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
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

// What the clipboard holds, format by format; nothing when it cannot be opened.
std::map<UINT, std::string> Held()
{
    std::map<UINT, std::string> held;
    if (!OpenClipboard(nullptr))
        return held;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        HANDLE data = GetClipboardData(format);
        Require(data != nullptr, "a format enumerated has no data");
        const char* bytes = static_cast<const char*>(GlobalLock(data));
        held[format] = bytes == nullptr ? std::string() : std::string(bytes, GlobalSize(data));
        GlobalUnlock(data);
    }
    Require(CloseClipboard(), "a clipboard read cannot be closed");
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
    std::ostringstream file;
    file << std::ifstream(Root() / "Clipboard", std::ios::binary).rdbuf();
    brimlow::fuzz::WriteSeed("clipboard", file.str());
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fs::remove_all(Root());
    fs::create_directories(Root());
    brimlow::fuzz::WriteFile(Root() / "Clipboard", brimlow::fuzz::Text(data, size));
    const std::map<UINT, std::string> held = Held();
    size_t bytes = 0;
    for (const auto& [format, content] : held)
        bytes += content.size();
    Require(held.size() * kHeader + bytes <= size, "the clipboard holds more than its file");
    CopyBack(held);
    Require(Held() == held, "the clipboard copied back does not read as it was");
    return 0;
}
