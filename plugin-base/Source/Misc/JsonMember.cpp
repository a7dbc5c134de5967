#include "PluginBase/Misc/JsonMember.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <string_view>

namespace qe {

namespace {

// The error's text after the library's "[json.exception.KIND.ID] ", with `key` in front of its
// place: "(/key) TEXT", or "(/key/inner) TEXT" for a text placed already.
std::string PlacedText(const char* key, const nlohmann::json::exception& error)
{
    std::string_view text = error.what();
    if (const size_t code = text.find("] "); text.starts_with("[json.exception.") && code != std::string_view::npos)
        text.remove_prefix(code + 2);
    if (text.starts_with("(/"))
        return fmt::format("(/{}/{}", key, text.substr(2));
    return fmt::format("(/{}) {}", key, text);
}

} // namespace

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

void CheckJsonInteger(const nlohmann::json& value, int64_t lowest, uint64_t highest)
{
    bool fits = true;
    if (value.is_number_unsigned())
        fits = value.get<uint64_t>() <= highest;
    else if (value.is_number_integer())
        fits = value.get<int64_t>() >= lowest && (value.get<int64_t>() < 0 || uint64_t(value.get<int64_t>()) <= highest);
    else if (value.is_number_float())
        fits = value.get<double>() == std::trunc(value.get<double>()) && value.get<double>() >= double(lowest) &&
               value.get<double>() <= double(highest);
    if (!fits)
        throw nlohmann::json::out_of_range::create(
            406, fmt::format("{} is not a whole number from {} to {}", value.dump(), lowest, highest), nullptr);
}

} // namespace qe
