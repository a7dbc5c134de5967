#pragma once

// JSON forms of the records of a render-state dump. Enumerations of the image are written by
// name: a value without a name is written as the first name of its table, and a name outside
// the table is read as the first value. Reading a record requires every one of its keys (the
// JSON library's key-not-found error otherwise).
#include "PluginBase/DrawInfo.h"
#include "PluginBase/Render/Format.h"

#include <nlohmann/json_fwd.hpp>

namespace qe {

void to_json(nlohmann::json& json, PixelChannels channels);
void from_json(const nlohmann::json& json, PixelChannels& channels);
void to_json(nlohmann::json& json, ChannelFormat format);
void from_json(const nlohmann::json& json, ChannelFormat& format);
void to_json(nlohmann::json& json, PreMultiplication preMultiplication);
void from_json(const nlohmann::json& json, PreMultiplication& preMultiplication);
void to_json(nlohmann::json& json, NativeOrigin origin);
void from_json(const nlohmann::json& json, NativeOrigin& origin);

void to_json(nlohmann::json& json, const OutputInfo& output);
void from_json(const nlohmann::json& json, OutputInfo& output);
void to_json(nlohmann::json& json, const CameraInfo::NukeParameters& nuke);
void from_json(const nlohmann::json& json, CameraInfo::NukeParameters& nuke);
// The camera type is an integer here (the plug-in state's own form names it).
nlohmann::json CameraInfoToJson(const CameraInfo& camera);
CameraInfo CameraInfoFromJson(const nlohmann::json& json);
// The pixel pointer and the colour space are not written; reading gives colour space 0.
void to_json(nlohmann::json& json, const ImageInfo& image);
void from_json(const nlohmann::json& json, ImageInfo& image);
// Only the geometry and the camera: the rest of a draw is in the dump's state.
void to_json(nlohmann::json& json, const DrawInfo& drawInfo);

} // namespace qe

namespace qe::render {

// An integer; read back as its low eight bits.
void to_json(nlohmann::json& json, Format format);
void from_json(const nlohmann::json& json, Format& format);

} // namespace qe::render
