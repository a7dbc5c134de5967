// The application's preferences. The domain is a JSON file (strings and objects); values set are
// kept in memory until the domain is synchronised, which merges them into the file.
#include "Objects.h"
#include "StandInRoot.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <mutex>
#include <optional>

using namespace foundation;

namespace {

std::mutex gMutex;
// Per domain file: the values set since the last synchronisation (a null value removes the key).
std::map<std::filesystem::path, nlohmann::json> gPending;

std::optional<std::filesystem::path> DomainFile()
{
    const std::optional<std::filesystem::path> root = StandInRoot();
    if (!root)
        return std::nullopt;
    return *root / "Library" / "Preferences" / "CurrentApplication.json";
}

nlohmann::json ReadDomain(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    nlohmann::json domain = nlohmann::json::parse(stream, nullptr, /*allow_exceptions*/ false);
    return domain.is_object() ? domain : nlohmann::json::object();
}

// Strings and dictionaries of them; anything else has no place in this store.
std::optional<nlohmann::json> ToJson(CFTypeRef value)
{
    if (CFGetTypeID(value) == kStringType)
        return Utf8(static_cast<CFStringRef>(value));
    if (CFGetTypeID(value) != kDictionaryType)
        return std::nullopt;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, entry] : As<Dictionary>(value)->mEntries) {
        std::optional<nlohmann::json> converted = ToJson(entry);
        if (!converted)
            return std::nullopt;
        object[Utf8(key)] = std::move(*converted);
    }
    return object;
}

// Values set replace whole values; a null value removes its key.
void Apply(nlohmann::json& domain, const nlohmann::json& pending)
{
    for (const auto& [key, value] : pending.items()) {
        if (value.is_null())
            domain.erase(key);
        else
            domain[key] = value;
    }
}

CFPropertyListRef FromJson(const nlohmann::json& value)
{
    if (value.is_string())
        return MakeString(value.get_ref<const std::string&>());
    if (!value.is_object())
        return nullptr;
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    for (const auto& [key, entry] : value.items()) {
        CFStringRef keyString = MakeString(key);
        CFPropertyListRef converted = FromJson(entry);
        if (keyString != nullptr && converted != nullptr)
            CFDictionarySetValue(dictionary, keyString, converted);
        if (keyString != nullptr)
            CFRelease(keyString);
        if (converted != nullptr)
            CFRelease(converted);
    }
    return dictionary;
}

} // namespace

extern "C" {

const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef)
{
    const std::optional<std::filesystem::path> file = DomainFile();
    if (!file)
        return nullptr;
    const std::string name = Utf8(key);
    std::lock_guard lock(gMutex);
    nlohmann::json domain = ReadDomain(*file);
    if (const auto pending = gPending.find(*file); pending != gPending.end())
        Apply(domain, pending->second);
    const auto found = domain.find(name);
    return found == domain.end() ? nullptr : FromJson(*found);
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef)
{
    const std::optional<std::filesystem::path> file = DomainFile();
    std::optional<nlohmann::json> converted = value ? ToJson(value) : nlohmann::json();
    if (!file || !converted)
        return;
    std::lock_guard lock(gMutex);
    gPending[*file][Utf8(key)] = std::move(*converted);
}

Boolean CFPreferencesAppSynchronize(CFStringRef)
{
    const std::optional<std::filesystem::path> file = DomainFile();
    if (!file)
        return false;
    std::lock_guard lock(gMutex);
    const auto pending = gPending.find(*file);
    if (pending == gPending.end())
        return true;
    nlohmann::json domain = ReadDomain(*file);
    Apply(domain, pending->second);
    std::error_code error;
    std::filesystem::create_directories(file->parent_path(), error);
    std::ofstream stream(*file, std::ios::trunc);
    stream << domain.dump(2);
    if (!stream.flush())
        return false;
    gPending.erase(pending);
    return true;
}

} // extern "C"
