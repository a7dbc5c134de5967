#pragma once

// The host's encodings of parameter values and their conversion to and from the plug-in's.
#include "PluginBase/Parameters/ParameterDescription.h"

#include "ae/Effect.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <string>

namespace qe::encoding {

// The records of one parameter value: one, or three for a native 3D angle.
using Records = std::array<const PF_ParamDef*, 3>;

int32_t ReadInt(const PF_ParamDef& record);
// Throws qe::Exception 512 "Unsupported control type {}" for controls without a double.
double ReadDouble(const ParameterDescription& description, const PF_ParamDef& record);
glm::vec2 ReadVec2(const PF_ParamDef& record);
glm::vec3 ReadVec3(const ParameterDescription& description, const Records& records);
bool ReadBool(const PF_ParamDef& record);
int32_t ReadEnumValue(const PF_ParamDef& record);
std::string ReadCustomString(const PF_ParamDef& record);

// Each write marks the record as changed.
void WriteInt(PF_ParamDef& record, int32_t value);
void WriteDouble(const ParameterDescription& description, PF_ParamDef& record, double value);
void WriteVec2(PF_ParamDef& record, const glm::vec2& value);
void WriteVec3(const ParameterDescription& description, const std::array<PF_ParamDef*, 3>& records,
               const glm::vec3& value);
void WriteBool(PF_ParamDef& record, bool value);
void WriteEnumValue(PF_ParamDef& record, int32_t value);
// The record is marked only when the text was read.
void WriteCustomString(PF_ParamDef& record, std::string_view text);

} // namespace qe::encoding
