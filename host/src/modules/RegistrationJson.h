#pragma once

// The registration data the build writes beside a plug-in's library, read for the effect and for
// the importer alike.

#include "JsonFields.h"

#include "BrimlowHost/PrintableText.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>

namespace brimlow::host {

// The registration data of one kind of plug-in: a JSON object of named values. Every refusal is an
// Error "FILE: WHAT IS WRONG" in the user's words: the file cannot be read, is not JSON, is the
// data of another kind of plug-in, or lacks a value or holds one of the wrong kind or range.
class RegistrationJson {
public:
    // Reads the file and refuses data of any kind other than `kind` ("eFKT", "AEgx") before
    // anything else of it is read.
    RegistrationJson(const std::filesystem::path& file, const std::string& kind);

    // The value under `key`: a text, a whole number that T holds, or two of them
    // ("apiVersion": [13, 27]). A number out of T's range is refused, never wrapped.
    template <class T>
    T Get(const char* key) const
    {
        const nlohmann::json& value = Find(key);
        if (JsonHolds<T>(value))
            return value.get<T>();
        Refuse(std::string("the registration data's \"") + key + "\" is " + JsonNotA<T>(value));
    }

    // A word of bits, written as the unsigned number its bits spell ("outFlags": 2290095110 for
    // 0x88801406), whatever the sign of the type that holds it.
    template <class T>
    T GetBits(const char* key) const
    {
        return std::bit_cast<T>(Get<std::make_unsigned_t<T>>(key));
    }

private:
    const nlohmann::json& Find(const char* key) const;

    [[noreturn]] void Refuse(const std::string& what) const;

    std::filesystem::path mFile;
    // Taken apart without allocating: a large file's data may be refused while memory runs short.
    boundedjson::Document mJson;
};

} // namespace brimlow::host
