#pragma once

#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterPacker.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// One pack of a render's packed parameters read by member name, with the layout the parameter
// description gives the pack. Throws qe::Exception 512 for a member the layout does not have, of
// another type, or outside the stored bytes.
class PackView {
public:
    PackView(const qe::ParameterPacker& packer, const qe::PackedParameters& packed, const std::string& name);

    bool GetBool(std::string_view member) const;
    int32_t GetInt(std::string_view member) const;
    float GetFloat(std::string_view member) const;
    glm::vec3 GetVec3(std::string_view member) const;
    uint64_t GetSize() const { return mData.mSize; }

private:
    const uint8_t* Find(std::string_view member, qe::ParameterPacker::MemberType type, uint64_t size) const;

    std::string mName;
    const qe::ParameterPacker::PackedStructDesc& mLayout;
    qe::PackedParameters::PackedStruct mData;
};
