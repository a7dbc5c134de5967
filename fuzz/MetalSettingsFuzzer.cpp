// libFuzzer target: the metal flavour's persistent settings (qe::PersistentJsonData, which loads its
// sections from the application's preferences as the effect starts, and saves them at its end)
// over the Foundation stand-in's preferences, whose domain file another user may write whole where
// the stand-ins' root is shared; the input is that file. A refusal must be the plug-in's
// qe::Exception (a section that is no text, or nests too deep) or the JSON library's error (a
// section that is no JSON). Settings that load hold each section of the stored dictionary as its
// text parses; what they save at their end loads again as the same sections, each stored as its
// value's text indented by four blanks, and the domain's other values are kept. Where the input's
// shortage of memory was met, the load gives std::bad_alloc or loads what it loads without, and the
// domain, saved or not, loads as before.
#include "SettingsLoad.h"

#include "Misc/Mac/CoreFoundationMac.h"

#include "PluginBase/Misc/PersistentJsonData.h"

#include <CoreFoundation/CoreFoundation.h>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;
using nlohmann::json;

// The key of the plug-in's settings in the domain, and another application's value beside it.
constexpr const char* kSettingsKey = "vantorelPlugins_Brimlow_AE";
constexpr const char* kOtherKey = "Other";

fs::path DomainFile()
{
    return brimlow::fuzz::StandInRoot("foundation") / "Library" / "Preferences" / "CurrentApplication.json";
}

// The domain's value of a key as the stand-in gives it: the texts of a dictionary of texts by their
// keys, other entries left out; nothing for no dictionary.
std::optional<std::map<std::string, std::string>> StoredTexts(const char* key)
{
    const qe::CFRef<CFStringRef> name = qe::MakeCFString(key);
    const qe::CFRef<CFPropertyListRef> value(CFPreferencesCopyAppValue(name.Get(), kCFPreferencesCurrentApplication));
    if (!value || CFGetTypeID(value.Get()) != CFDictionaryGetTypeID())
        return std::nullopt;
    const auto dictionary = static_cast<CFDictionaryRef>(value.Get());
    std::vector<const void*> keys(static_cast<size_t>(CFDictionaryGetCount(dictionary)));
    std::vector<const void*> values(keys.size());
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    std::map<std::string, std::string> texts;
    for (size_t i = 0; i < keys.size(); ++i)
        if (CFGetTypeID(values[i]) == CFStringGetTypeID())
            texts[qe::CFStringToUTF8(static_cast<CFStringRef>(keys[i]))] =
                qe::CFStringToUTF8(static_cast<CFStringRef>(values[i]));
    return texts;
}

// The other value of the domain, in whatever form: its text when it is one.
std::optional<std::string> OtherText()
{
    const qe::CFRef<CFStringRef> name = qe::MakeCFString(kOtherKey);
    const qe::CFRef<CFPropertyListRef> value(CFPreferencesCopyAppValue(name.Get(), kCFPreferencesCurrentApplication));
    if (!value)
        return std::nullopt;
    return CFGetTypeID(value.Get()) == CFStringGetTypeID() ? qe::CFStringToUTF8(static_cast<CFStringRef>(value.Get()))
                                                            : std::string("(not a text)");
}

// The sections the settings hold, by the names the store gives: loaded, then saved at their end;
// under the input's shortage when `counted`. Nothing when the load is refused.
std::optional<std::map<std::string, json>> Load(bool counted = false)
{
    const std::map<std::string, std::string> stored =
        StoredTexts(kSettingsKey).value_or(std::map<std::string, std::string>());
    return brimlow::fuzz::LoadSettings(
        [&stored](const qe::PersistentJsonData& settings) {
            std::map<std::string, json> sections;
            for (const auto& [name, text] : stored)
                sections[name] = settings.GetSection(name);
            return sections;
        },
        counted);
}

void WriteDomain(std::string_view file)
{
    fs::remove_all(DomainFile().parent_path());
    fs::create_directories(DomainFile().parent_path());
    brimlow::fuzz::WriteFile(DomainFile(), file);
}

// Stores what an earlier load's settings set and could not store (a domain that is no object cannot
// be synchronised) in an empty domain, so that no input reads what another one left.
void ForgetSetValues()
{
    WriteDomain("{}");
    CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
}

void WriteSeeds()
{
    fs::create_directories(DomainFile().parent_path());
    {
        qe::PersistentJsonData settings;
        settings.SetSection("Recent", {{"Files", {"/models/a.ply", "/models/\xc3\xa9t\xc3\xa9.ply"}}});
        settings.SetSection("Export", {{"Size", 2.5}, {"On", true}, {"Nothing", nullptr}});
    }
    const qe::CFRef<CFStringRef> other = qe::MakeCFString(kOtherKey);
    const qe::CFRef<CFStringRef> text = qe::MakeCFString("kept");
    CFPreferencesSetAppValue(other.Get(), text.Get(), kCFPreferencesCurrentApplication);
    CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication);
    brimlow::fuzz::WriteSeed("domain.json", brimlow::fuzz::Contents(DomainFile()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (brimlow::fuzz::WantsSeeds())
        WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view file = Text(data, size);
    ForgetSetValues();
    WriteDomain(file);
    const std::optional<std::string> other = OtherText();
    const std::optional<std::map<std::string, std::string>> stored = StoredTexts(kSettingsKey);
    const std::optional<std::map<std::string, json>> loaded = Load(true);
    if (ShortageMet()) {
        const std::optional<std::map<std::string, json>> left = Load();
        ForgetSetValues();
        WriteDomain(file);
        const std::optional<std::map<std::string, json>> without = Load();
        Require(left == without, "a shortage of memory changed the settings stored");
        Require(!loaded || loaded == without, "settings loaded under a shortage of memory load otherwise without it");
        return 0;
    }
    if (!loaded)
        return 0;
    for (const auto& [name, text] : stored.value_or(std::map<std::string, std::string>()))
        Require(loaded->at(name) == json::parse(text), "the section \"" + name + "\" is not its text's value");
    // Saved at the settings' end: each section as its value's text, the other value kept.
    const std::optional<std::map<std::string, std::string>> saved = StoredTexts(kSettingsKey);
    Require(saved.has_value() && saved->size() == loaded->size(), "the settings saved are not those loaded");
    for (const auto& [name, text] : *saved)
        Require(loaded->contains(name) && text == loaded->at(name).dump(4, ' ', false, json::error_handler_t::strict),
                "the section \"" + name + "\" is saved otherwise than as its value's text");
    Require(OtherText() == other, "another value changed when the settings were saved");
    Require(Load() == loaded, "the settings saved do not load as they were");
    return 0;
}
