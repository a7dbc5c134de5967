/*
 * Checks JSON values against what a reader expects and reports a mismatch as one of the JSON
 * library's own exceptions. RethrowJsonErrorAt adds a member's key to such an error on its way
 * out, so that calls at nested levels build up the whole path, outermost key first. The other
 * functions test number ranges and nesting depth, or hand out a member array by reference.
 */
#include "PluginBase/Misc/JsonMember.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace qe {

namespace {

// The error's text after the library's "[json.exception.KIND.ID] ", with `key` in front of its
// place: "(/key) TEXT", or "(/key/inner) TEXT" for a text placed already.
std::string PlacedText(const char* key, const nlohmann::json::exception& error)
{
    std::string_view text = error.what();
    if (const size_t code = text.find("] "); text.starts_with("[json.exception.") && code != std::string_view::npos)
        text.remove_prefix(code + 2);
    // With key "a", "(/b) TEXT" becomes "(/a/b) TEXT", while an unplaced "TEXT" becomes "(/a)
    // TEXT".
    if (text.starts_with("(/"))
        return fmt::format("(/{}/{}", key, text.substr(2));
    return fmt::format("(/{}) {}", key, text);
}

} // namespace

// Call it only while an exception is being handled: the bare throw ends the program otherwise.
// Exceptions of kinds not caught here, parse errors among them, pass on unchanged.
void RethrowJsonErrorAt(const char* key)
{
    using json = nlohmann::json;
    try {
        throw;
    } catch (const json::type_error& error) {
        throw json::type_error::create(error.id, PlacedText(key, error), nullptr);
    } catch (const json::out_of_range& error) {
        throw json::out_of_range::create(error.id, PlacedText(key, error), nullptr);
    } catch (const json::invalid_iterator& error) {
        throw json::invalid_iterator::create(error.id, PlacedText(key, error), nullptr);
    } catch (const json::other_error& error) {
        throw json::other_error::create(error.id, PlacedText(key, error), nullptr);
    }
}

bool IsJsonInteger(const nlohmann::json& value, int64_t lowest, uint64_t highest)
{
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= highest;
    // The sign is tested before the cast, since -1 as uint64_t would be the largest value of all.
    if (value.is_number_integer())
        return value.get<int64_t>() >= lowest && (value.get<int64_t>() < 0 || uint64_t(value.get<int64_t>()) <= highest);
    // 3.0 counts as whole and 3.5 does not; NaN fails because it equals nothing, itself included.
    if (value.is_number_float())
        return value.get<double>() == std::trunc(value.get<double>()) && value.get<double>() >= double(lowest) &&
               value.get<double>() <= double(highest);
    return false;
}

// A value that is no number passes without an error.
void CheckJsonInteger(const nlohmann::json& value, int64_t lowest, uint64_t highest)
{
    if (value.is_number() && !IsJsonInteger(value, lowest, highest))
        throw nlohmann::json::out_of_range::create(
            406, fmt::format("{} is not a whole number from {} to {}", value.dump(), lowest, highest), nullptr);
}

// Goes level by level instead of recursing, so deep nesting cannot exhaust the stack. A scalar has
// no levels; [[1]] has two, so it is deeper than 1 but not deeper than 2.
bool JsonNestsDeeperThan(const nlohmann::json& value, int levels)
{
    std::vector<const nlohmann::json*> level;
    if (value.is_structured())
        level.push_back(&value);
    for (int depth = 1; !level.empty(); ++depth) {
        if (depth > levels)
            return true;
        std::vector<const nlohmann::json*> inner;
        for (const nlohmann::json* outer : level)
            for (const nlohmann::json& element : *outer)
                if (element.is_structured())
                    inner.push_back(&element);
        level = std::move(inner);
    }
    return false;
}

const nlohmann::json& JsonArrayAt(const nlohmann::json& object, const char* key)
{
    // Static, so that the reference bound to it stays valid; a missing key is thereby reported as
    // null.
    static const nlohmann::json kNone;
    const nlohmann::json& array = object.is_object() && object.contains(key) ? object.at(key) : kNone;
    if (!array.is_array())
        array.get<nlohmann::json::array_t>(); // throws "type must be array, but is ..." before copying anything
    return array;
}

} // namespace qe
