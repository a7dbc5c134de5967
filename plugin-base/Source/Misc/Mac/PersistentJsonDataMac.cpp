// The macOS store of the persistent settings: one dictionary in the application's preferences
// (the standard user defaults) under "vantorelPlugins_<plug-in name>_AE", mapping each section
// name to the section's JSON text.
#include "PluginBase/Misc/PersistentJsonData.h"

#include "CoreFoundationMac.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Identity.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace qe {

namespace {

CFRef<CFStringRef> StoreKey()
{
    return MakeCFString(fmt::format("vantorelPlugins_{}_{}", GetPluginNameWithoutSpaces(), "AE"));
}

} // namespace

void PersistentJsonData::LoadSections()
{
    const CFRef<CFStringRef> key = StoreKey();
    std::lock_guard lock(mMutex);
    mSections.clear();
    const CFRef<CFPropertyListRef> stored(CFPreferencesCopyAppValue(key.Get(), kCFPreferencesCurrentApplication));
    if (!stored || CFGetTypeID(stored.Get()) != CFDictionaryGetTypeID())
        return;
    const auto dictionary = static_cast<CFDictionaryRef>(stored.Get());
    const size_t count = static_cast<size_t>(CFDictionaryGetCount(dictionary));
    std::vector<const void*> names(count);
    std::vector<const void*> values(count);
    CFDictionaryGetKeysAndValues(dictionary, names.data(), values.data());
    for (size_t i = 0; i < count; ++i) {
        if (CFGetTypeID(names[i]) != CFStringGetTypeID())
            continue;
        const std::string name = CFStringToUTF8(static_cast<CFStringRef>(names[i]));
        if (CFGetTypeID(values[i]) != CFStringGetTypeID())
            QE_THROW(kErrInternalStructDamaged, "Failed to load the setting \"{}\": its value is not a text", name);
        AddStoredSection(name, CFStringToUTF8(static_cast<CFStringRef>(values[i])), /*strict*/ true);
    }
}

// A section whose text would run past the bound is not written, nor is any other: the stored
// preferences stay as they were.
void PersistentJsonData::SaveSections()
{
    const CFRef<CFStringRef> key = StoreKey();
    std::lock_guard lock(mMutex);
    const CFRef<CFMutableDictionaryRef> dictionary(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (const auto& [name, section] : mSections) {
        const CFRef<CFStringRef> nameString = MakeCFString(name);
        if (!nameString)
            QE_THROW(kErrInternalStructDamaged, "Failed to save the setting \"{}\": its name is not UTF-8", name);
        // Made no longer than the bound, before anything is stored: a value that cannot be written
        // leaves the stored preferences as they were.
        const std::optional<std::string> text = Dump(section.mValue.Root());
        if (!text)
            QE_THROW(kErrInternalStructDamaged,
                     "Failed to save the setting \"{}\": its text would run past {} bytes, the most a setting may hold",
                     name, kLargestSectionFile);
        const CFRef<CFStringRef> textString = MakeCFString(*text);
        CFDictionarySetValue(dictionary.Get(), nameString.Get(), textString.Get());
    }
    CFPreferencesSetAppValue(key.Get(), dictionary.Get(), kCFPreferencesCurrentApplication);
    if (!CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication))
        QE_THROW(kErrInternalStructDamaged, "Failed to save the persistent settings");
}

} // namespace qe
