// The application's preferences of the stand-in, kept in one JSON file per domain.

#include "CFText.h"

#include "plugin-base/Misc/ScopedStandInRoot.h"
#include "support/FileSizeLimit.h"
#include "support/LiveHeap.h"
#include "support/NestedJson.h"
#include "support/ReplacedNew.h"
#include "support/SameBytes.h"

#include <BoundedJson/BoundedJson.h>
#include <StandInFiles/PlainFile.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <exception>
#include <filesystem>
#include <iterator>
#include <new>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using brimlow::test::CFStringText;
using brimlow::test::MakeCFString;
using brimlow::test::NestedArrays;

// The stand-in reads files nesting at most this many arrays and objects in one another, as every
// text read.
constexpr int kDeepest = boundedjson::kDeepestNesting;

class FoundationPreferences : public ::testing::Test {
protected:
    static constexpr const char* kDomain = "Library/Preferences/CurrentApplication.json";

    void WriteFile(const std::string& text) const { mRoot.Write(kDomain, text); }
    std::string ReadFile() const { return mRoot.Read(kDomain); }

    size_t FilesInFolder() const
    {
        const fs::path folder = (mRoot.Path() / kDomain).parent_path();
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    // The string under the key; none when there is no value (or one of another kind).
    static std::optional<std::string> Copy(const std::string& key)
    {
        const CFStringRef name = MakeCFString(key);
        const CFPropertyListRef value = CFPreferencesCopyAppValue(name, kCFPreferencesCurrentApplication);
        CFRelease(name);
        std::optional<std::string> text;
        if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID())
            text = CFStringText(static_cast<CFStringRef>(value));
        if (value != nullptr)
            CFRelease(value);
        return text;
    }

    static void Set(const std::string& key, CFPropertyListRef value)
    {
        const CFStringRef name = MakeCFString(key);
        CFPreferencesSetAppValue(name, value, kCFPreferencesCurrentApplication);
        CFRelease(name);
    }

    static void SetText(const std::string& key, const std::string& text)
    {
        const CFStringRef value = MakeCFString(text);
        Set(key, value);
        CFRelease(value);
    }

    static bool Synchronize() { return CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication); }

    ScopedStandInRoot mRoot{"BRIMLOW_FOUNDATION_ROOT"};
};

// A domain file the stand-in cannot read (no JSON, a value nested past the bound, one larger than a
// store may hold) holds no values, as a property list the system cannot parse; synchronising then
// fails and keeps the file as it is, so that values the file holds are never lost to the values set.
TEST_F(FoundationPreferences, ADomainFileItCannotReadHoldsNothingAndIsKept)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a value nested 100,000 deep", R"({"kept": "v", "other": )" + NestedArrays(100000) + "}"},
        {"one level past the bound", R"({"kept": "v", "other": )" + NestedArrays(kDeepest) + "}"},
        {"not JSON", R"({"kept": "v", )"},
        {"not an object", R"(["kept", "v"])"},
        {"one byte larger than a store may hold",
         R"({"kept": "v"})" + std::string(standin::kLargestStore + 1 - 13, ' ')}, // the object and blanks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Copy("kept"), std::nullopt);
        SetText("mine", "x");
        EXPECT_EQ(Copy("mine"), "x") << "a value set is seen before it is stored";
        EXPECT_FALSE(Synchronize());
        // A file past the bound is said, once however often it is read; a text that is no JSON
        // is not, as the system says nothing of a property list it cannot parse.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.text.size() > standin::kLargestStore
                            ? "Foundation stand-in: the file " + (mRoot.Path() / kDomain).string() +
                                  " cannot be read: it is larger than the 16 MiB a store may hold\n"
                            : "");
        EXPECT_TRUE(brimlow::test::SameBytes(ReadFile(), c.text));
        EXPECT_EQ(FilesInFolder(), 1u) << "nothing left beside the file";
    }
}

TEST_F(FoundationPreferences, ADomainNestedToTheBoundIsReadAndWrittenBack)
{
    const std::string other = NestedArrays(kDeepest - 1); // the domain's own object is one level
    WriteFile(R"({"kept": "v", "other": )" + other + "}");
    EXPECT_EQ(Copy("kept"), "v");
    SetText("mine", "x");
    EXPECT_TRUE(Synchronize());
    EXPECT_EQ(nlohmann::json::parse(ReadFile()),
              (nlohmann::json{{"kept", "v"}, {"mine", "x"}, {"other", nlohmann::json::parse(other)}}));
}

// A dictionary nested so deep that the domain file could not be read back is not set, as a value
// of a kind the store does not take; one level less is.
TEST_F(FoundationPreferences, AValueNestedPastTheBoundIsNotSet)
{
    for (const int levels : {kDeepest - 1, kDeepest}) {
        SCOPED_TRACE(levels);
        CFTypeRef value = MakeCFString("innermost");
        for (int level = 0; level < levels; ++level) {
            CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
                nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
            const CFStringRef key = MakeCFString("k");
            CFDictionarySetValue(dictionary, key, value);
            CFRelease(key);
            CFRelease(value);
            value = dictionary;
        }
        const std::string key = "deep" + std::to_string(levels);
        Set(key, value);
        CFRelease(value);
        EXPECT_TRUE(Synchronize());
        const nlohmann::json domain = nlohmann::json::parse(ReadFile(), nullptr, false);
        EXPECT_EQ(domain.contains(key), levels < kDeepest);
    }
}

// The file is written beside itself and renamed over it once whole: a disk too full for the new
// text fails the synchronisation and leaves the file as it was, with nothing beside it.
TEST_F(FoundationPreferences, AFailedWriteKeepsTheDomainFile)
{
    WriteFile(R"({"kept": "v"})");
    SetText("big", std::string(5000, 'x'));
    {
        const brimlow::test::FileSizeLimit limit(1000);
        EXPECT_FALSE(Synchronize());
    }
    EXPECT_EQ(ReadFile(), R"({"kept": "v"})");
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_TRUE(Synchronize()) << "the values set are still to be stored";
    EXPECT_EQ(Copy("big"), std::string(5000, 'x'));
}

// Values set as the file holds them change nothing: synchronising writes nothing then, and so
// succeeds on a full disk, as the system's does; a value that changes the file is written.
TEST_F(FoundationPreferences, ValuesSetAsTheyAreStoredWriteNothing)
{
    WriteFile(R"({"kept": "v"})");
    const fs::path file = mRoot.Path() / kDomain;
    const auto written = fs::last_write_time(file);
    SetText("kept", "v");
    {
        const brimlow::test::FileSizeLimit limit(0);
        EXPECT_TRUE(Synchronize());
        SetText("kept", "w");
        EXPECT_FALSE(Synchronize());
    }
    EXPECT_EQ(ReadFile(), R"({"kept": "v"})");
    EXPECT_EQ(fs::last_write_time(file), written);
    EXPECT_TRUE(Synchronize());
    EXPECT_EQ(Copy("kept"), "w");
}

// A domain file as large as a store may hold is read; the values set that would take it past that
// are not synchronised, for the file could not be read back: the stand-in says so, and the file is
// kept as it is, with nothing beside it.
TEST_F(FoundationPreferences, ADomainThatWouldGrowPastTheBoundIsKept)
{
    std::string text = R"({"kept": "v", "pad": ")";
    text += std::string(standin::kLargestStore - text.size() - 2, 'x') + "\"}";
    ASSERT_EQ(text.size(), standin::kLargestStore);
    WriteFile(text);
    EXPECT_EQ(Copy("kept"), "v");
    SetText("mine", "x");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Synchronize());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Foundation stand-in: the file " + (mRoot.Path() / kDomain).string() +
                  " cannot be written: it would be larger than the 16 MiB a store may hold\n");
    EXPECT_TRUE(brimlow::test::SameBytes(ReadFile(), text));
    EXPECT_EQ(FilesInFolder(), 1u);
}

// A shortage of memory at any allocation while a value is set, the domain read, or synchronised, is
// passed on (std::bad_alloc): never a domain that holds no values for want of memory, nor one that
// cannot be synchronised, and never the end of the program while what was made or read is taken
// apart. The file then holds what it held, or the values set.
TEST_F(FoundationPreferences, AShortageOfMemoryWhileTheDomainIsReadIsPassedOn)
{
    const std::string text = R"({"kept": "v", "other": {"a": "b", "c": {"d": "e"}}, "more": [[1, {"f": [2]}], {}]})";
    const nlohmann::json stored = nlohmann::json::parse(text);
    nlohmann::json synchronised = stored;
    // A dictionary of strings, as the plug-in sets its settings.
    const CFStringRef key = MakeCFString("s");
    const CFStringRef string = MakeCFString("x");
    CFMutableDictionaryRef value =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(value, key, string);
    synchronised["mine"] = {{"s", "x"}};
    size_t needed = 0;
    {
        WriteFile(text);
        const brimlow::test::CountedAllocations allocations;
        Set("mine", value);
        Copy("kept");
        Synchronize();
        needed = allocations.Count();
    }
    for (size_t granted = 0; granted <= needed; ++granted) {
        SCOPED_TRACE(granted);
        WriteFile(text);
        Set("mine", value); // and again where the shortage leaves nothing set
        std::optional<std::string> kept;
        bool synchronisedNow = false;
        bool shortage = false;
        {
            const brimlow::test::AllocationsFailAfter running(granted);
            try {
                Set("mine", value);
                kept = Copy("kept");
                synchronisedNow = Synchronize();
            } catch (const std::bad_alloc&) {
                shortage = true;
            }
        }
        if (!shortage) {
            EXPECT_EQ(kept, "v");
            EXPECT_TRUE(synchronisedNow);
        }
        const nlohmann::json file = nlohmann::json::parse(ReadFile());
        EXPECT_TRUE(file == stored || file == synchronised) << file.dump();
        EXPECT_TRUE(Synchronize());
        EXPECT_EQ(nlohmann::json::parse(ReadFile()), synchronised);
    }
    for (const CFTypeRef made : {CFTypeRef(key), CFTypeRef(string), CFTypeRef(value)})
        CFRelease(made);
}

// A shortage of memory at any allocation while a dictionary is copied out of the preferences is
// passed on, and leaves nothing of the copy behind: neither the dictionary half made nor a string
// of it.
TEST_F(FoundationPreferences, AShortageOfMemoryWhileADictionaryIsCopiedLeavesNothingBehind)
{
    // 4 strings of 256 KiB, each 512 KiB as the system's strings (UTF-16).
    CFMutableDictionaryRef value =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const CFStringRef string = MakeCFString(std::string(size_t{256} << 10, 'x'));
    for (int entry = 0; entry < 4; ++entry) {
        const CFStringRef key = MakeCFString("k" + std::to_string(entry));
        CFDictionarySetValue(value, key, string);
        CFRelease(key);
    }
    Set("big", value);
    CFRelease(value);
    CFRelease(string);
    const CFStringRef name = MakeCFString("big");
    const size_t held = brimlow::test::LiveHeapBytes();
    brimlow::test::WithMemoryRunningOutAtEachAllocation(
        [&] { CFRelease(CFPreferencesCopyAppValue(name, kCFPreferencesCurrentApplication)); },
        [](const std::exception_ptr& thrown, size_t granted) {
            EXPECT_TRUE(!thrown || brimlow::test::IsTheShortage(thrown)) << "memory running out after " << granted;
        });
    EXPECT_LT(brimlow::test::LiveHeapBytes(), held + (size_t{256} << 10)) << "no string of the copy left behind";
    CFRelease(name);
}

} // namespace
