#pragma once

#include "Brimlow/ByteVector.h"

#include <glm/vec3.hpp>

#include <cstdint>

// A splat model in the form the GPU programs read, and the size rules the creator and the
// renderer share. Splats are in 3D Morton order, in chunks of 256; each quantised value is
// stored relative to its chunk's range (minimum, maximum) as a number in [0, 1].
// The size rules throw qe::Exception (code 512) for a format they do not know.
class GaussianSplatAsset {
public:
    GaussianSplatAsset() = delete;

    enum class VectorFormat : int32_t { Float32x3 = 0, Unorm16x3 = 1, Unorm11_10_11 = 2, Unorm6_5_5 = 3, PackedVertex = 4 };
    enum class ColorFormat : int32_t { RGBAFloat32 = 0, RGBAHalf = 1, RGBAUnorm8 = 2, BlockCompressed = 3 };
    enum class SHFormat : int32_t {
        SHFloat32 = 0,
        SHHalf = 1,
        SHUnorm11_10_11 = 2,
        SHUnorm5_6_5 = 3,
        SHPalette65536 = 4,
        SHPalette32768 = 5,
        SHPalette16384 = 6,
        SHPalette8192 = 7,
        SHPalette4096 = 8,
    };
    enum class ChunkFormat : int32_t { MinMaxRanges = 0, CompressedInput = 1 };

    static constexpr int32_t kChunkSize = 256;        // splats per chunk
    static constexpr int32_t kTextureWidth = 2048;    // texels per colour-texture row
    // The tallest colour texture a GPU of the system takes (its largest texture edge); a model
    // needing more rows (more than 33,554,432 splats) cannot be drawn.
    static constexpr int32_t kMaxTextureHeight = 16384;
    static constexpr uint64_t kMinMaxChunkBytes = 64; // one MinMaxRanges record
    static constexpr uint64_t kCompressedChunkBytes = 48;
    static constexpr uint64_t kPackedVertexBytes = 16;

    struct TextureSize {
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        bool operator==(const TextureSize&) const = default;
    };

    // Owned by the model cache item that made it; everyone else borrows it.
    struct Asset {
        uint64_t mCount = 0;
        int32_t mSHDegree = 0;
        VectorFormat mPosFormat = VectorFormat::Unorm11_10_11;
        VectorFormat mScaleFormat = VectorFormat::Unorm11_10_11;
        SHFormat mSHFormat = SHFormat::SHUnorm11_10_11;
        ColorFormat mColorFormat = ColorFormat::RGBAUnorm8;
        ChunkFormat mChunkFormat = ChunkFormat::MinMaxRanges;
        TextureSize mColorTextureSize;
        splat::ByteVector mPosData;
        splat::ByteVector mColorData;
        splat::ByteVector mOtherData;
        splat::ByteVector mSHData;
        splat::ByteVector mChunkData;
        glm::vec3 mBoundsMin{0.f};
        glm::vec3 mBoundsMax{0.f};
        // Splats that are never drawn: hidden for a position, scale or opacity that is not a
        // usable number, or of opacity 0. Equal to mCount when nothing of the model can be seen.
        uint64_t mHiddenCount = 0;
    };

    struct SizeInfo {
        uint64_t mPosSize = 0;
        uint64_t mOtherSize = 0;
        uint64_t mColorSize = 0;
        uint64_t mSHSize = 0;
        uint64_t mChunkSize = 0;
        uint64_t mTotalSize = 0;
    };

    static uint64_t GetVectorSize(VectorFormat format);
    // Bytes of one splat in the other stream: rotation word and scale vector.
    static uint64_t GetOtherSizeNoSHIndex(VectorFormat scaleFormat);
    static uint64_t GetSHCount(SHFormat format, uint64_t count);
    static TextureSize CalcTextureSize(uint64_t count);
    static uint64_t CalcPosDataSize(uint64_t count, VectorFormat format);
    static uint64_t CalcOtherDataSize(uint64_t count, VectorFormat scaleFormat);
    static uint64_t CalcColorDataSize(TextureSize size, ColorFormat format);
    static uint64_t CalcColorDataSize(uint64_t count, ColorFormat format);
    // Degree 0 gives 32 bytes whatever the format; degrees 1 and 2 add one zero degree-3 item.
    static uint64_t CalcSHDataSize(uint64_t count, SHFormat format, int32_t degree);
    static uint64_t CalcChunkDataSize(uint64_t count, ChunkFormat format);
    // Sizes of the five streams and their total. A compressed asset reports the streams it
    // holds; a plain one the sizes its count and formats give.
    static SizeInfo GetSizeInfo(const Asset& asset);
    // The word the GPU programs read for the asset's formats: position, scale and SH format in
    // bits 0-7, 8-15 and 16-23; 4 for compressed input.
    static uint32_t GetFormatWord(const Asset& asset);
};
