#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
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

    // Throws what LoadSections throws (a stored section that is not valid JSON, a store that
    // cannot be read).
    PersistentJsonData();
    // Saves the sections; a failure is written with qe::WriteExceptionMessage and goes no further.
    ~PersistentJsonData();
    PersistentJsonData(const PersistentJsonData&) = delete;
    PersistentJsonData& operator=(const PersistentJsonData&) = delete;

    // Replaces all sections by those in the store. Defined per platform.
    void LoadSections();
    // Writes all sections to the store, indented by four blanks. Defined per platform.
    void SaveSections();

    // A copy of a section's value; null when there is no such section.
    nlohmann::json GetSection(const std::string& name) const;
    // Creates or replaces a section.
    void SetSection(const std::string& name, nlohmann::json value);

private:
    // The text a section is stored as: four-blank indentation, UTF-8 kept as it is, invalid
    // UTF-8 refused with the JSON library's type error.
    static std::string Dump(const nlohmann::json& value);

    mutable std::mutex mMutex;
    std::unordered_map<std::string, Section> mSections;
};

} // namespace qe
