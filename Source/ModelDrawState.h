#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

// The effect's draw-state JSON carries the model file of each slot under "Model1" to "Model10",
// as an array of the path's UTF-8 bytes (an empty array for an empty slot).

std::string ModelKey(int32_t modelNumber);
// Made whole before it becomes a value: a shortage of memory leaves no array half made, whose
// destruction as the JSON library destroys arrays would allocate.
nlohmann::json PathBytes(const std::filesystem::path& path);
// The path of slot n; empty when the key is missing or its array is empty.
std::filesystem::path ModelPathFromDrawJson(const nlohmann::json& drawJson, int32_t modelNumber);
