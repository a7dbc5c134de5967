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

namespace {

using Asset = GaussianSplatAsset::Asset;
using SHFormat = GaussianSplatAsset::SHFormat;
using ColorFormat = GaussianSplatAsset::ColorFormat;
using PLYData = PLYFileReader::PLYData;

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

// The rotation of a file row as a unit quaternion packed into its smallest three components.
uint32_t PackedRotation(const PLYData& data, const uint8_t* row)
{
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
    return Unorm(packed.x, 1023.5f) | (Unorm(packed.y, 1023.5f) << 10) | (Unorm(packed.z, 1023.5f) << 20) |
           (Unorm(packed.w, 3.5f) << 30);
}

// The kept SH coefficients of a file row, coefficient by coefficient, each as (r, g, b).
void LoadSH(const PlainLayout& layout, const uint8_t* row, float (&sh)[15][3])
{
    const PLYData& data = *layout.mData;
    for (int c = 0; c < 3; ++c)
        for (int m = 0; m < layout.mCoefficients; ++m)
            sh[m][c] = Tame(LoadFloat(row, data.mRestOffsets[c * layout.mFileCoefficients + m]), kHalfMax);
}

// Writes one SH item at `out`. The item is put together on the stack and stored with one copy:
// items land all over the stream, and one wide store waits for its cache line where a store
// per coefficient would queue up behind it.
void WriteSHItem(const PlainLayout& layout, const float (&sh)[15][3], const Range (&ranges)[3], uint8_t* out)
{
    constexpr size_t kMaxItemBytes = 192; // 15 coefficients of three floats, padded
    uint8_t item[kMaxItemBytes] = {};
    const bool normalise = layout.mSHFormat != SHFormat::SHFloat32;
    uint8_t* cursor = item;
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
    std::memcpy(out, item, layout.mSHItemBytes); // with the item's zero padding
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

// The position a splat takes in its chunk: a hidden splat with an unusable position sits at the
// model's minimum bounds, so that it widens no range.
glm::vec3 ChunkPosition(const PlainLayout& layout, const SplatSummary& summary)
{
    return IsUsablePosition(summary.mPosition) ? summary.mPosition : layout.mBoundsMin;
}

// Asks for the cache lines of the `size` bytes at `bytes`, to read (kWrite 0) or to write (1).
template <int kWrite>
void Prefetch(const void* bytes, size_t size)
{
#if defined(__GNUC__)
    __builtin_prefetch(bytes, kWrite);
    __builtin_prefetch(static_cast<const uint8_t*>(bytes) + size - 1, kWrite);
#else
    (void)bytes;
    (void)size;
#endif
}

// A summary read soon: in Morton order the summaries come from all over the model, and waiting
// for each one would dominate the measuring.
void Prefetch(const SplatSummary* summary) { Prefetch<0>(summary, sizeof(SplatSummary)); }

} // namespace

void Range::Close(bool storedAsHalves)
{
    const float floor = std::bit_cast<float>(0x3727C5ACu); // 0.00001
    if (mMin + floor > mMax)
        mMax = mMin + floor;
    if (storedAsHalves) {
        mMin = HalfRoundDown(mMin);
        mMax = HalfRoundUp(mMax);
    }
}

SplatSummary Summarise(const PlainLayout& layout, const uint8_t* row)
{
    const PLYData& data = *layout.mData;
    SplatSummary summary;
    summary.mPosition = {LoadFloat(row, data.mPositionOffsets[0]), LoadFloat(row, data.mPositionOffsets[1]),
                         LoadFloat(row, data.mPositionOffsets[2])};
    bool hidden = !IsUsablePosition(summary.mPosition);
    summary.mRotation = PackedRotation(data, row);

    glm::vec3 logScale;
    for (int a = 0; a < 3; ++a) {
        const float s = LoadFloat(row, data.mScaleOffsets[a]);
        hidden |= s != s;
        logScale[a] = s == s ? std::clamp(s, kMinLogScale, kMaxLogScale) : kMinLogScale;
    }
    const glm::vec3 linear = GaussianUtils::LinearScale(logScale);
    summary.mScale = {std::pow(linear.x, 0.125f), std::pow(linear.y, 0.125f), std::pow(linear.z, 0.125f)};

    const glm::vec3 dc(LoadFloat(row, data.mDcOffsets[0]), LoadFloat(row, data.mDcOffsets[1]),
                       LoadFloat(row, data.mDcOffsets[2]));
    const glm::vec3 color = GaussianUtils::SH0ToColor(dc);
    float alpha = 1.f;
    if (data.mHasOpacity) {
        const float opacity = LoadFloat(row, data.mOpacityOffset);
        hidden |= opacity != opacity;
        alpha = GaussianUtils::SquareCentered01(GaussianUtils::Sigmoid(opacity));
    }
    summary.mColor = {Tame(color.r, kHalfMax), Tame(color.g, kHalfMax), Tame(color.b, kHalfMax), hidden ? 0.f : alpha};

    for (int c = 0; c < 3; ++c) {
        Range range;
        for (int m = 0; m < layout.mCoefficients; ++m) {
            const float v = Tame(LoadFloat(row, data.mRestOffsets[c * layout.mFileCoefficients + m]), kHalfMax);
            range.Widen(v, v);
        }
        summary.mSHMin[c] = range.mMin;
        summary.mSHMax[c] = range.mMax;
    }
    return summary;
}

namespace {

ChunkRanges MeasureChunk(const PlainLayout& layout, const SplatSummary* summaries, const uint32_t* order, int count)
{
    constexpr int kPrefetchDistance = 8;
    for (int k = 0; k < std::min(count, kPrefetchDistance); ++k)
        Prefetch(&summaries[order[k]]);
    ChunkRanges r;
    for (int k = 0; k < count; ++k) {
        if (k + kPrefetchDistance < count)
            Prefetch(&summaries[order[k + kPrefetchDistance]]);
        const SplatSummary& s = summaries[order[k]];
        const glm::vec3 p = ChunkPosition(layout, s);
        for (int a = 0; a < 3; ++a) {
            r.mPosition[a].Widen(p[a], p[a]);
            r.mScale[a].Widen(s.mScale[a], s.mScale[a]);
        }
        for (int c = 0; c < 4; ++c)
            r.mColor[c].Widen(s.mColor[c], s.mColor[c]);
        if (layout.mCoefficients > 0)
            for (int c = 0; c < 3; ++c)
                r.mSH[c].Widen(s.mSHMin[c], s.mSHMax[c]);
    }
    for (int a = 0; a < 3; ++a) {
        r.mPosition[a].Close(false);
        r.mScale[a].Close(true);
        r.mSH[a].Close(true);
    }
    for (Range& range : r.mColor)
        range.Close(true);
    return r;
}

void EncodeSplat(const PlainLayout& layout, const SplatSummary& summary, const ChunkRanges& r, uint64_t index,
                 Asset& asset)
{
    const glm::vec3 p = ChunkPosition(layout, summary);
    const glm::vec3 s = summary.mScale;
    const glm::vec4 c = summary.mColor;
    EmitEncodedVector({r.mPosition[0].Normalise(p.x), r.mPosition[1].Normalise(p.y), r.mPosition[2].Normalise(p.z)},
                      asset.mPosData.data() + index * layout.mPosBytes, layout.mPosFormat);
    uint8_t* other = asset.mOtherData.data() + index * layout.mOtherBytes;
    Store(other, summary.mRotation);
    EmitEncodedVector({r.mScale[0].Normalise(s.x), r.mScale[1].Normalise(s.y), r.mScale[2].Normalise(s.z)}, other + 4,
                      layout.mScaleFormat);
    const glm::vec4 normalised(r.mColor[0].Normalise(c.r), r.mColor[1].Normalise(c.g), r.mColor[2].Normalise(c.b),
                               r.mColor[3].Normalise(c.a));
    WriteTexel(layout.mColorFormat, normalised, asset.mColorData.data() + TexelIndex(index) * layout.mTexelBytes);
}

} // namespace

ChunkRanges EncodeChunk(const PlainLayout& layout, const SplatSummary* summaries, const uint32_t* order, uint64_t chunk,
                        GaussianSplatAsset::Asset& asset)
{
    const uint64_t first = chunk * GaussianSplatAsset::kChunkSize;
    const int count = static_cast<int>(std::min<uint64_t>(GaussianSplatAsset::kChunkSize, asset.mCount - first));
    const ChunkRanges ranges = MeasureChunk(layout, summaries, order + first, count);
    WriteChunkRecord(ranges, layout.mDegree > 0, asset.mChunkData.data() + chunk * GaussianSplatAsset::kMinMaxChunkBytes);
    for (int k = 0; k < count; ++k) // the summaries are still in the cache
        EncodeSplat(layout, summaries[order[first + uint64_t(k)]], ranges, first + uint64_t(k), asset);
    return ranges;
}

void EncodeSH(const PlainLayout& layout, const Range (&ranges)[3], const uint8_t* row, uint64_t index, Asset& asset)
{
    float sh[15][3];
    LoadSH(layout, row, sh);
    WriteSHItem(layout, sh, ranges, asset.mSHData.data() + index * layout.mSHItemBytes);
}

void PrefetchSH(const PlainLayout& layout, uint64_t index, Asset& asset)
{
    Prefetch<1>(asset.mSHData.data() + index * layout.mSHItemBytes, layout.mSHItemBytes);
}

} // namespace splat
