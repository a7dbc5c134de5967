#pragma once

#include "Brimlow/GaussianSplatAsset.h"
#include "Brimlow/PLYFileReader.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <limits>

// The encoding of a plain model's splats, in three steps that keep the file's rows out of memory:
// Summarise reads each row once, in file order, into the splat's values that do not depend on its
// chunk; EncodeChunk takes a chunk's summaries in Morton order, settles the chunk's value ranges
// and writes everything but the SH coefficients in asset order; EncodeSH reads each row again,
// in file order, for the coefficients and writes them where their splat went.
namespace splat {

// What a plain conversion needs of the settings and the file, fixed before any splat is read.
struct PlainLayout {
    const PLYFileReader::PLYData* mData = nullptr;
    glm::vec3 mBoundsMin{0.f};
    glm::vec3 mBoundsMax{0.f};
    int32_t mDegree = 0;     // SH degree kept
    int32_t mCoefficients = 0; // K - 1 per channel kept
    int32_t mFileCoefficients = 0; // Rf: the file's coefficients per channel
    // Of f_rest_0 when all f_rest are consecutive floats in order and 16 floats from each
    // channel's first coefficient lie within the row (the channels are then read whole); else -1.
    int32_t mRestOffset = -1;
    GaussianSplatAsset::VectorFormat mPosFormat{};
    GaussianSplatAsset::VectorFormat mScaleFormat{};
    GaussianSplatAsset::SHFormat mSHFormat{};
    GaussianSplatAsset::ColorFormat mColorFormat{};
    uint64_t mPosBytes = 0;   // per splat
    uint64_t mOtherBytes = 0; // per splat
    uint64_t mSHItemBytes = 0;
    uint64_t mTexelBytes = 0;
};

// One splat's linearised values that do not depend on its chunk.
struct SplatSummary {
    glm::vec3 mPosition; // as in the file; a position that is not IsUsablePosition hides the splat
    glm::vec3 mScale;    // the linear scale's eighth root
    glm::vec4 mColor;    // colour and opacity; opacity 0 for a hidden splat
    uint32_t mRotation;  // the smallest three components, 10 bits each, and the dropped one's index
    float mSHMin[3];     // per colour channel, over the splat's kept coefficients
    float mSHMax[3];
};

// A value range over one chunk, widened value by value in the chunk's order: of equal values
// (+0 and -0) the first one stays.
struct Range {
    float mMin = std::numeric_limits<float>::max();
    float mMax = -std::numeric_limits<float>::max();

    void Widen(float low, float high)
    {
        mMin = low < mMin ? low : mMin;
        mMax = high > mMax ? high : mMax;
    }
    // Applies the floor of 0.00001 to the extent. A range that the chunk record stores as two
    // half floats is then rounded outward to halves: values are normalised against exactly the
    // range a consumer decodes them with, so the halves' coarseness adds no bias.
    void Close(bool storedAsHalves);
    // (v - min) / (max - min); 0 when the floor vanished against a large minimum (range 0).
    float Normalise(float v) const
    {
        const float extent = mMax - mMin;
        return extent > 0.f ? (v - mMin) / extent : 0.f;
    }
};

// The closed value ranges of one chunk, per quantity and component.
struct ChunkRanges {
    Range mPosition[3];
    Range mScale[3];
    Range mColor[4];
    Range mSH[3]; // one per colour channel, over all coefficients
};

// Reads and linearises the splat of one file row. A splat whose position is unusable, whose linear
// scale is not a finite float or whose opacity is not a number is hidden (opacity 0) rather than
// poisoning its chunk's ranges.
SplatSummary Summarise(const PlainLayout& layout, const uint8_t* row);

// Whether the splat can be drawn: a hidden splat, like one whose opacity is 0, never is, whatever
// the opacity effects multiply its opacity by.
inline bool IsDrawn(const SplatSummary& summary) { return summary.mColor.a > 0.f; }

// Settles the value ranges of one chunk from its splats' summaries (order: the file row of each
// asset index), writes the chunk's 64-byte record and its splats' positions, rotations, scales
// and colours, normalised within the ranges. Returns the ranges; the SH items are left to
// EncodeSH. Chunks write disjoint bytes: any number of threads may encode into one asset.
ChunkRanges EncodeChunk(const PlainLayout& layout, const SplatSummary* summaries, const uint32_t* order, uint64_t chunk,
                        GaussianSplatAsset::Asset& asset);

// Writes the SH item of asset index `index` from its file row, normalised within its chunk's SH
// ranges. Splats write disjoint bytes: any number of threads may encode into one asset.
void EncodeSH(const PlainLayout& layout, const Range (&ranges)[3], const uint8_t* row, uint64_t index,
              GaussianSplatAsset::Asset& asset);

// Asks for the cache lines of the SH item of asset index `index`: SH items are written in file
// order, so they land all over the stream, and a write that waits for its line holds up the
// ones after it. Call it a few splats ahead.
void PrefetchSH(const PlainLayout& layout, uint64_t index, GaussianSplatAsset::Asset& asset);

} // namespace splat
