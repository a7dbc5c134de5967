/*
 * Checks copying and pasting text through the macOS general pasteboard. Some tests send text
 * through both functions, while others first prepare the pasteboard through the system's own calls
 * or write its store file directly, then only paste. The store lies under a root folder held by
 * the fixture, which each test gets anew.
 */
#include "PluginBase/Misc/Clipboard.h"

#include "../ScopedStandInRoot.h"
#include "support/FileOpenCounter.h"

#include <gtest/gtest.h>

#include <ApplicationServices/ApplicationServices.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ClipboardMac : public ::testing::Test {
protected:

    // Puts one item with one flavour on the general pasteboard, as another program would.
    static void Put(const char* flavor, std::string_view bytes)
    {
        PasteboardRef pasteboard = nullptr;
        ASSERT_EQ(PasteboardCreate(kPasteboardClipboard, &pasteboard), noErr);
        ASSERT_EQ(PasteboardClear(pasteboard), noErr);
        CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                      static_cast<CFIndex>(bytes.size()));
        CFStringRef type = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(flavor),
                                                   static_cast<CFIndex>(std::strlen(flavor)), kCFStringEncodingUTF8, false);
        // The flavour is put under item 1, on a pasteboard just cleared, so it is the only content
        // a following paste can find.
        EXPECT_EQ(PasteboardPutItemFlavor(pasteboard, reinterpret_cast<PasteboardItemID>(1), type, data, 0), noErr);
        CFRelease(type);
        CFRelease(data);
        CFRelease(pasteboard);
    }

    ScopedStandInRoot mRoot{"BRIMLOW_FOUNDATION_ROOT"};
};

TEST_F(ClipboardMac, TextTravelsThroughTheGeneralPasteboard)
{
    for (const char* text : {"", "plain", "{\"id\": 3,\n \"value\": [1, 2]}", "Größe ✓", "outside the plane: 😀𝄞"}) {
        qe::CopyToClipboard(text);
        EXPECT_EQ(qe::PasteFromClipboard(), text);
    }
}

TEST_F(ClipboardMac, PasteGivesTheEmptyTextWithoutPlainText)
{
    // This check has to come before the first Put, while nothing has been stored yet.
    EXPECT_EQ(qe::PasteFromClipboard(), "") << "an empty pasteboard";
    Put("public.png", "\x89PNG\r\n");
    EXPECT_EQ(qe::PasteFromClipboard(), "") << "only a picture";
    // The byte C3 opens a two-byte character, but "(" cannot continue one, so the flavour is plain
    // text by name only.
    Put("public.utf8-plain-text", "\xC3(");
    EXPECT_EQ(qe::PasteFromClipboard(), "") << "bytes that are not UTF-8";
}

// A pasteboard store the system cannot read holds nothing: paste gives the empty text.
TEST_F(ClipboardMac, AnUnreadableStoreHoldsNoText)
{
    const fs::path store = mRoot.Path() / "Pasteboards" / "com.apple.pasteboard.clipboard.json";
    // This makes a folder at the store file's own path, not just its parents, so opening it as a
    // file cannot give any content.
    fs::create_directories(store);
    EXPECT_EQ(qe::PasteFromClipboard(), "") << "a folder in the store's place";
}

// A paste asks for each item of the pasteboard in turn until one holds text, and reads the
// pasteboard's store once however many items come before that one.
TEST_F(ClipboardMac, APasteReadsThePasteboardOnceWhateverItemsComeFirst)
{
    const fs::path store = "Pasteboards/com.apple.pasteboard.clipboard.json";
    for (const int pictures : {1, 10, 1000}) {
        SCOPED_TRACE(pictures);
        std::string items;
        // Each picture entry ends with a comma, which the text entry after the loop completes into
        // a valid list. The text is stored as hex: 68 69 is "hi".
        for (int item = 0; item < pictures; ++item)
            items += R"({"public.png": "89504e47"}, )";
        mRoot.Write(store, R"({"items": [)" + items + R"({"public.utf8-plain-text": "6869"}]})");
        // The counter is made after the store is written, and anew in each round, so that the
        // count belongs to this round's paste.
        brimlow::test::FileOpenCounter opens(mRoot.Path() / store);
        EXPECT_EQ(qe::PasteFromClipboard(), "hi");
        EXPECT_EQ(opens.Count(), 1);
    }
}

TEST_F(ClipboardMac, PasteStopsAtTheFirstNul)
{
    // The length is given because a view made from the literal alone would end at the NUL: 6
    // bytes, the NUL and 5 more make 12.
    Put("public.utf8-plain-text", std::string_view("before\0after", 12));
    EXPECT_EQ(qe::PasteFromClipboard(), "before");
}

TEST_F(ClipboardMac, TextThatIsNotUtf8IsNotCopied)
{
    qe::CopyToClipboard("kept");
    // The refused copy must leave the pasteboard untouched; clearing it before checking the text
    // would lose "kept".
    qe::CopyToClipboard("\xC3(");
    EXPECT_EQ(qe::PasteFromClipboard(), "kept");
}

} // namespace
