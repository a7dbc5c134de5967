#pragma once

// JSON names of the camera type, light type and light falloff, and the JSON form of a light.
// Writing a value outside the tables and reading a name outside them both throw qe::Exception 512:
// a dump or a replay never silently turns one value into another.
#include "PluginBase/CameraInfo.h"
#include "PluginBase/LightInfo.h"

#include <nlohmann/json_fwd.hpp>

namespace qe {

void to_json(nlohmann::json& json, CameraType type);
void from_json(const nlohmann::json& json, CameraType& type);
// Light type 4 (a newer host type) is written as null and read back from null.
void to_json(nlohmann::json& json, LightType type);
void from_json(const nlohmann::json& json, LightType& type);
void to_json(nlohmann::json& json, LightFalloff falloff);
void from_json(const nlohmann::json& json, LightFalloff& falloff);
// Every key is required when reading; a missing one gives the JSON library's out-of-range error.
void to_json(nlohmann::json& json, const LightInfo& light);
void from_json(const nlohmann::json& json, LightInfo& light);

} // namespace qe
