#include "PluginBase/Misc/Clipboard.h"

#include "../ScopedStandInRoot.h"
#include "support/LiveHeap.h"
#include "support/ReplacedNew.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class ClipboardWin : public ::testing::Test {
protected:

    // Puts raw bytes of one format on the clipboard, as another program would.
    static void Put(UINT format, const void* bytes, size_t size)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        std::memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
        SetClipboardData(format, block);
        CloseClipboard();
    }

    static std::u16string RawUnicodeText()
    {
        EXPECT_TRUE(OpenClipboard(nullptr));
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        std::u16string units;
        if (data != nullptr) {
            const auto* text = static_cast<const char16_t*>(GlobalLock(data));
            units.assign(text, GlobalSize(data) / sizeof(char16_t));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return units;
    }

    ScopedStandInRoot mRoot{"BRIMLOW_WIN32_ROOT"};
};

TEST_F(ClipboardWin, TextTravelsAsUnicodeAndBack)
{
    for (const char* text : {"", "plain", "{\"id\": 3,\n \"value\": [1, 2]}", "Größe ✓", "outside the plane: 😀𝄞"}) {
        qe::CopyToClipboard(text);
        EXPECT_EQ(qe::PasteFromClipboard(), text);
    }
    qe::CopyToClipboard("😀");
    EXPECT_EQ(RawUnicodeText(), std::u16string(u"\xD83D\xDE00\0", 3)) << "a surrogate pair and a zero unit";
    qe::CopyToClipboard("");
    EXPECT_EQ(RawUnicodeText(), std::u16string(1, u'\0'));
}

TEST_F(ClipboardWin, PasteGivesTheEmptyTextWithoutUnicodeText)
{
    EXPECT_EQ(qe::PasteFromClipboard(), "") << "an empty clipboard";
    const unsigned char picture[40] = {40};
    Put(CF_DIB, picture, sizeof(picture));
    EXPECT_EQ(qe::PasteFromClipboard(), "") << "only a picture";
}

TEST_F(ClipboardWin, PasteStopsAtTheFirstZeroAndAtTheEndOfTheBlock)
{
    const char16_t withZero[] = u"before\0after";
    Put(CF_UNICODETEXT, withZero, sizeof(withZero));
    EXPECT_EQ(qe::PasteFromClipboard(), "before");
    const char16_t unterminated[] = {u'a', u'b'};
    Put(CF_UNICODETEXT, unterminated, sizeof(unterminated));
    EXPECT_EQ(qe::PasteFromClipboard(), "ab");
}

TEST_F(ClipboardWin, ClipboardHeldByAnotherProgramIsLeftAlone)
{
    qe::CopyToClipboard("mine");
    std::latch opened(1);
    std::latch done(1);
    std::thread other([&] {
        OpenClipboard(nullptr);
        opened.count_down();
        done.wait();
        CloseClipboard();
    });
    opened.wait();
    EXPECT_EQ(qe::PasteFromClipboard(), "");
    qe::CopyToClipboard("ignored");
    done.count_down();
    other.join();
    EXPECT_EQ(qe::PasteFromClipboard(), "mine");
}

// A conversion error leaves the operation with the clipboard closed, so others can use it.
TEST_F(ClipboardWin, InvalidTextRaisesAndClosesTheClipboard)
{
    qe::CopyToClipboard("old");
    EXPECT_ANY_THROW(qe::CopyToClipboard("\xC3("));
    EXPECT_EQ(qe::PasteFromClipboard(), "") << "emptied before the conversion failed";

    const char16_t lonelySurrogate[] = u"a\xD800";
    Put(CF_UNICODETEXT, lonelySurrogate, sizeof(lonelySurrogate));
    EXPECT_ANY_THROW(qe::PasteFromClipboard());
    qe::CopyToClipboard("usable again");
    EXPECT_EQ(qe::PasteFromClipboard(), "usable again");
}

// A shortage of memory at any allocation of a copy leaves nothing of it behind: the block made for
// the text is freed until the clipboard takes it, also where the clipboard refuses it for want of
// memory by throwing. The copy passes the shortage on, and leaves the clipboard closed.
TEST_F(ClipboardWin, AShortageOfMemoryWhileCopyingLeavesNoBlockBehind)
{
    const std::string text(size_t{1} << 20, 'x'); // a block of 2 MiB
    qe::CopyToClipboard("earlier");
    const size_t held = brimlow::test::LiveHeapBytes();
    brimlow::test::WithMemoryRunningOutAtEachAllocation(
        [&] { qe::CopyToClipboard(text); },
        [&](const std::exception_ptr& thrown, size_t granted) {
            EXPECT_TRUE(!thrown || brimlow::test::IsTheShortage(thrown)) << "memory running out after " << granted;
            ASSERT_TRUE(OpenClipboard(nullptr)) << "left closed: memory running out after " << granted;
            CloseClipboard();
        });
    qe::CopyToClipboard("earlier");
    EXPECT_LT(brimlow::test::LiveHeapBytes(), held + text.size()) << "no block of the text left behind";
}

} // namespace
