#include "PluginBase/Misc/PersistentJsonData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/JsonMember.h"

#include "../NestingRefusal.h"
#include "../ScopedStandInRoot.h"
#include "platform/foundation/CFText.h"
#include "support/NestedJson.h"

#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

using brimlow::test::CFStringText;
using brimlow::test::MakeCFString;

class PersistentJsonDataMac : public ::testing::Test {
protected:
    static constexpr const char* kKey = "vantorelPlugins_Brimlow_AE";


    // The stored dictionary as texts; none when nothing is stored under the key.
    static std::optional<std::map<std::string, std::string>> Stored()
    {
        CFStringRef key = MakeCFString(kKey);
        CFPropertyListRef value = CFPreferencesCopyAppValue(key, kCFPreferencesCurrentApplication);
        CFRelease(key);
        if (value == nullptr)
            return std::nullopt;
        std::map<std::string, std::string> texts;
        const CFIndex count = CFDictionaryGetCount(static_cast<CFDictionaryRef>(value));
        std::vector<const void*> names(count), values(count);
        CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(value), names.data(), values.data());
        for (CFIndex i = 0; i < count; ++i)
            texts[CFStringText(static_cast<CFStringRef>(names[i]))] = CFStringText(static_cast<CFStringRef>(values[i]));
        CFRelease(value);
        return texts;
    }

    // Stores sections as another run of the host left them.
    static void Store(const std::map<std::string, std::string>& texts)
    {
        CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                      &kCFTypeDictionaryValueCallBacks);
        for (const auto& [name, text] : texts) {
            CFStringRef nameString = MakeCFString(name);
            CFStringRef textString = MakeCFString(text);
            CFDictionarySetValue(dictionary, nameString, textString);
            CFRelease(nameString);
            CFRelease(textString);
        }
        CFStringRef key = MakeCFString(kKey);
        CFPreferencesSetAppValue(key, dictionary, kCFPreferencesCurrentApplication);
        CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
        CFRelease(key);
        CFRelease(dictionary);
    }

    ScopedStandInRoot mRoot{"BRIMLOW_FOUNDATION_ROOT"};
};

TEST_F(PersistentJsonDataMac, EmptyStoreLoadsNothingAndSavesAnEmptyDictionary)
{
    {
        qe::PersistentJsonData settings;
        EXPECT_TRUE(settings.GetSection("any").is_null());
        EXPECT_EQ(Stored(), std::nullopt);
    }
    EXPECT_EQ(Stored(), (std::map<std::string, std::string>{}));
}

TEST_F(PersistentJsonDataMac, SectionsOutliveThePluginObject)
{
    const nlohmann::json nested = {{"list", {1, 2.5, "drei"}}, {"Größe", true}};
    {
        qe::PersistentJsonData settings;
        settings.SetSection("x", {{"k", 1}});
        settings.SetSection("ünïcode", nested);
    }
    EXPECT_EQ(Stored()->at("x"), "{\n    \"k\": 1\n}");

    qe::PersistentJsonData settings;
    EXPECT_EQ(settings.GetSection("x"), nlohmann::json({{"k", 1}}));
    EXPECT_EQ(settings.GetSection("ünïcode"), nested);
}

TEST_F(PersistentJsonDataMac, StoredSectionsAreWrittenBackIndented)
{
    Store({{"a", "{\"a\":1}"}, {"b", "[true,null]"}});
    { qe::PersistentJsonData settings; }
    EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"a", "{\n    \"a\": 1\n}"},
                                                            {"b", "[\n    true,\n    null\n]"}}));
}

TEST_F(PersistentJsonDataMac, InvalidStoredSectionFailsTheStartAndKeepsTheStore)
{
    for (const char* text : {"{\"a\": ", "// comment\n{}", "{} trailing"}) {
        Store({{"a", text}});
        EXPECT_THROW(qe::PersistentJsonData(), nlohmann::json::parse_error) << text;
        EXPECT_EQ(Stored()->at("a"), text);
    }
}

// A section nested deeper than the store can write back fails the start as text that is not JSON
// does, in words naming the section, and the store stays as it was; one at the bound is kept.
TEST_F(PersistentJsonDataMac, SectionNestedTooDeepFailsTheStartAndKeepsTheStore)
{
    constexpr int kBound = qe::kDeepestKeptJsonNesting;
    for (const int levels : {kBound, kBound + 1, 100000}) {
        SCOPED_TRACE(levels);
        const std::string text = brimlow::test::NestedArrays(levels);
        Store({{"deep", text}, {"other", "1"}});
        if (levels == kBound) {
            { qe::PersistentJsonData settings; }
            EXPECT_EQ(Stored()->at("deep"), nlohmann::json::parse(text).dump(4)) << "written back";
            continue;
        }
        ExpectNestingRefusal([] { qe::PersistentJsonData settings; }, "load", "deep");
        EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"deep", text}, {"other", "1"}}));
    }
}

TEST_F(PersistentJsonDataMac, FailedSaveAtDestructionKeepsTheStore)
{
    Store({{"old", "1"}});
    {
        qe::PersistentJsonData settings;
        settings.SetSection("bad", std::string("\xff\xfe invalid UTF-8"));
    }
    EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"old", "1"}}));
}

// A section whose text, indented as it is written, would run past the bound is not written, nor is
// any other, so that the store never holds what it could not read back: the save fails in one line
// naming the setting and the bound, its text made no further than the bound, and the stored
// preferences stay as they were.
TEST_F(PersistentJsonDataMac, ASectionWhoseTextWouldRunPastTheBoundIsNotWritten)
{
    const std::string compact = brimlow::test::DeepList(200, 25000); // 50 KB, 20 MB once indented
    const std::map<std::string, std::string> stored = {{"big", compact}, {"old", "1"}};
    Store(stored);
    {
        qe::PersistentJsonData settings;
        try {
            settings.SaveSections();
            ADD_FAILURE() << "the save must fail";
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), qe::kErrInternalStructDamaged);
            EXPECT_EQ(e.GetMessageText(),
                      "Failed to save the setting \"big\": its text would run past 16777216 bytes, the most a setting "
                      "may hold");
        }
    }
    EXPECT_EQ(Stored(), stored);
}

} // namespace
