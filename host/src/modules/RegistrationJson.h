#pragma once

// The registration data the build writes beside a plug-in's library, read for the effect and for
// the importer alike.

#include "BrimlowHost/PrintableText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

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
        if (HoldsA<T>(value))
            return value.get<T>();
        Refuse(std::string("the registration data's \"") + key + "\" is " + JsonExcerpt(value) + ", not " +
               Expected<T>());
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

    // Walks no deeper than the two numbers of a pair, so any nesting is safe.
    template <class T>
    static bool HoldsA(const nlohmann::json& value)
    {
        if constexpr (std::is_same_v<T, std::string>)
            return value.is_string();
        else if constexpr (std::is_integral_v<T>)
            return value.is_number_unsigned()  ? std::in_range<T>(value.get<uint64_t>())
                   : value.is_number_integer() ? std::in_range<T>(value.get<int64_t>())
                                               : false;
        else
            return value.is_array() && value.size() == std::tuple_size_v<T> &&
                   std::all_of(value.begin(), value.end(), [](const nlohmann::json& item) {
                       return HoldsA<typename T::value_type>(item);
                   });
    }

    template <class T>
    static std::string Expected()
    {
        if constexpr (std::is_same_v<T, std::string>)
            return "a text";
        else if constexpr (std::is_integral_v<T>)
            return "a whole number" + Range<T>();
        else
            return "two whole numbers" + Range<typename T::value_type>();
    }

    // " from MIN to MAX" of an integral type.
    template <class T>
    static std::string Range()
    {
        return " from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
               std::to_string(std::numeric_limits<T>::max());
    }

    [[noreturn]] void Refuse(const std::string& what) const;

    std::filesystem::path mFile;
    nlohmann::json mJson;
};

} // namespace brimlow::host
