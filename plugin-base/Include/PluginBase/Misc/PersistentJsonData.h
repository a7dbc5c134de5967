#pragma once

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <mutex>
#include <optional>
#include <streambuf>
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
    // One section. Its mutex is for callers that work on one section while others are used. Its
    // value is taken apart without allocating (boundedjson::Document) when it is replaced or
    // destroyed: a section read from the store may be as large as the store lets a text be, and the
    // sections are destroyed at global setdown, when memory may be short; the library's own
    // destruction would first set aside a vector as long as each array.
    struct Section {
        boundedjson::Document mValue;
        std::mutex mMutex;
    };

    // The most bytes of a section's text (as text mode reads it) that the stores read and write:
    // a Windows file whose first value runs past it is refused as one that cannot be read, and a
    // section whose text would be longer is not written, on either platform (its text is made no
    // further), so that whatever a store writes it can read back, and writing a deeply nested
    // section, which indentation can make a thousand times longer, takes no more memory than the
    // bound. The effect writes no section itself, and settings a plug-in keeps are a few
    // kilobytes: 16 MiB, the bound the platform stand-ins keep their stores to, is far above them.
    // Reading that much costs at worst some 500 MB of memory (about 30 bytes for each byte read,
    // for a list of empty objects such as `[{}, {}, ...]`), and the file is read no further.
    static constexpr size_t kLargestSectionFile = size_t{16} * 1024 * 1024;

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
    // Writes all sections to the store, indented by four blanks. Defined per platform. A section
    // whose text would run past kLargestSectionFile fails the save with qe::Exception (code 512),
    // naming it and the bound, and is not written: on macOS nothing is stored then, on Windows
    // its file stays as it was.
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
    // is refused while it is read, as LoadSections says. What was read of a text refused, or met
    // by a shortage of memory, is taken apart without allocating.
    void AddStoredSection(const std::string& name, std::string_view text, bool strict);
    // The same, of the text the buffer gives, read no further than `strict` says.
    void AddStoredSection(const std::string& name, std::streambuf& text, bool strict);
    template <class Text>
    void AddStoredSectionFrom(const std::string& name, Text& text, bool strict);
    // Refuses a value that nests deeper than kDeepestKeptJsonNesting (`nestsTooDeep`); `action`
    // is the verb of the message ("load", "set").
    static void CheckNesting(std::string_view action, const std::string& name, bool nestsTooDeep);

    // The text a section is stored as: four-blank indentation, UTF-8 kept as it is, invalid
    // UTF-8 refused with the JSON library's type error. None where it would be longer than
    // kLargestSectionFile bytes: it is made no further.
    static std::optional<std::string> Dump(const nlohmann::json& value);

    mutable std::mutex mMutex;
    std::unordered_map<std::string, Section> mSections;
};

} // namespace qe
