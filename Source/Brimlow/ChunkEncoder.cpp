#include "Brimlow/ChunkEncoder.h"

#include "Brimlow/EncodingUtils.h"
#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/GaussianUtils.h"
#include "Brimlow/HalfFloat.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <bit>
#include <limits>

namespace splat {

// One chunk's splats after linearisation, before normalisation against the chunk's ranges.
struct ChunkValues {
    glm::vec3 mPosition[GaussianSplatAsset::kChunkSize];
    glm::vec3 mScale[GaussianSplatAsset::kChunkSize];
    glm::vec4 mColor[GaussianSplatAsset::kChunkSize];
    uint32_t mRotation[GaussianSplatAsset::kChunkSize];
    float mSH[GaussianSplatAsset::kChunkSize][15][3];
};

namespace {

using Asset = GaussianSplatAsset::Asset;
using SHFormat = GaussianSplatAsset::SHFormat;
using ColorFormat = GaussianSplatAsset::ColorFormat;
using PLYData = PLYFileReader::PLYData;

constexpr int32_t kChunkSize = GaussianSplatAsset::kChunkSize;
constexpr float kFloatMax = std::numeric_limits<float>::max();
// Colours, opacities, scales and SH values travel as chunk ranges of 16-bit floats: values
// beyond the largest finite half would decode as infinity.
constexpr float kHalfMax = 65504.f;
// Log scales are clamped so that e^s stays a finite, normal float.
constexpr float kMinLogScale = -87.f;
constexpr float kMaxLogScale = 88.f;

// NaN becomes 0, everything else is clamped to [-limit, limit].
float Tame(float v, float limit) { return v == v ? std::clamp(v, -limit, limit) : 0.f; }

uint32_t Half2(float min, float max) { return uint32_t(HalfFloat(min)) | (uint32_t(HalfFloat(max)) << 16); }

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

// A value range over one chunk. Widen() takes values, Close() applies the floor of 0.00001.
struct Range {
    float mMin = kFloatMax;
    float mMax = -kFloatMax;

    void Widen(float v)
    {
        mMin = v < mMin ? v : mMin;
        mMax = v > mMax ? v : mMax;
    }
    // Applies the floor of 0.00001 to the extent. A range that the chunk record stores as two
    // half floats is then rounded outward to halves: values are normalised against exactly the
    // range a consumer decodes them with, so the halves' coarseness adds no bias.
    void Close(bool storedAsHalves)
    {
        const float floor = std::bit_cast<float>(0x3727C5ACu); // 0.00001
        if (mMin + floor > mMax)
            mMax = mMin + floor;
        if (storedAsHalves) {
            mMin = HalfRoundDown(mMin);
            mMax = HalfRoundUp(mMax);
        }
    }
    // (v - min) / (max - min); 0 when the floor vanished against a large minimum (range 0).
    float Normalise(float v) const
    {
        const float extent = mMax - mMin;
        return extent > 0.f ? (v - mMin) / extent : 0.f;
    }
};

// Reads and linearises one splat. A splat whose position is unusable (IsUsablePosition) or
// whose scale or opacity is not a number is hidden (opacity 0) rather than poisoning its
// chunk's ranges.
void LineariseSplat(const PlainLayout& layout, const uint8_t* row, ChunkValues& values, int k)
{
    const PLYData& data = *layout.mData;
    bool hidden = false;
    glm::vec3 position(LoadFloat(row, data.mPositionOffsets[0]), LoadFloat(row, data.mPositionOffsets[1]),
                       LoadFloat(row, data.mPositionOffsets[2]));
    if (!IsUsablePosition(position)) {
        position = layout.mBoundsMin;
        hidden = true;
    }
    values.mPosition[k] = position;

    glm::vec4 rotation(LoadFloat(row, data.mRotationOffsets[0]), LoadFloat(row, data.mRotationOffsets[1]),
                       LoadFloat(row, data.mRotationOffsets[2]), LoadFloat(row, data.mRotationOffsets[3]));
    float lengthSquared = glm::dot(rotation, rotation);
    if (std::isinf(lengthSquared)) { // finite components too large to square: scale them first
        const glm::vec4 magnitude = glm::abs(rotation);
        rotation /= std::max(std::max(magnitude.x, magnitude.y), std::max(magnitude.z, magnitude.w));
        lengthSquared = glm::dot(rotation, rotation);
    }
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

// The value ranges of one chunk, per quantity and component.
struct ChunkRanges {
    Range mPosition[3];
    Range mScale[3];
    Range mColor[4];
    Range mSH[3]; // one per colour channel, over all coefficients

    void Widen(const ChunkValues& values, int k, int coefficients)
    {
        for (int a = 0; a < 3; ++a) {
            mPosition[a].Widen(values.mPosition[k][a]);
            mScale[a].Widen(values.mScale[k][a]);
        }
        for (int c = 0; c < 4; ++c)
            mColor[c].Widen(values.mColor[k][c]);
        for (int m = 0; m < coefficients; ++m)
            for (int c = 0; c < 3; ++c)
                mSH[c].Widen(values.mSH[k][m][c]);
    }
    void Close()
    {
        for (int a = 0; a < 3; ++a) {
            mPosition[a].Close(false);
            mScale[a].Close(true);
            mSH[a].Close(true);
        }
        for (Range& range : mColor)
            range.Close(true);
    }
};

// The 64-byte MinMaxRanges record: colour and opacity as half pairs, positions as floats,
// scales and SH channels as half pairs (SH (infinity, infinity) without SH).
void WriteChunkRecord(const ChunkRanges& r, bool hasSH, uint8_t* out)
{
    for (int i = 0; i < 4; ++i)
        Store(out + 4 * i, Half2(r.mColor[i].mMin, r.mColor[i].mMax));
    for (int a = 0; a < 3; ++a) {
        Store(out + 16 + 8 * a, r.mPosition[a].mMin);
        Store(out + 20 + 8 * a, r.mPosition[a].mMax);
        Store(out + 40 + 4 * a, Half2(r.mScale[a].mMin, r.mScale[a].mMax));
        Store(out + 52 + 4 * a, hasSH ? Half2(r.mSH[a].mMin, r.mSH[a].mMax) : 0x7C007C00u);
    }
}

// Reads and linearises the splats [first, first + count) from their rows, prefetching a few
// rows ahead: in Morton order they come from all over the file. Returns the chunk's ranges.
ChunkRanges LineariseChunk(const PlainLayout& layout, const LargeVector<uint64_t>& order, uint64_t first, int count,
                           ChunkValues& values)
{
    constexpr uint64_t kPrefetchDistance = 8;
    const PLYData& data = *layout.mData;
    const auto row = [&](uint64_t i) { return data.mVertexData.data() + order[i] * uint64_t(data.mStride); };
    const uint64_t end = std::min<uint64_t>(order.size(), first + uint64_t(count) + kPrefetchDistance);
    for (uint64_t i = first; i < std::min(end, first + kPrefetchDistance); ++i)
        PrefetchRow(row(i), data.mStride);
    ChunkRanges ranges;
    for (int k = 0; k < count; ++k) {
        if (first + uint64_t(k) + kPrefetchDistance < end)
            PrefetchRow(row(first + uint64_t(k) + kPrefetchDistance), data.mStride);
        LineariseSplat(layout, row(first + uint64_t(k)), values, k);
        ranges.Widen(values, k, layout.mCoefficients);
    }
    ranges.Close();
    return ranges;
}

// Writes the splats' values, normalised within the chunk's ranges, into the streams.
void WriteSplats(const PlainLayout& layout, const ChunkValues& values, const ChunkRanges& r, uint64_t first, int count,
                 Asset& asset)
{
    for (int k = 0; k < count; ++k) {
        const uint64_t i = first + uint64_t(k);
        const glm::vec3 p = values.mPosition[k];
        const glm::vec3 s = values.mScale[k];
        const glm::vec4 c = values.mColor[k];
        EmitEncodedVector({r.mPosition[0].Normalise(p.x), r.mPosition[1].Normalise(p.y), r.mPosition[2].Normalise(p.z)},
                          asset.mPosData.data() + i * layout.mPosBytes, layout.mPosFormat);
        uint8_t* other = asset.mOtherData.data() + i * layout.mOtherBytes;
        Store(other, values.mRotation[k]);
        EmitEncodedVector({r.mScale[0].Normalise(s.x), r.mScale[1].Normalise(s.y), r.mScale[2].Normalise(s.z)},
                          other + 4, layout.mScaleFormat);
        const glm::vec4 normalised(r.mColor[0].Normalise(c.r), r.mColor[1].Normalise(c.g), r.mColor[2].Normalise(c.b),
                                   r.mColor[3].Normalise(c.a));
        WriteTexel(layout.mColorFormat, normalised, asset.mColorData.data() + TexelIndex(i) * layout.mTexelBytes);
        if (layout.mDegree > 0)
            WriteSHItem(layout, values.mSH[k], r.mSH, asset.mSHData.data() + i * layout.mSHItemBytes);
    }
}

} // namespace

ChunkEncoder::ChunkEncoder(const PlainLayout& layout, const LargeVector<uint64_t>& order, GaussianSplatAsset::Asset& asset)
    : mLayout(layout)
    , mOrder(order)
    , mAsset(asset)
    , mValues(std::make_unique<ChunkValues>())
{
}

ChunkEncoder::~ChunkEncoder() = default;

void ChunkEncoder::Encode(uint64_t chunk)
{
    const uint64_t first = chunk * kChunkSize;
    const int count = static_cast<int>(std::min<uint64_t>(kChunkSize, mAsset.mCount - first));
    const ChunkRanges ranges = LineariseChunk(mLayout, mOrder, first, count, *mValues);
    WriteChunkRecord(ranges, mLayout.mDegree > 0, mAsset.mChunkData.data() + chunk * GaussianSplatAsset::kMinMaxChunkBytes);
    WriteSplats(mLayout, *mValues, ranges, first, count, mAsset);
}

} // namespace splat
