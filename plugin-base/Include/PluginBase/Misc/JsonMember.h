#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

// Reading the members of JSON records (a render-state dump and its parts) so that a failure says
// where it lies. The JSON library's error is raised again, of the same kind and code, with the
// member's place in front of its text as the library's own diagnostics write places, and every
// enclosing member read the same way adds its key:
// "[json.exception.out_of_range.401] (/DrawInfo/mCameraInfo/mView) array index 3 is out of range".
namespace qe {

// Raises the JSON library's error being handled again, placed at the member `key`. Call only inside
// a handler of nlohmann::json::exception; other errors (a parse error) are raised again unchanged.
[[noreturn]] void RethrowJsonErrorAt(const char* key);

// Whether `value` is a whole number from `lowest` to `highest`, as records take integers: 72.0 is one.
bool IsJsonInteger(const nlohmann::json& value, int64_t lowest, uint64_t highest);

// Throws the library's out-of-range error (406) unless `value` is a whole number from `lowest` to
// `highest`; any other kind of value is left to the library's own reading.
void CheckJsonInteger(const nlohmann::json& value, int64_t lowest, uint64_t highest);

// Whether the value nests arrays and objects more than `levels` deep ([[1]] nests two). Walks one
// level at a time, without recursion, and stops at the first level past the bound, so any nesting
// is safe.
bool JsonNestsDeeperThan(const nlohmann::json& value, int levels);

// The deepest a value read from outside may nest to be kept and written out again: the settings'
// sections and the gradient's editor state. Writing a value out and copying it walk its nesting by
// recursion, about 150 bytes of stack a level in an optimised build; 256 levels take some 40 KB,
// well within the 512 KB a secondary thread of the host has on macOS, and far deeper than any
// setting or editor state nests.
inline constexpr int kDeepestKeptJsonNesting = 256;

// The array under `key` of `object`, read where it stands: a copy of a deeply nested value would
// recurse past the stack. A missing key, or an `object` that is no object, reads as null, so that
// it fails as any other value that is no array does, with the library's type error ("type must be
// array, but is null").
const nlohmann::json& JsonArrayAt(const nlohmann::json& object, const char* key);

// `read(object.at(key))`, its JSON errors placed at `key`. A missing key, or an `object` that is
// not an object, is a fault of the enclosing record and keeps the enclosing place.
template <class Read>
decltype(auto) ReadJsonMember(const nlohmann::json& object, const char* key, Read&& read)
{
    const nlohmann::json& member = object.at(key);
    try {
        return std::forward<Read>(read)(member);
    } catch (const nlohmann::json::exception&) {
        RethrowJsonErrorAt(key);
    }
}

// An integer of type T: the library's own conversion would wrap 2^40 to 0 and cut 1.5 to 1.
template <class T>
T GetJsonInteger(const nlohmann::json& value)
{
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    CheckJsonInteger(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    return value.get<T>();
}

// The member `key` as T; integer types through GetJsonInteger.
template <class T>
T GetJsonMember(const nlohmann::json& object, const char* key)
{
    return ReadJsonMember(object, key, [](const nlohmann::json& member) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
            return GetJsonInteger<T>(member);
        else
            return member.get<T>();
    });
}

} // namespace qe
