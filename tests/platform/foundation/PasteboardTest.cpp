// The pasteboards of the stand-in, each kept in a JSON file that processes share.

#include "CFText.h"

#include "plugin-base/Misc/ScopedStandInRoot.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/NestedJson.h"

#include <gtest/gtest.h>

#include <ApplicationServices/ApplicationServices.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using brimlow::test::NestedArrays;

// The stand-in reads files nesting at most this many arrays and objects in one another.
constexpr int kDeepest = 512;

constexpr const char* kPlainText = "public.utf8-plain-text";

// A reference to the general pasteboard.
class Reference {
public:
    Reference()
    {
        EXPECT_EQ(PasteboardCreate(kPasteboardClipboard, &mPasteboard), noErr);
        mFlavor = brimlow::test::MakeCFString(kPlainText);
    }
    ~Reference()
    {
        CFRelease(mFlavor);
        CFRelease(mPasteboard);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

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

protected:
    PasteboardRef mPasteboard = nullptr;
    CFStringRef mFlavor = nullptr;
};

// A reference that cleared the pasteboard, and owns it until it goes: a copy.
class Owner : public Reference {
public:
    Owner() { EXPECT_EQ(PasteboardClear(mPasteboard), noErr); }
};

// Reads the pasteboard as another program does.
class FoundationPasteboard : public ::testing::Test, protected Reference {
protected:
    static constexpr const char* kStore = "Pasteboards/com.apple.pasteboard.clipboard.json";

    void WriteFile(const std::string& text) const { mRoot.Write(kStore, text); }
    std::string ReadFile() const { return mRoot.Read(kStore); }

    ScopedStandInRoot mRoot{"BRIMLOW_FOUNDATION_ROOT"};
};

// A store that the stand-in cannot read (no JSON, a value nested past the bound anywhere, an item
// of another kind) holds nothing, and reading it changes nothing. A copy replaces it.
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
        WriteFile(c.text);
        EXPECT_EQ(Count(), 0u);
        EXPECT_EQ(Text(1), "");
        EXPECT_EQ(ReadFile(), c.text);

        {
            const Owner owner;
            EXPECT_EQ(owner.Put(1, "mine"), noErr);
        }
        EXPECT_EQ(Count(), 1u);
        EXPECT_EQ(Text(1), "mine");
    }
}

TEST_F(FoundationPasteboard, AStoreNestedToTheBoundIsRead)
{
    const std::string text = R"({"items": [{"public.utf8-plain-text": "6869"}], "other": )" +
                             NestedArrays(kDeepest - 1) + "}"; // the store's own object is one level
    WriteFile(text);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(Text(1), "hi");
}

// The owner's clear and the items it puts after are one store as other processes see it: the clear
// is not written until an item is, or the owner lets the pasteboard go, and until then the owner
// alone sees the pasteboard empty.
TEST_F(FoundationPasteboard, AClearAndItsItemsAreOneStore)
{
    WriteFile(R"({"items": [{"public.utf8-plain-text": "6869"}]})"); // "hi", copied before
    {
        const Owner owner;
        EXPECT_EQ(owner.Count(), 0u);
        EXPECT_EQ(Text(1), "hi") << "others still find the earlier copy";
        EXPECT_EQ(owner.Put(1, "mine"), noErr);
        EXPECT_EQ(Text(1), "mine");
        EXPECT_EQ(owner.Put(1, "again"), duplicatePasteboardFlavorErr);
    }
    {
        const Owner owner; // lets go with nothing put: the clear is stored then
        EXPECT_EQ(Text(1), "mine");
    }
    EXPECT_EQ(Count(), 0u);
}

// Another process's copy waits until the owner lets the pasteboard go: the items of two copies are
// never mixed, and a copy that cannot be stored empties the pasteboard of what it held when the
// owner cleared it, never of the copy that waited, which is what the pasteboard holds after both.
TEST_F(FoundationPasteboard, AnotherProcesssCopyWaitsForTheOwnerToLetGo)
{
    WriteFile(R"({"items": [{"public.utf8-plain-text": "6869"}]})");
    brimlow::test::ChildProcess other([] {
        const Owner owner;
        return owner.Put(1, "theirs") == noErr;
    });
    std::optional<Owner> owner(std::in_place);
    other.Go();
    EXPECT_FALSE(other.EndsWithin(std::chrono::seconds(1))) << "the other copy is stored while this one owns it";
    ::testing::internal::CaptureStderr();
    {
        const brimlow::test::FileSizeLimit limit(4096); // more than the line the test reads back
        EXPECT_EQ(owner->Put(1, std::string(4096, 'x')), badPasteboardSyncErr);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Foundation stand-in: the pasteboard file " +
                                                            (mRoot.Path() / kStore).string() +
                                                            " cannot be written: File too large\n");
    owner.reset();
    EXPECT_TRUE(other.Wait());
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(Text(1), "theirs");
}

// A store that cannot be written (the file size limit, as a full disk) leaves the pasteboard empty,
// not at what it held before, with no partial file beside it, and the stand-in says so in one line
// naming the file and the system's reason.
TEST_F(FoundationPasteboard, AStoreThatCannotBeWrittenLeavesThePasteboardEmpty)
{
    WriteFile(R"({"items": [{"public.utf8-plain-text": "6869"}]})"); // "hi", copied before
    ::testing::internal::CaptureStderr();
    {
        const Owner owner;
        const brimlow::test::FileSizeLimit limit(4096); // more than the line the test reads back
        EXPECT_EQ(owner.Put(1, std::string(4096, 'x')), badPasteboardSyncErr);
        EXPECT_EQ(owner.Count(), 0u);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Foundation stand-in: the pasteboard file " +
                                                            (mRoot.Path() / kStore).string() +
                                                            " cannot be written: File too large\n");
    EXPECT_EQ(Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(mRoot.Path() / kStore));
    for (const auto& entry : std::filesystem::directory_iterator((mRoot.Path() / kStore).parent_path()))
        EXPECT_EQ(entry.path().extension(), ".lock") << "left beside it: " << entry.path();
}

} // namespace
