#pragma once

#include "Brimlow/ByteVector.h"
#include "Brimlow/GaussianSplatAsset.h"
#include "Brimlow/PLYFileReader.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace splat {

// What a plain conversion needs of the settings and the file, fixed before any splat is read.
struct PlainLayout {
    const PLYFileReader::PLYData* mData = nullptr;
    glm::vec3 mBoundsMin{0.f};
    glm::vec3 mBoundsMax{0.f};
    int32_t mDegree = 0;     // SH degree kept
    int32_t mCoefficients = 0; // K - 1 per channel kept
    int32_t mFileCoefficients = 0; // Rf: the file's coefficients per channel
    GaussianSplatAsset::VectorFormat mPosFormat{};
    GaussianSplatAsset::VectorFormat mScaleFormat{};
    GaussianSplatAsset::SHFormat mSHFormat{};
    GaussianSplatAsset::ColorFormat mColorFormat{};
    uint64_t mPosBytes = 0;   // per splat
    uint64_t mOtherBytes = 0; // per splat
    uint64_t mSHItemBytes = 0;
    uint64_t mTexelBytes = 0;
};

// The linearised values of one chunk's splats (scratch of an encoder).
struct ChunkValues;

// Encodes the chunks of a plain model: for each chunk of 256 splats (file rows taken in Morton
// order) it linearises the splats, measures the chunk's value ranges, writes the chunk record and
// the splats' normalised values into the asset's streams, which must already have their sizes.
// Chunks write disjoint bytes, so encoders on several threads may share one asset; each encoder
// belongs to one thread and owns the scratch values of one chunk.
class ChunkEncoder {
public:
    ChunkEncoder(const PlainLayout& layout, const LargeVector<uint64_t>& order, GaussianSplatAsset::Asset& asset);
    ~ChunkEncoder();
    ChunkEncoder(const ChunkEncoder&) = delete;
    ChunkEncoder& operator=(const ChunkEncoder&) = delete;

    void Encode(uint64_t chunk);

private:
    const PlainLayout& mLayout;
    const LargeVector<uint64_t>& mOrder; // file row of each splat, in asset order
    GaussianSplatAsset::Asset& mAsset;
    std::unique_ptr<ChunkValues> mValues;
};

} // namespace splat
