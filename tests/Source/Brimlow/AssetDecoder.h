#pragma once

#include "Brimlow/GaussianSplatAsset.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <vector>

// Decodes a plain asset back into splat values the way the GPU programs read it, written
// apart from the creator so that tests can check what the bytes mean.
namespace decoder {

struct Splat {
    glm::vec3 mPosition;
    glm::vec3 mScaleRoot8; // the linear scale to the power 1/8
    glm::vec4 mColor;      // r, g, b as SH0ToColor gives them; a = SquareCentered01(Sigmoid(o))
    glm::vec4 mRotation;   // unit (x, y, z, w)
    std::vector<glm::vec3> mSH; // coefficients 1 .. K-1
};

// The largest error the asset's formats allow for splat i, per quantity (same shapes): one
// quantisation step of the quantity's format across its chunk range. The ranges stored as half
// floats add nothing: values are normalised against exactly the stored range.
struct Bounds {
    glm::vec3 mPosition;
    glm::vec3 mScaleRoot8;
    glm::vec4 mColor;
    glm::vec3 mSH;
};

struct ChunkRanges {
    glm::vec3 mPosMin, mPosMax, mScaleMin, mScaleMax, mSHMin, mSHMax;
    glm::vec4 mColorMin, mColorMax;
};

float HalfToFloat(uint16_t half);
ChunkRanges ReadChunk(const GaussianSplatAsset::Asset& asset, uint64_t chunk);
Splat Decode(const GaussianSplatAsset::Asset& asset, uint64_t i);
Bounds ErrorBounds(const GaussianSplatAsset::Asset& asset, uint64_t i);
uint64_t TexelOf(uint64_t i);

} // namespace decoder
