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

#include <BoundedJson/BoundedJson.h>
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
        ReportStandInOnce(folder->UnusedLine());
    return folder;
}

// The domain's file, which names its values set and not yet synchronised.
std::filesystem::path DomainFile(const standin::StoreFolder& folder)
{
    return folder.Path() / kDomainName;
}

// The domain's values, held (boundedjson::Document); discarded when its file cannot be read or holds no object.
// No file: none.
boundedjson::Document ReadDomain(const standin::StoreFolder& folder)
{
    boundedjson::Document domain = ReadJsonFile(folder, kDomainName);
    if (domain.Root().is_null()) {
        domain.Root() = nlohmann::json::object();
    } else if (!domain.Root().is_object()) {
        domain.Dismantle(); // what it held goes without allocating
        domain.Root() = nlohmann::json::value_t::discarded;
    }
    return domain;
}

// Strings and dictionaries of them, at most `levels` dictionaries nested in one another, made into
// `into` (null); anything else has no place in this store: false, `into` then holding what was made
// of it, which its holder takes apart.
bool ToJson(CFTypeRef value, int levels, nlohmann::json& into)
{
    if (CFGetTypeID(value) == kStringType) {
        into = Utf8(static_cast<CFStringRef>(value));
        return true;
    }
    if (CFGetTypeID(value) != kDictionaryType || levels == 0)
        return false;
    into = nlohmann::json::object();
    for (const auto& [key, entry] : As<Dictionary>(value)->mEntries)
        if (!ToJson(entry, levels - 1, into[Utf8(key)]))
            return false;
    return true;
}

// Whether the values set change what the domain holds.
bool Changes(const nlohmann::json& domain, const nlohmann::json& pending)
{
    for (const auto& [key, value] : pending.items()) {
        const auto found = domain.find(key);
        if (value.is_null() ? found != domain.end() : found == domain.end() || *found != value)
            return true;
    }
    return false;
}

// Values set replace whole values; a null value removes its key. A value replaced, which the domain's
// file may have held however large, is taken apart first, without allocating; a value set is
// copied in its place (boundedjson::CopyInto), so that what a shortage of memory leaves of the copy
// lies in the domain held, taken apart the same way.
void Apply(nlohmann::json& domain, const nlohmann::json& pending)
{
    for (const auto& [key, value] : pending.items()) {
        const auto found = domain.find(key);
        if (found != domain.end())
            boundedjson::Dismantle(*found);
        if (value.is_null()) {
            if (found != domain.end())
                domain.erase(found);
            continue;
        }
        nlohmann::json& set = found != domain.end() ? *found : domain[key];
        set = nullptr;
        boundedjson::CopyInto(value, set);
    }
}

// A new string, or a new dictionary of them, from a value of the domain (one reference); null for
// any other value. What a shortage of memory leaves made is released as the shortage passes on.
CFPropertyListRef FromJson(const nlohmann::json& value)
{
    if (value.is_string())
        return MakeString(value.get_ref<const std::string&>());
    if (!value.is_object())
        return nullptr;
    Owned<CFMutableDictionaryRef> dictionary(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    for (const auto& [key, entry] : value.items()) {
        const Owned<CFStringRef> keyString(MakeString(key));
        const Owned<CFPropertyListRef> converted(FromJson(entry));
        if (keyString && converted)
            CFDictionarySetValue(dictionary.get(), keyString.get(), converted.get());
    }
    return dictionary.release();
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
    const boundedjson::Document domain = ReadDomain(*folder);
    // A value set and not yet synchronised, else the file's.
    if (const auto pending = gPending.find(DomainFile(*folder)); pending != gPending.end())
        if (const auto set = pending->second.find(name); set != pending->second.end())
            return FromJson(*set);
    const nlohmann::json& values = domain.Root();
    const auto found = values.is_object() ? values.find(name) : values.end();
    return found == values.end() ? nullptr : FromJson(*found);
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef)
{
    const std::optional<std::filesystem::path> root = StandInRoot();
    const std::optional<std::filesystem::path> file =
        root ? std::optional(*root / kDomainFolder / kDomainName) : std::nullopt;
    // A value goes into the domain's dictionary: one level fewer than the file may nest.
    boundedjson::Document converted;
    if (!file || (value != nullptr && !ToJson(value, boundedjson::kDeepestNesting - 1, converted.Root())))
        return;
    const std::string name = Utf8(key);
    std::lock_guard lock(gMutex);
    nlohmann::json& pending = gPending[*file];
    if (pending.is_null()) // made whole first: one the library makes of null as it sets a key, cut
        pending = nlohmann::json::object(); // short by a shortage, can be neither used nor destroyed
    nlohmann::json& set = pending[name];
    boundedjson::Dismantle(set); // the value it replaces
    set = converted.TakeRoot();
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
    boundedjson::Document domain = ReadDomain(*folder);
    if (domain.Root().is_discarded())
        return false;
    // Values set as they are stored change nothing: the file is not written again.
    if (Changes(domain.Root(), pending->second)) {
        Apply(domain.Root(), pending->second);
        if (const std::error_code failed = WriteJsonFile(*folder, kDomainName, domain.Root(), 2))
            return false;
    }
    boundedjson::Dismantle(pending->second); // the values stored go without allocating
    gPending.erase(pending);
    return true;
}

} // extern "C"
