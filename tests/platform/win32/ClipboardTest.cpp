#include "plugin-base/Misc/ScopedStandInRoot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// One record of the clipboard's file: a 32-bit format number, a 64-bit size and the bytes (which
// may be fewer than the size says).
std::string Record(uint32_t format, uint64_t size, const std::string& bytes)
{
    return std::string(reinterpret_cast<const char*>(&format), sizeof(format)) +
           std::string(reinterpret_cast<const char*>(&size), sizeof(size)) + bytes;
}

std::string Record(uint32_t format, const std::string& bytes)
{
    return Record(format, bytes.size(), bytes);
}

// What an opened clipboard holds, format by format.
std::map<UINT, std::string> Held()
{
    std::map<UINT, std::string> held;
    EXPECT_TRUE(OpenClipboard(nullptr));
    for (const UINT format : {1u, 13u}) {
        if (HANDLE data = GetClipboardData(format)) {
            const char* bytes = static_cast<const char*>(GlobalLock(data));
            held[format] = bytes == nullptr ? "" : std::string(bytes, GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    EXPECT_TRUE(CloseClipboard());
    return held;
}

// A damaged file (a record cut short, or claiming more bytes than the file holds, up to sizes no
// memory could take) is read up to the damage, and is not written by reading it.
TEST(Win32Clipboard, ADamagedFileIsReadUpToTheDamage)
{
    const ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    const std::string text = Record(1, "text");
    const struct {
        const char* what;
        std::string file;
        std::map<UINT, std::string> held;
    } cases[] = {
        {"whole records", text + Record(13, std::string("h\0i\0\0\0", 6)), {{1, "text"}, {13, std::string("h\0i\0\0\0", 6)}}},
        {"a size of 2^62 bytes", text + Record(13, uint64_t(1) << 62, "ab"), {{1, "text"}}},
        {"a size of 2^40 bytes", Record(13, uint64_t(1) << 40, "ab") + text, {}},
        {"one byte more than the file holds", text + Record(13, 3, "ab"), {{1, "text"}}},
        {"a header cut short", text + Record(13, "ab").substr(0, 7), {{1, "text"}}},
        {"a format given twice", Record(1, "first") + text, {{1, "text"}}},
        {"an empty record", Record(13, ""), {{13, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(root.Path());
        std::ofstream(root.Path() / "Clipboard", std::ios::binary) << c.file;
        EXPECT_EQ(Held(), c.held);
        std::ifstream file(root.Path() / "Clipboard", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.file);
    }
}

} // namespace
