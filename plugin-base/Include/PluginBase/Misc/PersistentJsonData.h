#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qe {

// The per-user settings of one plug-in object: named JSON sections kept from one run of the host
// to the next. Made at plug-in initialisation (loads the sections at once) and destroyed at global
// setdown (saves them). Each build keeps them in its platform's store: user defaults on macOS,
// one file per section in the roaming application-data folder on Windows.
// Every operation holds the object's mutex; any thread may call it.
class PersistentJsonData {
public:
    // One section. Its mutex is for callers that work on one section while others are used.
    struct Section {
        nlohmann::json mValue;
        std::mutex mMutex;
    };

    // Throws what LoadSections throws (a stored section that is not valid JSON or nests deeper
    // than kDeepestKeptJsonNesting, a store that cannot be read).
    PersistentJsonData();
    // Saves the sections; a failure is written with qe::WriteExceptionMessage and goes no further.
    ~PersistentJsonData();
    PersistentJsonData(const PersistentJsonData&) = delete;
    PersistentJsonData& operator=(const PersistentJsonData&) = delete;

    // Replaces all sections by those in the store. Defined per platform. A section nested deeper
    // than kDeepestKeptJsonNesting fails the load with qe::Exception (code 512) "Failed to load
    // the setting \"NAME\": its value is nested more than N levels deep", N being that bound.
    void LoadSections();
    // Writes all sections to the store, indented by four blanks. Defined per platform.
    void SaveSections();

    // A copy of a section's value; null when there is no such section.
    nlohmann::json GetSection(const std::string& name) const;
    // Creates or replaces a section. A value nested deeper than kDeepestKeptJsonNesting is refused
    // as LoadSections refuses it, in the words "Failed to set the setting", and changes nothing.
    void SetSection(const std::string& name, nlohmann::json value);

private:
    // Stores a section from its text in the store, which `strict` takes as one JSON value (else the
    // first value is read and the rest left); the caller holds the mutex. Text that is not JSON
    // raises the JSON library's parse error; a value nested deeper than kDeepestKeptJsonNesting
    // is refused while it is read, as LoadSections says.
    void AddStoredSection(const std::string& name, std::string_view text, bool strict);
    // Refuses a value that nests deeper than kDeepestKeptJsonNesting (`nestsTooDeep`); `action`
    // is the verb of the message ("load", "set").
    static void CheckNesting(std::string_view action, const std::string& name, bool nestsTooDeep);

    // The text a section is stored as: four-blank indentation, UTF-8 kept as it is, invalid
    // UTF-8 refused with the JSON library's type error.
    static std::string Dump(const nlohmann::json& value);

    mutable std::mutex mMutex;
    std::unordered_map<std::string, Section> mSections;
};

} // namespace qe
