#pragma once

// JSON names of the camera type, light type and light falloff, and the JSON form of a light.
// A value outside its table is written as the table's first name, and a name outside the table
// reads as the first value ("None"; -1 for a light type), so that dumps of other versions replay.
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
