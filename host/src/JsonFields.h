#pragma once

// Values of a record read from a user's JSON file, checked against the C++ type they fill: a text,
// a whole number that the type holds (never wrapped or cut), or a fixed count of them.

#include "BrimlowHost/PrintableText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace brimlow::host {

// Whether `value` is a T: a text for std::string, a whole number in T's range for an integral T,
// an array of exactly N of them for std::array<T, N>. Walks no deeper than the array's elements,
// so any nesting is safe.
template <class T>
bool JsonHolds(const nlohmann::json& value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return value.is_string();
    else if constexpr (std::is_integral_v<T>)
        return value.is_number_unsigned()  ? std::in_range<T>(value.get<uint64_t>())
               : value.is_number_integer() ? std::in_range<T>(value.get<int64_t>())
                                           : false;
    else
        return value.is_array() && value.size() == std::tuple_size_v<T> &&
               std::all_of(value.begin(), value.end(),
                           [](const nlohmann::json& item) { return JsonHolds<typename T::value_type>(item); });
}

// Whether `value` would be a T but for a whole number in it written with a fraction or an exponent
// (634368.0, 6.34368e5), which JSON keeps apart from the whole numbers written in digits alone.
template <class T>
bool JsonHoldsFractionSpelling(const nlohmann::json& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return false;
    } else if constexpr (std::is_integral_v<T>) {
        if (!value.is_number_float())
            return false;
        const double number = value.get<double>();
        const double end = std::ldexp(1.0, std::numeric_limits<T>::digits); // past the highest T
        return std::trunc(number) == number && number >= double(std::numeric_limits<T>::min()) && number < end;
    } else {
        using Item = typename T::value_type;
        return value.is_array() && value.size() == std::tuple_size_v<T> &&
               std::all_of(value.begin(), value.end(),
                           [](const nlohmann::json& item) {
                               return JsonHolds<Item>(item) || JsonHoldsFractionSpelling<Item>(item);
                           }) &&
               std::any_of(value.begin(), value.end(),
                           [](const nlohmann::json& item) { return JsonHoldsFractionSpelling<Item>(item); });
    }
}

// " from MIN to MAX" of an integral type.
template <class T>
std::string JsonRange()
{
    return " from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
           std::to_string(std::numeric_limits<T>::max());
}

// What a T is, for a message: "a text", "a whole number from 0 to 255", "two whole numbers from …".
template <class T>
std::string JsonExpected()
{
    if constexpr (std::is_same_v<T, std::string>)
        return "a text";
    else if constexpr (std::is_integral_v<T>)
        return "a whole number" + JsonRange<T>();
    else if constexpr (std::tuple_size_v<T> == 2)
        return "two whole numbers" + JsonRange<typename T::value_type>();
    else
        return std::to_string(std::tuple_size_v<T>) + " whole numbers" + JsonRange<typename T::value_type>();
}

// What a message says of a value that is not a T, after "is ": "VALUE, not EXPECTED", or, for
// whole numbers written with a fraction or an exponent, "VALUE, written with a fraction or an
// exponent, not as EXPECTED".
template <class T>
std::string JsonNotA(const nlohmann::json& value)
{
    return JsonExcerpt(value) +
           (JsonHoldsFractionSpelling<T>(value) ? ", written with a fraction or an exponent, not as " : ", not ") +
           JsonExpected<T>();
}

} // namespace brimlow::host
