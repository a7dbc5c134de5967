#include "Brimlow/GaussianSplatAssetCreator.h"

#include "Brimlow/GaussianUtils.h"
#include "Brimlow/HalfFloat.h"
#include "Brimlow/ParallelFor.h"

#include "PluginBase/AE/Exception.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

using Asset = GaussianSplatAsset::Asset;
using VectorFormat = GaussianSplatAsset::VectorFormat;
using SHFormat = GaussianSplatAsset::SHFormat;
using ColorFormat = GaussianSplatAsset::ColorFormat;
using ChunkFormat = GaussianSplatAsset::ChunkFormat;
using PLYData = PLYFileReader::PLYData;

constexpr int32_t kChunkSize = GaussianSplatAsset::kChunkSize;
constexpr float kFloatMax = std::numeric_limits<float>::max();
// Colours, opacities, scales and SH values travel as chunk ranges of 16-bit floats: values
// beyond the largest finite half would decode as infinity.
constexpr float kHalfMax = 65504.f;
// Log scales are clamped so that e^s stays a finite, normal float.
constexpr float kMinLogScale = -87.f;
constexpr float kMaxLogScale = 88.f;

float Clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

// trunc(v * scale) of v clamped to [0, 1].
uint32_t Unorm(float v, float scale) { return static_cast<uint32_t>(Clamp01(v) * scale); }

// NaN becomes 0, everything else is clamped to [-limit, limit].
float Tame(float v, float limit) { return v == v ? std::clamp(v, -limit, limit) : 0.f; }

bool IsFinite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float LoadFloat(const uint8_t* row, int32_t offset)
{
    float value;
    std::memcpy(&value, row + offset, sizeof value);
    return value;
}

void Store(uint8_t* out, auto value) { std::memcpy(out, &value, sizeof value); }

// Asks for the cache lines of a row that is read soon: in Morton order the rows come from all
// over the file, and waiting for each one would dominate the conversion.
void PrefetchRow(const uint8_t* row, int32_t stride)
{
#if defined(__GNUC__)
    for (int32_t offset = 0; offset < stride; offset += 64)
        __builtin_prefetch(row + offset);
#else
    (void)row;
    (void)stride;
#endif
}

uint64_t RoundUp8(uint64_t size) { return (size + 7) / 8 * 8; }

uint32_t Half2(float min, float max) { return uint32_t(HalfFloat(min)) | (uint32_t(HalfFloat(max)) << 16); }

// A value range over one chunk. Widen() takes values, Close() applies the floor of 0.00001.
struct Range {
    float mMin = kFloatMax;
    float mMax = -kFloatMax;

    void Widen(float v)
    {
        mMin = v < mMin ? v : mMin;
        mMax = v > mMax ? v : mMax;
    }
    void Close()
    {
        const float floor = std::bit_cast<float>(0x3727C5ACu); // 0.00001
        if (mMin + floor > mMax)
            mMax = mMin + floor;
    }
    // (v - min) / (max - min); 0 when the floor vanished against a large minimum (range 0).
    float Normalise(float v) const
    {
        const float extent = mMax - mMin;
        return extent > 0.f ? (v - mMin) / extent : 0.f;
    }
};

// What a plain conversion needs of the settings and the file, fixed before any splat is read.
struct PlainLayout {
    const PLYData* mData = nullptr;
    glm::vec3 mBoundsMin{0.f};
    glm::vec3 mBoundsMax{0.f};
    int32_t mDegree = 0;     // SH degree kept
    int32_t mCoefficients = 0; // K - 1 per channel kept
    int32_t mFileCoefficients = 0; // Rf: the file's coefficients per channel
    VectorFormat mPosFormat{};
    VectorFormat mScaleFormat{};
    SHFormat mSHFormat{};
    ColorFormat mColorFormat{};
    uint64_t mPosBytes = 0;   // per splat
    uint64_t mOtherBytes = 0; // per splat
    uint64_t mSHItemBytes = 0;
    uint64_t mTexelBytes = 0;
};

// One chunk's splats after linearisation, before normalisation against the chunk's ranges.
struct ChunkValues {
    glm::vec3 mPosition[kChunkSize];
    glm::vec3 mScale[kChunkSize];
    glm::vec4 mColor[kChunkSize];
    uint32_t mRotation[kChunkSize];
    float mSH[kChunkSize][15][3];
};

// Reads and linearises one splat. A splat whose position, scale or opacity is not a number is
// hidden (opacity 0) rather than poisoning its chunk's ranges.
void LineariseSplat(const PlainLayout& layout, const uint8_t* row, ChunkValues& values, int k)
{
    const PLYData& data = *layout.mData;
    bool hidden = false;
    glm::vec3 position(LoadFloat(row, data.mPositionOffsets[0]), LoadFloat(row, data.mPositionOffsets[1]),
                       LoadFloat(row, data.mPositionOffsets[2]));
    if (!IsFinite(position)) {
        position = layout.mBoundsMin;
        hidden = true;
    }
    values.mPosition[k] = position;

    glm::vec4 rotation(LoadFloat(row, data.mRotationOffsets[0]), LoadFloat(row, data.mRotationOffsets[1]),
                       LoadFloat(row, data.mRotationOffsets[2]), LoadFloat(row, data.mRotationOffsets[3]));
    const float lengthSquared = glm::dot(rotation, rotation);
    glm::vec4 unit = GaussianUtils::NormalizeSwizzleRotation(rotation);
    if (!(lengthSquared > 0.f) || !std::isfinite(lengthSquared) || !std::isfinite(unit.x + unit.y + unit.z + unit.w))
        unit = glm::vec4(0.f, 0.f, 0.f, 1.f); // a zero or broken quaternion: no rotation
    const glm::vec4 packed = GaussianUtils::PackSmallest3Rotation(unit);
    values.mRotation[k] = Unorm(packed.x, 1023.5f) | (Unorm(packed.y, 1023.5f) << 10) |
                          (Unorm(packed.z, 1023.5f) << 20) | (Unorm(packed.w, 3.5f) << 30);

    glm::vec3 logScale;
    for (int a = 0; a < 3; ++a) {
        const float s = LoadFloat(row, data.mScaleOffsets[a]);
        hidden |= s != s;
        logScale[a] = s == s ? std::clamp(s, kMinLogScale, kMaxLogScale) : kMinLogScale;
    }
    const glm::vec3 linear = GaussianUtils::LinearScale(logScale);
    values.mScale[k] = {std::pow(linear.x, 0.125f), std::pow(linear.y, 0.125f), std::pow(linear.z, 0.125f)};

    const glm::vec3 dc(LoadFloat(row, data.mDcOffsets[0]), LoadFloat(row, data.mDcOffsets[1]),
                       LoadFloat(row, data.mDcOffsets[2]));
    const glm::vec3 color = GaussianUtils::SH0ToColor(dc);
    float alpha = 1.f;
    if (data.mHasOpacity) {
        const float opacity = LoadFloat(row, data.mOpacityOffset);
        hidden |= opacity != opacity;
        alpha = GaussianUtils::SquareCentered01(GaussianUtils::Sigmoid(opacity));
    }
    values.mColor[k] = {Tame(color.r, kHalfMax), Tame(color.g, kHalfMax), Tame(color.b, kHalfMax), hidden ? 0.f : alpha};

    for (int c = 0; c < 3; ++c)
        for (int m = 0; m < layout.mCoefficients; ++m)
            values.mSH[k][m][c] = Tame(LoadFloat(row, data.mRestOffsets[c * layout.mFileCoefficients + m]), kHalfMax);
}

void WriteSHItem(const PlainLayout& layout, const float (&sh)[15][3], const Range (&ranges)[3], uint8_t* out)
{
    const bool normalise = layout.mSHFormat != SHFormat::SHFloat32;
    uint8_t* cursor = out;
    for (int m = 0; m < layout.mCoefficients; ++m) {
        float v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = normalise ? ranges[c].Normalise(sh[m][c]) : sh[m][c];
        switch (layout.mSHFormat) {
        case SHFormat::SHFloat32:
            std::memcpy(cursor, v, 12);
            cursor += 12;
            break;
        case SHFormat::SHHalf:
            Store(cursor, uint32_t(HalfFloat(v[0])) | (uint32_t(HalfFloat(v[1])) << 16));
            Store(cursor + 4, HalfFloat(v[2]));
            cursor += 6;
            break;
        case SHFormat::SHUnorm11_10_11:
            Store(cursor, Unorm(v[0], 2047.5f) | (Unorm(v[1], 1023.5f) << 11) | (Unorm(v[2], 2047.5f) << 21));
            cursor += 4;
            break;
        default: // SHUnorm5_6_5; palettes are refused before any splat is read
            Store(cursor, static_cast<uint16_t>(Unorm(v[0], 31.5f) | (Unorm(v[1], 63.5f) << 5) |
                                                (Unorm(v[2], 31.5f) << 11)));
            cursor += 2;
            break;
        }
    }
    std::memset(cursor, 0, static_cast<size_t>(out + layout.mSHItemBytes - cursor));
}

void WriteTexel(ColorFormat format, glm::vec4 c, uint8_t* out)
{
    switch (format) {
    case ColorFormat::RGBAFloat32: std::memcpy(out, &c, 16); break;
    case ColorFormat::RGBAHalf:
        for (int i = 0; i < 4; ++i)
            Store(out + 2 * i, HalfFloat(c[i]));
        break;
    default: // RGBAUnorm8; block compression is refused before any splat is read
        Store(out, Unorm(c.r, 255.5f) | (Unorm(c.g, 255.5f) << 8) | (Unorm(c.b, 255.5f) << 16) |
                       (Unorm(c.a, 255.5f) << 24));
        break;
    }
}

// Texel of splat i: its chunk's 16 x 16 tile, 128 tiles per texture row, Z order inside.
uint64_t TexelIndex(uint64_t i)
{
    const glm::uvec2 inTile = GaussianUtils::DecodeMorton2D_16x16(static_cast<uint32_t>(i));
    const uint64_t column = 16 * ((i / 256) % 128) + inTile.x;
    const uint64_t row = 16 * (i / 32768) + inTile.y;
    return row * GaussianSplatAsset::kTextureWidth + column;
}

void WriteChunkRecord(const Range (&position)[3], const Range (&scale)[3], const Range (&color)[4],
                      const Range (&sh)[3], bool hasSH, uint8_t* out)
{
    for (int i = 0; i < 4; ++i)
        Store(out + 4 * i, Half2(color[i].mMin, color[i].mMax));
    for (int a = 0; a < 3; ++a) {
        Store(out + 16 + 8 * a, position[a].mMin);
        Store(out + 20 + 8 * a, position[a].mMax);
        Store(out + 40 + 4 * a, Half2(scale[a].mMin, scale[a].mMax));
        Store(out + 52 + 4 * a, hasSH ? Half2(sh[a].mMin, sh[a].mMax) : 0x7C007C00u);
    }
}

// Linearises, measures, normalises and encodes the splats [first, last) of one chunk, taken
// from the file rows in Morton order.
void ConvertChunk(const PlainLayout& layout, const splat::LargeVector<uint64_t>& order, uint64_t chunk, ChunkValues& values,
                  Asset& asset)
{
    const PLYData& data = *layout.mData;
    const uint64_t first = chunk * kChunkSize;
    const int count = static_cast<int>(std::min<uint64_t>(kChunkSize, asset.mCount - first));
    Range position[3], scale[3], color[4], sh[3];
    constexpr int kPrefetchDistance = 8;
    const uint64_t end = std::min<uint64_t>(asset.mCount, first + count + kPrefetchDistance);
    const auto row = [&](uint64_t i) { return data.mVertexData.data() + order[i] * uint64_t(data.mStride); };
    for (uint64_t i = first; i < std::min(end, first + kPrefetchDistance); ++i)
        PrefetchRow(row(i), data.mStride);
    for (int k = 0; k < count; ++k) {
        if (first + k + kPrefetchDistance < end)
            PrefetchRow(row(first + k + kPrefetchDistance), data.mStride);
        LineariseSplat(layout, row(first + k), values, k);
        for (int a = 0; a < 3; ++a) {
            position[a].Widen(values.mPosition[k][a]);
            scale[a].Widen(values.mScale[k][a]);
        }
        for (int c = 0; c < 4; ++c)
            color[c].Widen(values.mColor[k][c]);
        for (int m = 0; m < layout.mCoefficients; ++m)
            for (int c = 0; c < 3; ++c)
                sh[c].Widen(values.mSH[k][m][c]);
    }
    for (Range* ranges : {position, scale, sh})
        for (int a = 0; a < 3; ++a)
            ranges[a].Close();
    for (Range& range : color)
        range.Close();
    WriteChunkRecord(position, scale, color, sh, layout.mDegree > 0,
                     asset.mChunkData.data() + chunk * GaussianSplatAsset::kMinMaxChunkBytes);

    for (int k = 0; k < count; ++k) {
        const uint64_t i = first + k;
        const glm::vec3 p = values.mPosition[k];
        const glm::vec3 s = values.mScale[k];
        const glm::vec4 c = values.mColor[k];
        EmitEncodedVector({position[0].Normalise(p.x), position[1].Normalise(p.y), position[2].Normalise(p.z)},
                          asset.mPosData.data() + i * layout.mPosBytes, layout.mPosFormat);
        uint8_t* other = asset.mOtherData.data() + i * layout.mOtherBytes;
        Store(other, values.mRotation[k]);
        EmitEncodedVector({scale[0].Normalise(s.x), scale[1].Normalise(s.y), scale[2].Normalise(s.z)}, other + 4,
                          layout.mScaleFormat);
        const glm::vec4 normalised(color[0].Normalise(c.r), color[1].Normalise(c.g), color[2].Normalise(c.b),
                                   color[3].Normalise(c.a));
        WriteTexel(layout.mColorFormat, normalised, asset.mColorData.data() + TexelIndex(i) * layout.mTexelBytes);
        if (layout.mDegree > 0)
            WriteSHItem(layout, values.mSH[k], sh, asset.mSHData.data() + i * layout.mSHItemBytes);
    }
}

// Bounds over the splats whose positions are finite; zero when none is.
void MeasureBounds(const PLYData& data, glm::vec3& boundsMin, glm::vec3& boundsMax)
{
    boundsMin = glm::vec3(kFloatMax);
    boundsMax = glm::vec3(-kFloatMax);
    std::mutex mutex;
    splat::ParallelFor(data.mCount, 65536, [&](size_t begin, size_t end) {
        glm::vec3 low(kFloatMax), high(-kFloatMax);
        for (size_t i = begin; i < end; ++i) {
            const uint8_t* row = data.mVertexData.data() + i * uint64_t(data.mStride);
            const glm::vec3 p(LoadFloat(row, data.mPositionOffsets[0]), LoadFloat(row, data.mPositionOffsets[1]),
                              LoadFloat(row, data.mPositionOffsets[2]));
            if (IsFinite(p)) {
                low = glm::min(low, p);
                high = glm::max(high, p);
            }
        }
        const std::lock_guard lock(mutex);
        boundsMin = glm::min(boundsMin, low);
        boundsMax = glm::max(boundsMax, high);
    });
    if (boundsMin.x > boundsMax.x)
        boundsMin = boundsMax = glm::vec3(0.f);
}

// Splat indices in Morton order of their positions within the bounds; ties keep file order.
splat::LargeVector<uint64_t> MortonOrder(const PLYData& data, glm::vec3 boundsMin, glm::vec3 boundsMax)
{
    struct Key {
        uint64_t mCode;
        uint64_t mIndex;
    };
    glm::vec3 scale;
    for (int a = 0; a < 3; ++a)
        scale[a] = boundsMax[a] > boundsMin[a] ? 1.f / (boundsMax[a] - boundsMin[a]) : 0.f;
    splat::LargeVector<Key> keys(data.mCount);
    splat::ParallelFor(data.mCount, 65536, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const uint8_t* row = data.mVertexData.data() + i * uint64_t(data.mStride);
            glm::uvec3 cell(0);
            for (int a = 0; a < 3; ++a) {
                const float p = LoadFloat(row, data.mPositionOffsets[a]);
                if (std::isfinite(p))
                    cell[a] = static_cast<uint32_t>(Clamp01((p - boundsMin[a]) * scale[a]) * 2097151.f);
            }
            keys[i] = {GaussianUtils::MortonEncode3(cell), i};
        }
    });
    splat::ParallelSort(keys, [](const Key& a, const Key& b) {
        return a.mCode != b.mCode ? a.mCode < b.mCode : a.mIndex < b.mIndex;
    });
    splat::LargeVector<uint64_t> order(data.mCount);
    splat::ParallelFor(data.mCount, 65536, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            order[i] = keys[i].mIndex;
    });
    return order;
}

// The refusals a plain conversion can meet, checked before the splats are read.
void CheckPlainFormats(const Asset& asset)
{
    if (static_cast<int32_t>(asset.mSHFormat) >= static_cast<int32_t>(SHFormat::SHPalette65536))
        QE_THROW(qe::kErrInternalStructDamaged, "Clustering is not supported yet.");
    GaussianSplatAsset::GetVectorSize(asset.mPosFormat);
    GaussianSplatAsset::GetVectorSize(asset.mScaleFormat);
    for (const VectorFormat format : {asset.mPosFormat, asset.mScaleFormat})
        if (format == VectorFormat::PackedVertex)
            QE_THROW(qe::kErrInternalStructDamaged, "The vector format {} is only for compressed models.",
                     static_cast<int32_t>(format));
    GaussianSplatAsset::CalcColorDataSize(1, asset.mColorFormat);
    if (asset.mColorFormat == ColorFormat::BlockCompressed)
        QE_THROW(qe::kErrInternalStructDamaged, "BC7 compression is not supported yet.");
    GaussianSplatAsset::CalcSHDataSize(asset.mCount, asset.mSHFormat, asset.mSHDegree);
}

PlainLayout MakeLayout(const PLYData& data, const Asset& asset)
{
    PlainLayout layout;
    layout.mData = &data;
    layout.mDegree = asset.mSHDegree;
    layout.mCoefficients = (asset.mSHDegree + 1) * (asset.mSHDegree + 1) - 1;
    layout.mFileCoefficients = (data.mFileShDegree + 1) * (data.mFileShDegree + 1) - 1;
    layout.mPosFormat = asset.mPosFormat;
    layout.mScaleFormat = asset.mScaleFormat;
    layout.mSHFormat = asset.mSHFormat;
    layout.mColorFormat = asset.mColorFormat;
    layout.mPosBytes = GaussianSplatAsset::GetVectorSize(asset.mPosFormat);
    layout.mOtherBytes = GaussianSplatAsset::GetOtherSizeNoSHIndex(asset.mScaleFormat);
    layout.mTexelBytes = GaussianSplatAsset::CalcColorDataSize(GaussianSplatAsset::TextureSize{1, 1}, asset.mColorFormat);
    if (asset.mSHDegree > 0)
        layout.mSHItemBytes = GaussianSplatAsset::CalcSHDataSize(1, asset.mSHFormat, asset.mSHDegree) -
                              GaussianSplatAsset::CalcSHDataSize(0, asset.mSHFormat, asset.mSHDegree);
    return layout;
}

// Sizes the streams; bytes that no splat writes (tails, padding after the last SH item, texels
// of no splat) are zeroed here, the rest is written by ConvertChunk.
void AllocateStreams(const PlainLayout& layout, Asset& asset)
{
    const uint64_t n = asset.mCount;
    const auto sizeWithZeroTail = [](splat::ByteVector& stream, uint64_t used, uint64_t size) {
        stream.resize(size);
        std::memset(stream.data() + used, 0, size - used);
    };
    sizeWithZeroTail(asset.mPosData, n * layout.mPosBytes, RoundUp8(n * layout.mPosBytes));
    sizeWithZeroTail(asset.mOtherData, n * layout.mOtherBytes, RoundUp8(n * layout.mOtherBytes));
    sizeWithZeroTail(asset.mSHData, n * layout.mSHItemBytes,
                     GaussianSplatAsset::CalcSHDataSize(n, asset.mSHFormat, asset.mSHDegree));
    asset.mChunkData.resize(GaussianSplatAsset::CalcChunkDataSize(n, ChunkFormat::MinMaxRanges));
    asset.mColorTextureSize = GaussianSplatAsset::CalcTextureSize(n);
    asset.mColorData.assign(GaussianSplatAsset::CalcColorDataSize(asset.mColorTextureSize, asset.mColorFormat), 0);
}

void ConvertPlain(const PLYData& data, Asset& asset)
{
    CheckPlainFormats(asset);
    PlainLayout layout = MakeLayout(data, asset);
    MeasureBounds(data, layout.mBoundsMin, layout.mBoundsMax);
    asset.mBoundsMin = layout.mBoundsMin;
    asset.mBoundsMax = layout.mBoundsMax;
    const splat::LargeVector<uint64_t> order = MortonOrder(data, layout.mBoundsMin, layout.mBoundsMax);
    AllocateStreams(layout, asset);
    const uint64_t chunks = asset.mChunkData.size() / GaussianSplatAsset::kMinMaxChunkBytes;
    splat::ParallelFor(chunks, 8, [&](size_t begin, size_t end) {
        const auto values = std::make_unique<ChunkValues>();
        for (size_t chunk = begin; chunk < end; ++chunk)
            ConvertChunk(layout, order, chunk, *values, asset);
    });
}

// A compressed model keeps its rows as read: the GPU decodes them against the chunk rows.
// The bounds come from the chunk rows (min_x..max_z, the first six floats of each).
void TakeCompressed(PLYData& data, Asset& asset)
{
    asset.mSHDegree = 0;
    asset.mPosFormat = VectorFormat::PackedVertex;
    asset.mChunkFormat = ChunkFormat::CompressedInput;
    asset.mColorTextureSize = GaussianSplatAsset::CalcTextureSize(1);
    asset.mColorData.assign(GaussianSplatAsset::CalcColorDataSize(asset.mColorTextureSize, asset.mColorFormat), 0);
    asset.mPosData = std::move(data.mVertexData);
    asset.mChunkData = std::move(data.mChunkData);
    asset.mOtherData.assign(8, 0);
    asset.mSHData.assign(8, 0);
    glm::vec3 low(kFloatMax), high(-kFloatMax);
    for (size_t offset = 0; offset + 48 <= asset.mChunkData.size(); offset += 48) {
        float bounds[6];
        std::memcpy(bounds, asset.mChunkData.data() + offset, sizeof bounds);
        const glm::vec3 chunkMin(bounds[0], bounds[1], bounds[2]), chunkMax(bounds[3], bounds[4], bounds[5]);
        if (IsFinite(chunkMin) && IsFinite(chunkMax)) {
            low = glm::min(low, chunkMin);
            high = glm::max(high, chunkMax);
        }
    }
    if (low.x <= high.x) {
        asset.mBoundsMin = low;
        asset.mBoundsMax = high;
    }
}

} // namespace

void GaussianSplatAssetCreator::Settings::ApplyQualityLevel()
{
    struct Level {
        VectorFormat mPos, mScale;
        SHFormat mSH;
        ColorFormat mColor;
    };
    static constexpr Level kLevels[5] = {
        {VectorFormat::Float32x3, VectorFormat::Float32x3, SHFormat::SHFloat32, ColorFormat::RGBAFloat32},
        {VectorFormat::Unorm16x3, VectorFormat::Unorm16x3, SHFormat::SHUnorm11_10_11, ColorFormat::RGBAHalf},
        {VectorFormat::Unorm11_10_11, VectorFormat::Unorm11_10_11, SHFormat::SHUnorm5_6_5, ColorFormat::RGBAUnorm8},
        {VectorFormat::Unorm11_10_11, VectorFormat::Unorm6_5_5, SHFormat::SHPalette16384, ColorFormat::RGBAUnorm8},
        {VectorFormat::Unorm11_10_11, VectorFormat::Unorm6_5_5, SHFormat::SHPalette4096, ColorFormat::BlockCompressed},
    };
    if (mQuality == 5)
        return;
    if (mQuality < 0 || mQuality > 5)
        QE_THROW(qe::kErrInternalStructDamaged, "Failed to apply quality of {}", mQuality);
    const Level& level = kLevels[mQuality];
    mPosFormat = level.mPos;
    mScaleFormat = level.mScale;
    mSHFormat = level.mSH;
    mColorFormat = level.mColor;
}

std::unique_ptr<GaussianSplatAsset::Asset> GaussianSplatAssetCreator::CreateAsset(const std::filesystem::path& path,
                                                                                  const Settings& settings,
                                                                                  bool readData)
{
    return CreateAsset(PLYFileReader::ReadFile(path, settings.mMaxSHDegree, readData), settings, readData);
}

std::unique_ptr<GaussianSplatAsset::Asset> GaussianSplatAssetCreator::CreateAsset(PLYFileReader::PLYData data,
                                                                                  const Settings& settings,
                                                                                  bool readData)
{
    auto asset = std::make_unique<Asset>();
    asset->mCount = data.mCount;
    asset->mSHDegree = data.mShDegree;
    asset->mPosFormat = settings.mPosFormat;
    asset->mScaleFormat = settings.mScaleFormat;
    asset->mSHFormat = settings.mSHFormat;
    asset->mColorFormat = settings.mColorFormat;
    asset->mChunkFormat = ChunkFormat::MinMaxRanges;
    if (!data.mChunkData.empty()) {
        TakeCompressed(data, *asset);
        return asset;
    }
    if (!readData)
        return asset;
    ConvertPlain(data, *asset);
    return asset;
}

void EmitEncodedVector(glm::vec3 v, uint8_t* out, GaussianSplatAsset::VectorFormat format)
{
    const glm::vec3 c(Clamp01(v.x), Clamp01(v.y), Clamp01(v.z));
    switch (format) {
    case VectorFormat::Float32x3: std::memcpy(out, &c, 12); break;
    case VectorFormat::Unorm16x3:
        Store(out, Unorm(c.x, 65535.5f) | (Unorm(c.y, 65535.5f) << 16));
        Store(out + 4, static_cast<uint16_t>(Unorm(c.z, 65535.5f)));
        break;
    case VectorFormat::Unorm11_10_11:
        Store(out, Unorm(c.x, 2047.5f) | (Unorm(c.y, 1023.5f) << 11) | (Unorm(c.z, 2047.5f) << 21));
        break;
    case VectorFormat::Unorm6_5_5:
        Store(out, static_cast<uint16_t>(Unorm(c.x, 63.5f) | (Unorm(c.y, 31.5f) << 6) | (Unorm(c.z, 31.5f) << 11)));
        break;
    case VectorFormat::PackedVertex: break;
    }
}
