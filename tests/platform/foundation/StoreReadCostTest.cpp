// Reading the stand-in's stores costs time in proportion to them, however many values they hold.

#include "CFText.h"
#include "PasteboardReference.h"

#include "plugin-base/Misc/ScopedStandInRoot.h"
#include "support/ThreadTime.h"

#include <gtest/gtest.h>

#include <ApplicationServices/ApplicationServices.h>
#include <CoreFoundation/CoreFoundation.h>

#include <functional>
#include <string>

namespace {

// A store eight times as large is read in well under twenty times the time (five to nine times
// here): a read whose cost grows with the square of the store, as one that walks the values read so
// far after each object it reads, takes forty times as long or more.
TEST(FoundationStoreReadCost, AStoreIsReadInTimeInProportionToIt)
{
    const ScopedStandInRoot root("BRIMLOW_FOUNDATION_ROOT");
    const struct {
        const char* what;
        const char* store;
        std::function<std::string(int)> text; // of the store with so many values
        std::function<void()> read;
    } cases[] = {
        {"a pasteboard's items", "Pasteboards/com.apple.pasteboard.clipboard.json",
         [](int items) {
             std::string text = R"({"items": [)";
             for (int item = 0; item < items; ++item)
                 text += R"({"public.png": "89504e47"}, )";
             return text + R"({"public.utf8-plain-text": "6869"}]})";
         },
         [] {
             const brimlow::test::Reference pasteboard;
             EXPECT_GT(pasteboard.Count(), 1u);
         }},
        {"the preferences' empty objects", "Library/Preferences/CurrentApplication.json",
         [](int objects) {
             std::string text = R"({"kept": "v")";
             for (int object = 0; object < objects; ++object)
                 text += ", \"k" + std::to_string(object) + "\": {}";
             return text + "}";
         },
         [] {
             const CFStringRef key = brimlow::test::MakeCFString("kept");
             const CFPropertyListRef value = CFPreferencesCopyAppValue(key, kCFPreferencesCurrentApplication);
             EXPECT_NE(value, nullptr);
             if (value != nullptr)
                 CFRelease(value);
             CFRelease(key);
         }},
    };
    constexpr int kSmall = 4000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        root.Write(c.store, c.text(kSmall));
        const double small = brimlow::test::LeastThreadSeconds(c.read);
        root.Write(c.store, c.text(8 * kSmall));
        const double large = brimlow::test::LeastThreadSeconds(c.read);
        EXPECT_LT(large, 20 * small) << small << " s for " << kSmall << " values, " << large << " s for eight times as many";
    }
}

} // namespace
