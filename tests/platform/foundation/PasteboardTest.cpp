// The pasteboards of the stand-in, each kept in a JSON file that processes share.

#include "CFText.h"

#include "plugin-base/Misc/ScopedStandInRoot.h"
#include "support/FileSizeLimit.h"
#include "support/NestedJson.h"

#include <gtest/gtest.h>

#include <ApplicationServices/ApplicationServices.h>

#include <filesystem>
#include <string>

namespace {

using brimlow::test::NestedArrays;

// The stand-in reads files nesting at most this many arrays and objects in one another.
constexpr int kDeepest = 512;

constexpr const char* kPlainText = "public.utf8-plain-text";

class FoundationPasteboard : public ::testing::Test {
protected:
    FoundationPasteboard()
    {
        EXPECT_EQ(PasteboardCreate(kPasteboardClipboard, &mPasteboard), noErr);
        mFlavor = brimlow::test::MakeCFString(kPlainText);
    }
    ~FoundationPasteboard() override
    {
        CFRelease(mFlavor);
        CFRelease(mPasteboard);
    }

    static constexpr const char* kStore = "Pasteboards/com.apple.pasteboard.clipboard.json";

    void WriteFile(const std::string& text) const { mRoot.Write(kStore, text); }
    std::string ReadFile() const { return mRoot.Read(kStore); }

    ItemCount Count() const
    {
        ItemCount count = 0;
        EXPECT_EQ(PasteboardGetItemCount(mPasteboard, &count), noErr);
        return count;
    }

    // The plain text of the item numbered `index`; empty when it has none.
    std::string Text(size_t index) const
    {
        CFDataRef data = nullptr;
        if (PasteboardCopyItemFlavorData(mPasteboard, reinterpret_cast<PasteboardItemID>(index), mFlavor, &data) != noErr)
            return {};
        const std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                               static_cast<size_t>(CFDataGetLength(data)));
        CFRelease(data);
        return text;
    }

    OSStatus Put(size_t index, const std::string& text) const
    {
        const CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                            static_cast<CFIndex>(text.size()));
        const OSStatus status = PasteboardPutItemFlavor(mPasteboard, reinterpret_cast<PasteboardItemID>(index),
                                                        mFlavor, data, kPasteboardFlavorNoFlags);
        CFRelease(data);
        return status;
    }

    ScopedStandInRoot mRoot{"BRIMLOW_FOUNDATION_ROOT"};
    PasteboardRef mPasteboard = nullptr;
    CFStringRef mFlavor = nullptr;
};

// A store that the stand-in cannot read (no JSON, a value nested past the bound anywhere, an item
// of another kind) holds nothing, and reading it changes nothing. Such a store, left by another
// program after this one took the pasteboard, is replaced when this one adds its next item.
TEST_F(FoundationPasteboard, AStoreItCannotReadHoldsNothing)
{
    const std::string item = R"({"public.utf8-plain-text": "6869"})"; // "hi"
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a value nested 100,000 deep", R"({"items": [)" + item + R"(], "other": )" + NestedArrays(100000) + "}"},
        {"one level past the bound", R"({"items": [)" + item + R"(], "other": )" + NestedArrays(kDeepest) + "}"},
        {"an item nested 100,000 deep", R"({"items": [)" + NestedArrays(100000) + "]}"},
        {"an item of another kind", R"({"items": [5]})"},
        {"not JSON", R"({"items": [)" + item},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(PasteboardClear(mPasteboard), noErr);
        WriteFile(c.text);
        EXPECT_EQ(Count(), 0u);
        EXPECT_EQ(Text(1), "");
        EXPECT_EQ(ReadFile(), c.text);

        EXPECT_EQ(Put(Count() + 1, "mine"), noErr) << "the owner adds an item after those the store holds";
        EXPECT_EQ(Count(), 1u);
        EXPECT_EQ(Text(1), "mine");
    }
}

TEST_F(FoundationPasteboard, AStoreNestedToTheBoundIsRead)
{
    const std::string text = R"({"items": [{"public.utf8-plain-text": "6869"}], "other": )" +
                             NestedArrays(kDeepest - 1) + "}"; // the store's own object is one level
    ASSERT_EQ(PasteboardClear(mPasteboard), noErr);
    WriteFile(text);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(Text(1), "hi");
    EXPECT_EQ(Put(2, "mine"), noErr);
    EXPECT_EQ(Text(2), "mine");
}

// A store that cannot be written (the file size limit, as a full disk) leaves the pasteboard empty,
// not at what it held before, with no partial file beside it, and the stand-in says so in one line
// naming the file and the system's reason: here an item added after a clear that could be written.
TEST_F(FoundationPasteboard, AStoreThatCannotBeWrittenLeavesThePasteboardEmpty)
{
    WriteFile(R"({"items": [{"public.utf8-plain-text": "6869"}]})"); // "hi", copied before
    ::testing::internal::CaptureStderr();
    {
        const brimlow::test::FileSizeLimit limit(4096); // more than the clear and the line the test reads back
        ASSERT_EQ(PasteboardClear(mPasteboard), noErr);
        EXPECT_EQ(Put(1, std::string(4096, 'x')), badPasteboardSyncErr);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Foundation stand-in: the pasteboard file " +
                                                            (mRoot.Path() / kStore).string() +
                                                            " cannot be written: File too large\n");
    EXPECT_EQ(Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(mRoot.Path() / kStore));
    for (const auto& entry : std::filesystem::directory_iterator((mRoot.Path() / kStore).parent_path()))
        ADD_FAILURE() << "left beside it: " << entry.path();
}

} // namespace
