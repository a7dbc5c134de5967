// The pasteboards of the stand-in, each kept in a JSON file that processes share.

#include "CFText.h"
#include "PasteboardReference.h"

#include "plugin-base/Misc/ScopedStandInRoot.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/LockFoundHeld.h"
#include "support/NestedJson.h"
#include "support/ReplacedNew.h"
#include "support/SameBytes.h"

#include <BoundedJson/BoundedJson.h>
#include <StandInFiles/PlainFile.h>
#include "support/NextFunction.h"

#include <gtest/gtest.h>

#include <ApplicationServices/ApplicationServices.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// A file renamed over another while recorded, and whether the lock file beside the one replaced
// ("STORE.lock") was held then: a lock taken from a descriptor of its own is refused while another
// holds it, in this process too.
struct Rename {
    std::string to;
    bool lockHeld;
};

bool gRecording = false;
std::vector<Rename> gRenames;

bool LockHeld(const std::string& store)
{
    const int file = ::open((store + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (file >= 0)
        ::close(file); // lets go of the lock it took
    return held;
}

// The path of `name` in the folder open as `folder`, as the system names it.
std::string PathIn(int folder, const char* name)
{
    char path[4096];
    const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), path, sizeof(path));
    return size > 0 ? std::string(path, static_cast<size_t>(size)) + "/" + name : name;
}

} // namespace

// The stand-in renames relative to the folder it holds.
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    if (gRecording) {
        const std::string path = PathIn(toFolder, to);
        gRenames.push_back({path, LockHeld(path)});
    }
    return brimlow::test::NextFunction<int(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder,
                                                                                         to);
}

namespace {

using brimlow::test::NestedArrays;
using brimlow::test::Owner;
using brimlow::test::Reference;

// The stand-in reads files nesting at most this many arrays and objects in one another, as every
// text read.
constexpr int kDeepest = boundedjson::kDeepestNesting;
using standin::kLargestStore;

// The JSON text followed by blanks, `size` bytes in all.
std::string Padded(const std::string& text, size_t size)
{
    return text + std::string(size - text.size(), ' ');
}

// Reads the pasteboard as another program does.
class FoundationPasteboard : public ::testing::Test, protected Reference {
protected:
    static constexpr const char* kStore = "Pasteboards/com.apple.pasteboard.clipboard.json";

    void WriteFile(const std::string& text) const { mRoot.Write(kStore, text); }
    std::string ReadFile() const { return mRoot.Read(kStore); }

    // Another process's copy of "theirs", once the test lets it go; `waiting` tells the test when
    // it finds the pasteboard's lock held.
    static brimlow::test::ChildProcess TheirCopy(brimlow::test::LockFoundHeld& waiting)
    {
        return brimlow::test::ChildProcess([&waiting] {
            waiting.Arm();
            const Owner owner;
            return owner.Put(1, "theirs") == noErr;
        });
    }

    ScopedStandInRoot mRoot{"BRIMLOW_FOUNDATION_ROOT"};
};

// A store that the stand-in cannot read (no JSON, a value nested past the bound anywhere, an item
// of another kind, a file larger than a store may hold) holds nothing, and reading it changes
// nothing. A copy replaces it.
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
        {"one byte larger than a store may hold", Padded(R"({"items": [)" + item + "]}", kLargestStore + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.text);
        EXPECT_EQ(Count(), 0u);
        EXPECT_EQ(Text(1), "");
        EXPECT_TRUE(brimlow::test::SameBytes(ReadFile(), c.text));

        {
            const Owner owner;
            EXPECT_EQ(owner.Put(1, "mine"), noErr);
        }
        EXPECT_EQ(Count(), 1u);
        EXPECT_EQ(Text(1), "mine");
    }
}

// A store nested to the bound, or as large as a store may hold, is read.
TEST_F(FoundationPasteboard, AStoreNestedToTheBoundIsRead)
{
    const std::string store = R"({"items": [{"public.utf8-plain-text": "6869"}]})";
    const std::string texts[] = {
        R"({"items": [{"public.utf8-plain-text": "6869"}], "other": )" + NestedArrays(kDeepest - 1) +
            "}", // the store's own object is one level
        Padded(store, kLargestStore),
    };
    for (const std::string& text : texts) {
        WriteFile(text);
        EXPECT_EQ(Count(), 1u);
        EXPECT_EQ(Text(1), "hi");
    }
}

// As on macOS, a reference shows the pasteboard as it found it first after it was made or last
// synchronised: what another process stores since shows after the next synchronisation, and the
// items a program asks for in turn are those of one store.
TEST_F(FoundationPasteboard, AReferenceShowsThePasteboardAsAtItsLastSynchronisation)
{
    const auto unsynchronised = [this] {
        ItemCount count = 0;
        EXPECT_EQ(PasteboardGetItemCount(mPasteboard, &count), noErr);
        CFDataRef data = nullptr;
        if (PasteboardCopyItemFlavorData(mPasteboard, reinterpret_cast<PasteboardItemID>(1), mFlavor, &data) != noErr)
            return std::to_string(count);
        const std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                               static_cast<size_t>(CFDataGetLength(data)));
        CFRelease(data);
        return std::to_string(count) + " " + text;
    };
    WriteFile(R"({"items": [{"public.utf8-plain-text": "6869"}]})"); // "hi"
    EXPECT_EQ(unsynchronised(), "1 hi");
    WriteFile(R"({"items": [{"public.utf8-plain-text": "61"}, {"public.utf8-plain-text": "62"}]})"); // "a", "b"
    EXPECT_EQ(unsynchronised(), "1 hi") << "before a synchronisation";
    PasteboardSynchronize(mPasteboard);
    EXPECT_EQ(unsynchronised(), "2 a");
    std::filesystem::remove(mRoot.Path() / kStore);
    PasteboardSynchronize(mPasteboard);
    EXPECT_EQ(unsynchronised(), "0");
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
    brimlow::test::LockFoundHeld waiting;
    brimlow::test::ChildProcess other = TheirCopy(waiting);
    std::optional<Owner> owner(std::in_place);
    other.Go();
    EXPECT_TRUE(waiting.Wait()) << "the other copy is stored while this one owns it";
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

// The owner holds the pasteboard past its first item, until it lets the reference go: another
// process's copy waits for the owner's last item, and is what the pasteboard holds after both.
TEST_F(FoundationPasteboard, AnotherProcesssCopyWaitsForTheOwnersLastItem)
{
    brimlow::test::LockFoundHeld waiting;
    brimlow::test::ChildProcess other = TheirCopy(waiting);
    std::optional<Owner> owner(std::in_place);
    EXPECT_EQ(owner->Put(1, "mine"), noErr);
    other.Go();
    EXPECT_TRUE(waiting.Wait()) << "the other copy is stored while this one owns the pasteboard";
    EXPECT_EQ(owner->Put(2, "more"), noErr);
    owner.reset();
    EXPECT_TRUE(other.Wait());
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(Text(1), "theirs");
}

// Every store of the owner's content, the clear stored at the release included, is made while the
// owner holds the pasteboard's lock: a copy that waits for the lock never has its items replaced by
// a store made after the owner let go.
TEST_F(FoundationPasteboard, EveryStoreIsMadeWhileTheOwnerHoldsTheLock)
{
    const struct {
        const char* what;
        std::function<void(const Owner&)> copy;
        size_t stores;
    } cases[] = {
        {"a copy with one item", [](const Owner& owner) { EXPECT_EQ(owner.Put(1, "mine"), noErr); }, 1},
        {"a copy with two items",
         [](const Owner& owner) {
             EXPECT_EQ(owner.Put(1, "mine"), noErr);
             EXPECT_EQ(owner.Put(2, "more"), noErr);
         },
         2},
        {"a clear stored at the release", [](const Owner&) {}, 1},
    };
    // As the system names it, which the recorded renames give.
    const std::filesystem::path stored = mRoot.Path() / kStore;
    std::filesystem::create_directories(stored.parent_path());
    const std::string store = std::filesystem::canonical(stored.parent_path()) / stored.filename();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gRenames.clear();
        gRecording = true;
        {
            const Owner owner;
            c.copy(owner);
        }
        gRecording = false;
        std::vector<bool> held;
        for (const Rename& rename : gRenames)
            if (rename.to == store)
                held.push_back(rename.lockHeld);
        EXPECT_EQ(held, std::vector<bool>(c.stores, true)) << "whether the lock was held at each store";
    }
}

// A store that cannot be written (the file size limit, as a full disk) leaves the pasteboard empty,
// not at what it held before, with no partial file beside it, and the stand-in says so in one line
// naming the file and the system's reason. So does a store larger than a store may hold, which
// could not be read back.
TEST_F(FoundationPasteboard, AStoreThatCannotBeWrittenLeavesThePasteboardEmpty)
{
    const struct {
        const char* what;
        std::string text;
        std::optional<rlim_t> limit;
        std::string reason;
    } cases[] = {
        {"a file past the file size limit", std::string(4096, 'x'), 4096, "File too large"},
        {"a store larger than a store may hold", std::string(kLargestStore / 2, 'x'), std::nullopt,
         "it would be larger than the 16 MiB a store may hold"}, // its bytes written in hexadecimal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(R"({"items": [{"public.utf8-plain-text": "6869"}]})"); // "hi", copied before
        ::testing::internal::CaptureStderr();
        {
            const Owner owner;
            std::optional<brimlow::test::FileSizeLimit> limit; // more than the line the test reads back
            if (c.limit)
                limit.emplace(*c.limit);
            EXPECT_EQ(owner.Put(1, c.text), badPasteboardSyncErr);
            EXPECT_EQ(owner.Count(), 0u);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Foundation stand-in: the pasteboard file " +
                                                                (mRoot.Path() / kStore).string() +
                                                                " cannot be written: " + c.reason + "\n");
        EXPECT_EQ(Count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(mRoot.Path() / kStore));
        for (const auto& entry : std::filesystem::directory_iterator((mRoot.Path() / kStore).parent_path()))
            EXPECT_EQ(entry.path().extension(), ".lock") << "left beside it: " << entry.path();
    }
}

// A shortage of memory at any allocation while the pasteboard is read is passed on (std::bad_alloc):
// never a pasteboard that holds nothing, or less, for want of memory, and never the end of the
// program while what was read of it is taken apart. The next read reads it whole.
TEST_F(FoundationPasteboard, AShortageOfMemoryWhileThePasteboardIsReadIsPassedOn)
{
    WriteFile(R"({"items": [{"public.png": "89", "other": [[1, {"a": [2]}], {}]}, {"public.utf8-plain-text": "6869"}]})");
    ASSERT_EQ(Count(), 2u);
    size_t needed = 0;
    {
        const brimlow::test::CountedAllocations allocations;
        Count();
        needed = allocations.Count();
    }
    for (size_t granted = 0; granted <= needed; ++granted) {
        SCOPED_TRACE(granted);
        PasteboardSynchronize(mPasteboard);
        ItemCount count = 0;
        bool shortage = false;
        {
            const brimlow::test::AllocationsFailAfter running(granted);
            try {
                PasteboardGetItemCount(mPasteboard, &count);
            } catch (const std::bad_alloc&) {
                shortage = true;
            }
        }
        EXPECT_EQ(count, shortage ? 0u : 2u);
        EXPECT_EQ(Count(), 2u);
        EXPECT_EQ(Text(2), "hi");
    }
}

// A shortage of memory at any allocation while an item is put is passed on (std::bad_alloc), and
// leaves the owner's pasteboard as it was before the put: the item is put again once memory is had,
// and the pasteboard holds it after the release. Never the end of the program.
TEST_F(FoundationPasteboard, AShortageOfMemoryWhileAnItemIsPutLeavesThePasteboardAsItWas)
{
    size_t needed = 0;
    {
        const Owner owner;
        ASSERT_EQ(owner.Put(1, "first"), noErr);
        const brimlow::test::CountedAllocations allocations;
        ASSERT_EQ(owner.Put(2, "mine"), noErr);
        needed = allocations.Count();
    }
    for (size_t granted = 0; granted <= needed; ++granted) {
        SCOPED_TRACE(granted);
        {
            const Owner owner;
            ASSERT_EQ(owner.Put(1, "first"), noErr);
            OSStatus put = noErr;
            bool shortage = false;
            {
                const brimlow::test::AllocationsFailAfter running(granted);
                try {
                    put = owner.Put(2, "mine");
                } catch (const std::bad_alloc&) {
                    shortage = true;
                }
            }
            EXPECT_EQ(put, noErr);
            if (shortage) {
                EXPECT_EQ(owner.Count(), 1u) << "as before the put";
                EXPECT_EQ(owner.Put(2, "mine"), noErr);
            }
        }
        EXPECT_EQ(Count(), 2u);
        EXPECT_EQ(Text(2), "mine");
    }
}

// What a reference holds of the pasteboard, read or put, goes without allocating, as it goes where
// memory has run short: when the reference is synchronised or released.
TEST_F(FoundationPasteboard, WhatAReferenceHoldsGoesWithoutAllocating)
{
    WriteFile(R"({"items": [{"public.png": "89", "other": [[1, {"a": [2]}], {}]}, {"public.utf8-plain-text": "6869"}]})");
    std::optional<Reference> reading(std::in_place);
    ASSERT_EQ(reading->Count(), 2u);
    std::optional<Owner> owner(std::in_place);
    ASSERT_EQ(owner->Put(1, "mine"), noErr);
    ASSERT_EQ(owner->Put(2, "more"), noErr);
    const brimlow::test::CountedAllocations allocations;
    reading.reset();
    owner.reset();
    EXPECT_EQ(allocations.Count(), 0u);
}

} // namespace
