#pragma once

#include "PackView.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace qe {
class PackedParameters;
class ParameterPacker;
} // namespace qe

// The values of a model slot's packs that the effect's CPU code reads, by member name through
// the pack layouts of the parameter description.
struct ModelCppPack {
    glm::vec3 mAnchorPoint{0.0f};
    float mAlignScale = 1.0f;
    glm::vec3 mAlignRotation{0.0f}; // radians
    glm::vec3 mPosition{0.0f};
    float mScale = 1.0f;
    bool mUniformScale = true;
    glm::vec3 mAxisScales{1.0f};
    glm::vec3 mRotation{0.0f}; // radians

    // Reads "ModelCpp{n}"; throws as ModelPackView does.
    static ModelCppPack Read(const qe::ParameterPacker& packer, const qe::PackedParameters& packed, int32_t modelNumber);

    // The scale of each axis: the uniform scale, or the scale times each axis's own factor.
    glm::vec3 GetScaleVector() const;
};

// Whether model slot n is switched on ("model_showModel" of "ModelConstants{n}").
bool IsModelShown(const qe::ParameterPacker& packer, const qe::PackedParameters& packed, int32_t modelNumber);

// The name of a model slot's pack: the prefix followed by the slot number.
std::string ModelPackName(const char* prefix, int32_t modelNumber);

// The pack "{prefix}{n}" of a model slot; throws qe::Exception 512 when the pack is missing or
// smaller than the 256 bytes of every model pack.
PackView ModelPackView(const qe::ParameterPacker& packer, const qe::PackedParameters& packed, const char* prefix,
                       int32_t modelNumber);
