#pragma once

// The registration data the build writes beside a plug-in's library, read for the effect and for
// the importer alike.

#include "BrimlowHost/PrintableText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <type_traits>

namespace brimlow::host {

// The registration data of one kind of plug-in: a JSON object of named values. Every refusal is an
// Error "FILE: WHAT IS WRONG" in the user's words: the file cannot be read, is not JSON, is the
// data of another kind of plug-in, or lacks a value or holds one of the wrong kind.
class RegistrationJson {
public:
    // Reads the file and refuses data of any kind other than `kind` ("eFKT", "AEgx") before
    // anything else of it is read.
    RegistrationJson(const std::filesystem::path& file, const std::string& kind);

    // The value under `key`: a text, a whole number or two of them ("apiVersion": [13, 27]).
    template <class T>
    T Get(const char* key) const
    {
        const auto found = mJson.find(key);
        if (found == mJson.end())
            Refuse(std::string("the registration data has no \"") + key + "\"");
        if (HoldsA<T>(*found))
            return found->get<T>();
        Refuse(std::string("the registration data's \"") + key + "\" is " + JsonExcerpt(*found) + ", not " + Expected<T>());
    }

private:
    template <class T>
    static bool HoldsA(const nlohmann::json& value)
    {
        if constexpr (std::is_same_v<T, std::string>)
            return value.is_string();
        else if constexpr (std::is_integral_v<T>)
            return value.is_number_integer();
        else
            return value.is_array() && value.size() == std::tuple_size_v<T> &&
                   std::all_of(value.begin(), value.end(), [](const nlohmann::json& item) {
                       return HoldsA<typename T::value_type>(item);
                   });
    }

    template <class T>
    static const char* Expected()
    {
        if constexpr (std::is_same_v<T, std::string>)
            return "a text";
        else if constexpr (std::is_integral_v<T>)
            return "a whole number";
        else
            return "two whole numbers";
    }

    [[noreturn]] void Refuse(const std::string& what) const;

    std::filesystem::path mFile;
    nlohmann::json mJson;
};

} // namespace brimlow::host
