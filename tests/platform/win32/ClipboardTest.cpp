#include "ClipboardText.h"
#include "plugin-base/Misc/ScopedStandInRoot.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/LockFoundHeld.h"
#include "support/ReplacedNew.h"
#include "support/SameBytes.h"

#include <StandInFiles/PlainFile.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::test::Copy;
using standin::kLargestStore;
using brimlow::test::PutText;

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

// What an opened clipboard holds, format by format, as a program enumerates it.
std::map<UINT, std::string> Held()
{
    std::map<UINT, std::string> held;
    EXPECT_TRUE(OpenClipboard(nullptr));
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        HANDLE data = GetClipboardData(format);
        EXPECT_NE(data, nullptr) << "the format enumerated, " << format;
        const char* bytes = static_cast<const char*>(GlobalLock(data));
        held[format] = bytes == nullptr ? "" : std::string(bytes, GlobalSize(data));
        GlobalUnlock(data);
    }
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(EnumClipboardFormats(0), 0u) << "a clipboard this thread has not opened";
    return held;
}

// Whether the clipboard holds the formats expected, each with its bytes (SameBytes: some are many
// megabytes).
::testing::AssertionResult SameFormats(const std::map<UINT, std::string>& found,
                                       const std::map<UINT, std::string>& expected)
{
    for (const auto& [format, bytes] : expected) {
        const auto held = found.find(format);
        if (held == found.end())
            return ::testing::AssertionFailure() << "no format " << format;
        if (const ::testing::AssertionResult same = brimlow::test::SameBytes(held->second, bytes); !same)
            return ::testing::AssertionFailure() << "format " << format << ": " << same.message();
    }
    if (found.size() != expected.size())
        return ::testing::AssertionFailure() << found.size() << " formats where " << expected.size() << " were expected";
    return ::testing::AssertionSuccess();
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
        {"formats in any order", Record(49161, "fmt") + Record(13, "u") + text, {{1, "text"}, {13, "u"}, {49161, "fmt"}}},
        {"a file as large as a store may hold", Record(13, std::string(kLargestStore - 12, 'x')),
         {{13, std::string(kLargestStore - 12, 'x')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(root.Path());
        std::ofstream(root.Path() / "Clipboard", std::ios::binary) << c.file;
        EXPECT_TRUE(SameFormats(Held(), c.held));
        std::ifstream file(root.Path() / "Clipboard", std::ios::binary);
        EXPECT_TRUE(brimlow::test::SameBytes(std::string(std::istreambuf_iterator<char>(file), {}), c.file));
    }
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file is written beside itself and renamed over it once whole: a reader that holds the earlier
// file (here, by a second name of it) finds it as it was, never emptied or half written.
TEST(Win32Clipboard, ACopyReplacesTheFileWhole)
{
    const ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    root.Write("Clipboard", Record(1, "earlier"));
    fs::create_hard_link(root.Path() / "Clipboard", root.Path() / "Earlier");
    EXPECT_TRUE(Copy("later"));
    EXPECT_EQ(root.Read("Earlier"), Record(1, "earlier"));
    EXPECT_EQ(root.Read("Clipboard"), Record(1, "later"));
    EXPECT_EQ(Names(root.Path()), (std::vector<std::string>{"Clipboard", "Clipboard.lock", "Earlier"})) << "nothing left beside it";
}

// What an open finds is what the clipboard holds once this process has it: an open that waited for
// another process reads what that one stored, not what was there when it began to wait.
TEST(Win32Clipboard, AnOpenThatWaitedReadsWhatTheOtherProcessStored)
{
    const ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    root.Write("Clipboard", Record(1, "earlier"));
    brimlow::test::LockFoundHeld waiting;
    brimlow::test::ChildProcess other([&waiting] {
        waiting.Arm();
        return Held() == std::map<UINT, std::string>{{1, "mine"}};
    });
    ASSERT_TRUE(OpenClipboard(nullptr));
    PutText("mine");
    other.Go();
    EXPECT_TRUE(waiting.Wait()) << "the other open did not wait for this one";
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(other.Wait()) << "the other open read what the clipboard held before this one stored";
}

// A file that cannot be completed (the file size limit, as a full disk) leaves the clipboard empty,
// not at the copy made before, and no partial file; the stand-in says so in one line naming the file
// and the system's reason, and closing the clipboard fails. So does a copy larger than a store may
// hold, which could not be read back: one as large as that is stored.
TEST(Win32Clipboard, ACopyThatCannotBeStoredLeavesTheClipboardEmpty)
{
    const ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    const size_t most = kLargestStore - 12; // the text of a file as large as a store may hold
    const struct {
        const char* what;
        std::string text;
        std::optional<rlim_t> limit;
        std::string reason; // none where the copy is stored
    } cases[] = {
        {"a file past the file size limit", std::string(10000, 'x'), 4096, "File too large"},
        {"a copy larger than a store may hold", std::string(most + 1, 'x'), std::nullopt,
         "it would be larger than the 16 MiB a store may hold"},
        {"a copy as large as a store may hold", std::string(most, 'x'), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        root.Write("Clipboard", Record(1, "earlier"));
        ::testing::internal::CaptureStderr();
        {
            std::optional<brimlow::test::FileSizeLimit> limit; // more than the line the test reads back
            if (c.limit)
                limit.emplace(*c.limit);
            EXPECT_EQ(Copy(c.text) == TRUE, c.reason.empty());
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (!c.reason.empty()) {
            EXPECT_EQ(said, "Win32 stand-in: the clipboard file " + (root.Path() / "Clipboard").string() +
                                " cannot be written: " + c.reason + "\n");
            EXPECT_EQ(Names(root.Path()), std::vector<std::string>{"Clipboard.lock"});
        }
        const std::map<UINT, std::string> stored = {{1, c.text}};
        const std::map<UINT, std::string> none;
        EXPECT_TRUE(SameFormats(Held(), c.reason.empty() ? stored : none));
    }
}

// A file that cannot be read (a folder or a pipe of its name, one larger than a store may hold) is a
// clipboard that cannot be opened: OpenClipboard fails instead of throwing, so that a copy does
// nothing and a paste finds nothing, and the stand-in says why. It opens again once the file is gone.
TEST(Win32Clipboard, AFileThatCannotBeReadCannotBeOpened)
{
    const ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    const fs::path file = root.Path() / "Clipboard";
    const struct {
        const char* what;
        void (*make)(const fs::path& file);
        std::string reason;
    } cases[] = {
        {"a folder", [](const fs::path& file) { fs::create_directories(file); }, "Is a directory"},
        {"a pipe", [](const fs::path& file) { ::mkfifo(file.c_str(), 0600); }, "not a regular file"},
        {"a file one byte larger than a store may hold",
         [](const fs::path& file) {
             std::ofstream(file, std::ios::binary) << Record(1, "text");
             fs::resize_file(file, kLargestStore + 1); // a sparse tail
         },
         "it is larger than the 16 MiB a store may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(root.Path());
        c.make(file);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(OpenClipboard(nullptr));
        EXPECT_EQ(GetClipboardData(13), nullptr);
        EXPECT_FALSE(CloseClipboard()) << "not opened";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Win32 stand-in: the clipboard file " + file.string() + " cannot be read: " + c.reason + "\n");
        fs::remove(file);
        EXPECT_EQ(Held(), (std::map<UINT, std::string>{}));
    }
}

// Windows gives an open clipboard to one process at a time: another process's copy waits until this
// one closes the clipboard. A copy that cannot be stored then empties the clipboard of what it held
// when this process opened it, never of the copy that waited: that one is what the clipboard holds
// after both.
TEST(Win32Clipboard, AnotherProcesssCopyWaitsForTheClipboardToClose)
{
    const ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    root.Write("Clipboard", Record(1, "earlier"));
    brimlow::test::LockFoundHeld waiting;
    brimlow::test::ChildProcess other([&waiting] {
        waiting.Arm();
        return Copy("theirs") == TRUE;
    });
    ASSERT_TRUE(OpenClipboard(nullptr));
    PutText(std::string(10000, 'x'));
    other.Go();
    EXPECT_TRUE(waiting.Wait()) << "the other copy is stored while this one is open";
    ::testing::internal::CaptureStderr();
    {
        const brimlow::test::FileSizeLimit limit(4096); // more than the line the test reads back
        EXPECT_FALSE(CloseClipboard());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Win32 stand-in: the clipboard file " + (root.Path() / "Clipboard").string() +
                  " cannot be written: File too large\n");
    EXPECT_TRUE(other.Wait());
    EXPECT_EQ(Held(), (std::map<UINT, std::string>{{1, "theirs"}}));
}

// A shortage of memory at any allocation while the clipboard is opened and read is passed on
// (std::bad_alloc) and leaves the clipboard closed, for another open at once: never an open
// clipboard that holds less than its file, as if the file were damaged where memory ran out.
TEST(Win32Clipboard, AShortageOfMemoryWhileTheClipboardIsReadIsPassedOn)
{
    const ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    root.Write("Clipboard", Record(1, "text") + Record(13, std::string("t\0\0\0", 4)) + Record(49161, "fmt"));
    const std::map<UINT, std::string> held = Held();
    ASSERT_EQ(held.size(), 3u);
    size_t needed = 0;
    {
        const brimlow::test::CountedAllocations allocations;
        ASSERT_TRUE(OpenClipboard(nullptr));
        needed = allocations.Count();
        CloseClipboard();
    }
    for (size_t granted = 0; granted <= needed; ++granted) {
        SCOPED_TRACE(granted);
        BOOL opened = FALSE;
        bool shortage = false;
        {
            const brimlow::test::AllocationsFailAfter running(granted);
            try {
                opened = OpenClipboard(nullptr);
            } catch (const std::bad_alloc&) {
                shortage = true;
            }
        }
        EXPECT_TRUE(shortage || opened) << "refused for want of memory";
        size_t formats = 0;
        for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format))
            ++formats;
        EXPECT_EQ(formats, opened ? held.size() : 0u);
        if (opened) {
            EXPECT_TRUE(CloseClipboard());
        }
        EXPECT_EQ(Held(), held);
    }
}

// A shortage of memory at any allocation while a copy is made is passed on where the clipboard is
// opened and given its data, never from CloseClipboard, which a program calls as the scope in which
// it opened the clipboard ends: a copy that cannot be stored there leaves the clipboard empty, as a
// copy that cannot be stored does. The clipboard is left closed, for another open at once.
TEST(Win32Clipboard, AShortageOfMemoryWhileACopyIsStoredLeavesTheClipboardEmptyOrStored)
{
    const ScopedStandInRoot root("BRIMLOW_WIN32_ROOT");
    const std::map<UINT, std::string> earlier = {{1, "earlier"}};
    const std::map<UINT, std::string> later = {{1, "later"}};
    bool closeThrew = false;
    const auto copy = [&closeThrew] {
        if (!OpenClipboard(nullptr))
            return FALSE;
        try {
            EmptyClipboard();
            if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5)) {
                std::memcpy(GlobalLock(block), "later", 5);
                GlobalUnlock(block);
                try {
                    if (SetClipboardData(1, block) == nullptr)
                        GlobalFree(block);
                } catch (const std::bad_alloc&) { // the block is still the program's
                    GlobalFree(block);
                    throw;
                }
            }
        } catch (const std::bad_alloc&) {
            CloseClipboard();
            throw;
        }
        try {
            return CloseClipboard();
        } catch (...) {
            closeThrew = true;
            throw;
        }
    };
    size_t needed = 0;
    {
        root.Write("Clipboard", Record(1, "earlier"));
        const brimlow::test::CountedAllocations allocations;
        ASSERT_TRUE(copy());
        needed = allocations.Count();
    }
    for (size_t granted = 0; granted <= needed; ++granted) {
        SCOPED_TRACE(granted);
        root.Write("Clipboard", Record(1, "earlier"));
        bool shortage = false;
        BOOL stored = FALSE;
        ::testing::internal::CaptureStderr();
        {
            const brimlow::test::AllocationsFailAfter running(granted);
            try {
                stored = copy();
            } catch (const std::bad_alloc&) {
                shortage = true;
            }
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(std::exchange(closeThrew, false)) << "CloseClipboard passed a shortage on";
        const std::map<UINT, std::string> held = Held();
        if (stored) {
            EXPECT_EQ(held, later);
        } else if (!shortage) {
            EXPECT_TRUE(held.empty()) << "a copy that cannot be stored empties the clipboard";
            if (!said.empty()) { // where a line could be made
                EXPECT_EQ(said, "Win32 stand-in: the clipboard file " + (root.Path() / "Clipboard").string() +
                                    " cannot be written: there is not enough memory\n");
            }
        } else {
            EXPECT_TRUE(held == earlier || held.empty());
        }
    }
}

} // namespace
