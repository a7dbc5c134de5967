// libFuzzer target: the stores of the Foundation stand-in (metal flavour) that another user writes
// whole where the stand-ins' root is shared: the general pasteboard's file and the preferences'
// domain file. The first byte picks the store; the rest is its file, read through the stand-in's
// calls as the plug-in makes them (its clipboard and its persistent settings). A file that is no
// JSON holds nothing; a pasteboard read holds the same items once they are copied back, and a
// domain holds the same values once the value read is set again and synchronised. Where the input's
// shortage of memory was met, a read gives std::bad_alloc or what it gives without, changes no
// file, and leaves the store to be read as usual.
#include "FuzzSupport.h"

#include "Misc/Mac/CoreFoundationMac.h"
#include "platform/foundation/CFText.h"

#include <ApplicationServices/ApplicationServices.h>
#include <CoreFoundation/CoreFoundation.h>

#include <nlohmann/json.hpp>

#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;
using brimlow::test::CFStringText;
using brimlow::test::MakeCFString;

// The first byte of an input: which store.
constexpr char kPasteboard = 0;
constexpr char kPreferences = 1;

// The flavours a pasteboard's items are read in: the plug-in's text, and one more.
const char* const kFlavours[] = {"public.utf8-plain-text", "public.data"};
// The items a copy puts back: each put writes the whole store.
constexpr size_t kCopied = 8;
// The key of the plug-in's settings, and another application's value beside it.
constexpr const char* kSettingsKey = "vantorelPlugins_Brimlow_AE";
constexpr const char* kOtherKey = "Other";

const fs::path& Root()
{
    static const fs::path root = brimlow::fuzz::StandInRoot("foundation");
    return root;
}

fs::path PasteboardFile()
{
    return Root() / "Pasteboards" / "com.apple.pasteboard.clipboard.json";
}

fs::path DomainFile()
{
    return Root() / "Library" / "Preferences" / "CurrentApplication.json";
}


// An item: its data in each flavour it has of kFlavours.
using Item = std::map<std::string, std::string>;

// The items of the pasteboard; the stand-in's calls under the input's shortage when `counted`.
std::vector<Item> ReadPasteboard(bool counted = false)
{
    const auto standIn = [counted](auto call) { return brimlow::fuzz::CallReader(counted, call); };
    PasteboardRef made = nullptr;
    Require(standIn([&] { return PasteboardCreate(kPasteboardClipboard, &made); }) == noErr,
            "the pasteboard cannot be made");
    const qe::CFRef<PasteboardRef> pasteboard(made);
    standIn([&] { return PasteboardSynchronize(pasteboard.Get()); });
    ItemCount count = 0;
    Require(standIn([&] { return PasteboardGetItemCount(pasteboard.Get(), &count); }) == noErr,
            "the pasteboard's items cannot be counted");
    std::vector<Item> items;
    for (CFIndex index = 1; index <= static_cast<CFIndex>(count); ++index) {
        PasteboardItemID item = nullptr;
        Require(standIn([&] { return PasteboardGetItemIdentifier(pasteboard.Get(), index, &item); }) == noErr,
                "an item counted has no identifier");
        Item& read = items.emplace_back();
        for (const char* flavour : kFlavours) {
            const qe::CFRef<CFStringRef> type(MakeCFString(flavour));
            CFDataRef copied = nullptr;
            if (standIn([&] { return PasteboardCopyItemFlavorData(pasteboard.Get(), item, type.Get(), &copied); }) !=
                noErr)
                continue;
            const qe::CFRef<CFDataRef> data(copied);
            read[flavour].assign(reinterpret_cast<const char*>(CFDataGetBytePtr(data.Get())),
                                 static_cast<size_t>(CFDataGetLength(data.Get())));
        }
    }
    return items;
}

// Copies the items that have a flavour, as a program copies: one clear, then each flavour put.
std::vector<Item> CopyBack(const std::vector<Item>& items)
{
    std::vector<Item> copied;
    for (const Item& item : items)
        if (!item.empty() && copied.size() < kCopied)
            copied.push_back(item);
    PasteboardRef pasteboard = nullptr;
    Require(PasteboardCreate(kPasteboardClipboard, &pasteboard) == noErr, "the pasteboard cannot be made");
    Require(PasteboardClear(pasteboard) == noErr, "the pasteboard cannot be cleared");
    for (size_t index = 0; index < copied.size(); ++index) {
        for (const auto& [flavour, bytes] : copied[index]) {
            const CFStringRef type = MakeCFString(flavour);
            const CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                                static_cast<CFIndex>(bytes.size()));
            Require(PasteboardPutItemFlavor(pasteboard, reinterpret_cast<PasteboardItemID>(index + 1), type, data,
                                            kPasteboardFlavorNoFlags) == noErr,
                    "an item read cannot be put back");
            CFRelease(data);
            CFRelease(type);
        }
    }
    CFRelease(pasteboard);
    return copied;
}

void CheckPasteboard(std::string_view file)
{
    fs::create_directories(PasteboardFile().parent_path());
    brimlow::fuzz::WriteFile(PasteboardFile(), file);
    std::optional<std::vector<Item>> underShortage;
    try {
        underShortage = ReadPasteboard(true);
    } catch (const std::bad_alloc&) {
        brimlow::fuzz::RequireShortage();
    }
    if (brimlow::fuzz::ShortageMet())
        Require(brimlow::fuzz::Contents(PasteboardFile()) == file,
                "a pasteboard read under a shortage of memory changed its file");
    const std::vector<Item> items = brimlow::fuzz::ShortageMet() ? ReadPasteboard() : *underShortage;
    Require(!underShortage || *underShortage == items,
            "a pasteboard read under a shortage of memory reads otherwise without it");
    if (!nlohmann::json::accept(file))
        Require(items.empty(), "a pasteboard file that is no JSON holds items");
    const std::vector<Item> copied = CopyBack(items);
    Require(ReadPasteboard() == copied, "the items copied back do not read as they were");
}

// A value of the preferences as the stand-in keeps them (strings, and dictionaries of them), as JSON;
// null for none.
nlohmann::json AsJson(CFTypeRef value)
{
    if (value == nullptr)
        return nullptr;
    if (CFGetTypeID(value) == CFStringGetTypeID())
        return CFStringText(static_cast<CFStringRef>(value));
    Require(CFGetTypeID(value) == CFDictionaryGetTypeID(), "a preference is neither a string nor a dictionary");
    const auto dictionary = static_cast<CFDictionaryRef>(value);
    std::vector<const void*> keys(static_cast<size_t>(CFDictionaryGetCount(dictionary)));
    std::vector<const void*> values(keys.size());
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    nlohmann::json object = nlohmann::json::object();
    for (size_t i = 0; i < keys.size(); ++i)
        object[CFStringText(static_cast<CFStringRef>(keys[i]))] = AsJson(values[i]);
    return object;
}

// The value of a key in the domain, as JSON, and the value itself where the caller keeps it (null for
// none); the stand-in's call under the input's shortage when `counted`.
using Value = std::optional<qe::CFRef<CFPropertyListRef>>;

nlohmann::json CopyValue(const char* key, Value* kept = nullptr, bool counted = false)
{
    const qe::CFRef<CFStringRef> name(MakeCFString(key));
    qe::CFRef<CFPropertyListRef> value(brimlow::fuzz::CallReader(
        counted, [&] { return CFPreferencesCopyAppValue(name.Get(), kCFPreferencesCurrentApplication); }));
    nlohmann::json read = AsJson(value.Get());
    if (kept != nullptr)
        kept->emplace(std::move(value));
    return read;
}

// The plug-in's settings and the other value, as JSON; the calls under the input's shortage when
// `counted`, and then nothing for a std::bad_alloc.
std::optional<std::pair<nlohmann::json, nlohmann::json>> ReadValues(Value& kept, bool counted)
{
    try {
        nlohmann::json settings = CopyValue(kSettingsKey, &kept, counted);
        return std::pair(std::move(settings), CopyValue(kOtherKey, nullptr, counted));
    } catch (const std::bad_alloc&) {
        Require(counted, "a domain asks for more memory than there is");
        brimlow::fuzz::RequireShortage();
    }
    return std::nullopt;
}

void CheckPreferences(std::string_view file)
{
    fs::create_directories(DomainFile().parent_path());
    brimlow::fuzz::WriteFile(DomainFile(), file);
    Value value;
    const auto underShortage = ReadValues(value, true);
    if (brimlow::fuzz::ShortageMet())
        Require(brimlow::fuzz::Contents(DomainFile()) == file,
                "a domain read under a shortage of memory changed its file");
    const auto [settings, other] = brimlow::fuzz::ShortageMet() ? *ReadValues(value, false) : *underShortage;
    Require(!underShortage || *underShortage == std::pair(settings, other),
            "a domain read under a shortage of memory reads otherwise without it");
    if (!nlohmann::json::accept(file))
        Require(settings.is_null() && other.is_null(), "a domain file that is no JSON holds values");
    if (!value || !*value)
        return;
    // Set again as the plug-in saves its settings: the file may lose what the stand-in does not keep
    // (numbers, lists), never the values it reads.
    const qe::CFRef<CFStringRef> name(MakeCFString(kSettingsKey));
    CFPreferencesSetAppValue(name.Get(), value->Get(), kCFPreferencesCurrentApplication);
    Require(CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication), "a domain read cannot be synchronised");
    Require(CopyValue(kSettingsKey) == settings, "the value set again does not read as it was");
    Require(CopyValue(kOtherKey) == other, "another value changed when the domain was synchronised");
}

void WriteSeeds()
{
    {
        PasteboardRef pasteboard = nullptr;
        PasteboardCreate(kPasteboardClipboard, &pasteboard);
        PasteboardClear(pasteboard);
        const std::string texts[] = {"{\"Scale\": 2}", "\xc3\xa9t\xc3\xa9", std::string("a\0b", 3)};
        for (size_t index = 0; index < std::size(texts); ++index) {
            const CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(texts[index].data()),
                                                static_cast<CFIndex>(texts[index].size()));
            const CFStringRef type = MakeCFString(kFlavours[index % 2]);
            PasteboardPutItemFlavor(pasteboard, reinterpret_cast<PasteboardItemID>(index + 1), type, data, 0);
            CFRelease(type);
            CFRelease(data);
        }
        CFRelease(pasteboard);
    }
    brimlow::fuzz::WriteSeed("pasteboard", std::string(1, kPasteboard) + brimlow::fuzz::Contents(PasteboardFile()));
    {
        const CFMutableDictionaryRef sections = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
        const CFStringRef section = MakeCFString("Recent");
        const CFStringRef text = MakeCFString("{\"Files\": [\"/models/a.ply\"]}");
        CFDictionarySetValue(sections, section, text);
        const CFStringRef key = MakeCFString(kSettingsKey);
        const CFStringRef otherKey = MakeCFString(kOtherKey);
        CFPreferencesSetAppValue(key, sections, kCFPreferencesCurrentApplication);
        CFPreferencesSetAppValue(otherKey, text, kCFPreferencesCurrentApplication);
        CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
        for (CFTypeRef object : {CFTypeRef(sections), CFTypeRef(section), CFTypeRef(text), CFTypeRef(key),
                                 CFTypeRef(otherKey)})
            CFRelease(object);
    }
    brimlow::fuzz::WriteSeed("preferences", std::string(1, kPreferences) + brimlow::fuzz::Contents(DomainFile()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fs::create_directories(Root());
    if (brimlow::fuzz::WantsSeeds())
        WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    fs::remove_all(Root());
    const std::string_view file = brimlow::fuzz::Text(data + 1, size - 1);
    if (data[0] % 2 == kPasteboard)
        CheckPasteboard(file);
    else
        CheckPreferences(file);
    return 0;
}
