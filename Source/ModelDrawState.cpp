/*
 * Converts a slot's model path to and from its draw-state form. PathBytes writes the array that
 * ModelPathFromDrawJson reads back, and ModelKey names its entry.
 */
#include "ModelDrawState.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <utility>

std::string ModelKey(int32_t modelNumber)
{
    return fmt::format("Model{}", modelNumber);
}

nlohmann::json PathBytes(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    nlohmann::json::array_t bytes;
    bytes.reserve(text.size());
    // One number per UTF-8 byte, not per character: "é" becomes 195, 169.
    for (const char8_t unit : text)
        bytes.emplace_back(static_cast<uint8_t>(unit));
    return nlohmann::json(std::move(bytes));
}

std::filesystem::path ModelPathFromDrawJson(const nlohmann::json& drawJson, int32_t modelNumber)
{
    const auto it = drawJson.find(ModelKey(modelNumber));
    // A value that is not an array also counts as an empty slot.
    if (it == drawJson.end() || !it->is_array())
        return {};
    std::u8string text;
    text.reserve(it->size());
    for (const auto& byte : *it)
        text.push_back(static_cast<char8_t>(byte.get<uint8_t>()));
    return std::filesystem::path(text);
}
