// The application's preferences. The domain is a JSON file (strings and objects); values set are
// kept in memory until the domain is synchronised, which merges them into the file, and writes it
// only where that changes what it holds. A domain file
// the system cannot read (see ReadJsonFile, or not an object) holds no values, and is kept as it
// is: synchronising fails rather than replace it, so that nobody's values are lost. Its folder is
// reached under the rule for links at each call, and read and written relative to it; one that the
// rule refuses holds no values and cannot be synchronised, which the stand-in says.
#include "JsonFile.h"
#include "Objects.h"
#include "StandInRoot.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>

using namespace foundation;

namespace {

std::mutex gMutex;
// Per domain file: the values set since the last synchronisation (a null value removes the key).
std::map<std::filesystem::path, nlohmann::json> gPending;

const std::filesystem::path kDomainFolder = std::filesystem::path("Library") / "Preferences";
constexpr const char* kDomainName = "CurrentApplication.json";

// The domain's folder, made when missing where `missing` says; none without a root. One that the
// rule for links refuses is said on standard error.
std::optional<standin::StoreFolder> DomainFolder(standin::MissingFolders missing)
{
    std::optional<standin::StoreFolder> folder = ReachUnderRoot(kDomainFolder, missing);
    if (folder && folder->Refused())
        ReportStandIn(folder->UnusedLine());
    return folder;
}

// The domain's file, which names its values set and not yet synchronised.
std::filesystem::path DomainFile(const standin::StoreFolder& folder)
{
    return folder.Path() / kDomainName;
}

// The domain's values; discarded when its file cannot be read or holds no object. No file: none.
nlohmann::json ReadDomain(const standin::StoreFolder& folder)
{
    nlohmann::json domain = ReadJsonFile(folder, kDomainName);
    if (domain.is_null())
        domain = nlohmann::json::object();
    else if (!domain.is_object())
        domain = nlohmann::json::value_t::discarded;
    return domain;
}

// Strings and dictionaries of them, at most `levels` dictionaries nested in one another; anything
// else has no place in this store.
std::optional<nlohmann::json> ToJson(CFTypeRef value, int levels)
{
    if (CFGetTypeID(value) == kStringType)
        return Utf8(static_cast<CFStringRef>(value));
    if (CFGetTypeID(value) != kDictionaryType || levels == 0)
        return std::nullopt;
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, entry] : As<Dictionary>(value)->mEntries) {
        std::optional<nlohmann::json> converted = ToJson(entry, levels - 1);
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
    const std::optional<standin::StoreFolder> folder = DomainFolder(standin::MissingFolders::Fail);
    if (!folder)
        return nullptr;
    const std::string name = Utf8(key);
    std::lock_guard lock(gMutex);
    nlohmann::json domain = ReadDomain(*folder);
    if (domain.is_discarded())
        domain = nlohmann::json::object();
    if (const auto pending = gPending.find(DomainFile(*folder)); pending != gPending.end())
        Apply(domain, pending->second);
    const auto found = domain.find(name);
    return found == domain.end() ? nullptr : FromJson(*found);
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef)
{
    const std::optional<std::filesystem::path> root = StandInRoot();
    const std::optional<std::filesystem::path> file =
        root ? std::optional(*root / kDomainFolder / kDomainName) : std::nullopt;
    // A value goes into the domain's dictionary: one level fewer than the file may nest.
    std::optional<nlohmann::json> converted = value ? ToJson(value, boundedjson::kDeepestNesting - 1) : nlohmann::json();
    if (!file || !converted)
        return;
    std::lock_guard lock(gMutex);
    gPending[*file][Utf8(key)] = std::move(*converted);
}

Boolean CFPreferencesAppSynchronize(CFStringRef)
{
    const std::optional<standin::StoreFolder> folder = DomainFolder(standin::MissingFolders::Make);
    if (!folder || folder->Refused())
        return false;
    std::lock_guard lock(gMutex);
    const auto pending = gPending.find(DomainFile(*folder));
    if (pending == gPending.end())
        return true;
    nlohmann::json domain = ReadDomain(*folder);
    if (domain.is_discarded())
        return false;
    const nlohmann::json stored = domain;
    Apply(domain, pending->second);
    // Values set as they are stored change nothing: the file is not written again.
    if (domain != stored)
        if (const std::error_code failed = WriteJsonFile(*folder, kDomainName, domain, 2))
            return false;
    gPending.erase(pending);
    return true;
}

} // extern "C"
