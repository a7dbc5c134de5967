#include "Brimlow/ChunkEncoder.h"

#include "Brimlow/EncodingUtils.h"
#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/GaussianUtils.h"
#include "Brimlow/HalfFloat.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace splat {

namespace {

using Asset = GaussianSplatAsset::Asset;
using SHFormat = GaussianSplatAsset::SHFormat;
using ColorFormat = GaussianSplatAsset::ColorFormat;
using PLYData = PLYFileReader::PLYData;

// Colours, opacities, scales and SH values travel as chunk ranges of 16-bit floats: values
// beyond the largest finite half would decode as infinity.
constexpr float kHalfMax = 65504.f;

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

// A splat's SH values are handled in 16 lanes a colour channel: the channel's kept coefficients
// (15 at most), then zeros; the three channels one after the other. Fixed lane counts let the
// compiler keep the maths in vector registers; every lane gets the operations a single value would.
constexpr int kLanes = 16;
using Lanes = float[kLanes];
struct SHLanes {
    float mValue[3 * kLanes];

    float* Channel(int c) { return mValue + c * kLanes; }
};

// The kept coefficients of channel c of a file row, tamed, in lanes [0, mCoefficients) of
// `lanes` (16 floats); zeros after. The lanes are read as one block of 16 floats where the row
// allows it: copied piece by piece, they would be read back while the pieces are still being stored.
void LoadChannel(const PlainLayout& layout, const uint8_t* row, int c, float* lanes)
{
    const int count = layout.mCoefficients;
    const int first = c * layout.mFileCoefficients;
    float raw[kLanes];
    if (layout.mRestOffset >= 0)
        std::memcpy(raw, row + layout.mRestOffset + 4 * first, sizeof raw);
    else
        for (int m = 0; m < kLanes; ++m)
            raw[m] = m < count ? LoadFloat(row, layout.mData->mRestOffsets[size_t(first + m)]) : 0.f;
    for (int i = 0; i < kLanes; ++i)
        lanes[i] = i < count ? Tame(raw[i], kHalfMax) : 0.f;
}

// The 16 lanes at `lanes` normalised within the range, as Range::Normalise does one value.
void NormaliseLanes(const Range& range, float* lanes)
{
    const float extent = range.mMax - range.mMin;
    if (!(extent > 0.f)) {
        std::fill(lanes, lanes + kLanes, 0.f);
        return;
    }
    for (int i = 0; i < kLanes; ++i)
        lanes[i] = (lanes[i] - range.mMin) / extent;
}

// Unorm of 48 lanes, each with its own scale. Clamp01 is spelt as a maximum then a minimum (NaN
// still gives 0), and the conversion is a signed one (every value is below 2^31), so that each
// is one vector instruction; kept out of line, where the compiler vectorises the loop.
SPLAT_NOINLINE void UnormLanes(const float* values, const float* scales, uint32_t* out)
{
    for (int i = 0; i < 3 * kLanes; ++i) {
        float v = values[i] > 0.f ? values[i] : 0.f;
        v = v < 1.f ? v : 1.f;
        out[i] = static_cast<uint32_t>(static_cast<int32_t>(v * scales[i]));
    }
}

// Stores the first `count` words of an item built in lanes, zero after them, as the item's
// `bytes` (at most the lanes' size) at `out`.
template <class Word>
void StoreItem(Word (&words)[kLanes], int count, uint64_t bytes, uint8_t* out)
{
    std::fill(words + count, words + kLanes, Word(0));
    if (bytes == sizeof words) // the common case, one fixed-size copy
        std::memcpy(out, words, sizeof words);
    else
        std::memcpy(out, words, bytes);
}

// The SH item of a packed format: per coefficient one word of three unorm fields (red in the
// low bits), from normalised lanes.
template <class Word, int kRedBits, int kGreenBits, int kBlueBits>
void WritePackedSHItem(const PlainLayout& layout, const SHLanes& sh, uint8_t* out)
{
    static constexpr auto kScales = [] {
        std::array<float, 3 * kLanes> scales{};
        for (int i = 0; i < kLanes; ++i) {
            scales[size_t(i)] = float(1 << kRedBits) - 0.5f;
            scales[size_t(kLanes + i)] = float(1 << kGreenBits) - 0.5f;
            scales[size_t(2 * kLanes + i)] = float(1 << kBlueBits) - 0.5f;
        }
        return scales;
    }();
    uint32_t fields[3 * kLanes];
    UnormLanes(sh.mValue, kScales.data(), fields);
    Word words[kLanes];
    for (int i = 0; i < kLanes; ++i)
        words[i] = static_cast<Word>(fields[i] | (fields[kLanes + i] << kRedBits) |
                                     (fields[2 * kLanes + i] << (kRedBits + kGreenBits)));
    StoreItem(words, layout.mCoefficients, layout.mSHItemBytes, out);
}

// The SH item of a float format (SHFloat32 unnormalised, SHHalf normalised): per coefficient
// (r, g, b), with the item's zero padding.
void WriteFloatSHItem(const PlainLayout& layout, const SHLanes& sh, uint8_t* out)
{
    constexpr size_t kMaxItemBytes = 192; // 15 coefficients of three floats, padded
    uint8_t item[kMaxItemBytes] = {};
    uint8_t* cursor = item;
    for (int m = 0; m < layout.mCoefficients; ++m) {
        if (layout.mSHFormat == SHFormat::SHFloat32) {
            const float v[3] = {sh.mValue[m], sh.mValue[kLanes + m], sh.mValue[2 * kLanes + m]};
            std::memcpy(cursor, v, 12);
            cursor += 12;
        } else {
            Store(cursor, uint32_t(HalfFloat(sh.mValue[m])) | (uint32_t(HalfFloat(sh.mValue[kLanes + m])) << 16));
            Store(cursor + 4, HalfFloat(sh.mValue[2 * kLanes + m]));
            cursor += 6;
        }
    }
    std::memcpy(out, item, layout.mSHItemBytes);
}

// Of the first `count` lanes (at least one), the first zero in order: +0 or -0.
float FirstZero(const Lanes& lanes, int count)
{
    int i = 0;
    while (i + 1 < count && lanes[i] != 0.f)
        ++i;
    return lanes[i];
}

// The range of the first `count` lanes (1 to 15), as Range::Widen would settle it value by value:
// four running minima and maxima in vector lanes, then the first zero's sign where the result is
// a zero (the only equal values whose bits differ).
Range LanesRange(Lanes& lanes, int count)
{
    for (int i = count; i < kLanes; ++i)
        lanes[i] = lanes[0]; // repeats change no extreme
    float low[4], high[4];
    for (int j = 0; j < 4; ++j)
        low[j] = high[j] = lanes[j];
    for (int i = 4; i < kLanes; i += 4)
        for (int j = 0; j < 4; ++j) {
            low[j] = lanes[i + j] < low[j] ? lanes[i + j] : low[j];
            high[j] = lanes[i + j] > high[j] ? lanes[i + j] : high[j];
        }
    Range range;
    range.mMin = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    range.mMax = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    if (range.mMin == 0.f)
        range.mMin = FirstZero(lanes, count);
    if (range.mMax == 0.f)
        range.mMax = FirstZero(lanes, count);
    return range;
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

    // The linear scale e^s, as its eighth root. A log scale of -inf, or one so small that e^s is 0,
    // gives a flat splat, which the draw still shows. Where e^s is not a finite float (s NaN, +inf
    // or above about 88.7) the splat's extent would be infinite or NaN and smear the frame: the
    // splat is hidden, and that axis stores 0.
    const glm::vec3 linear = GaussianUtils::LinearScale(
        {LoadFloat(row, data.mScaleOffsets[0]), LoadFloat(row, data.mScaleOffsets[1]), LoadFloat(row, data.mScaleOffsets[2])});
    for (int a = 0; a < 3; ++a) {
        const bool finite = std::isfinite(linear[a]);
        hidden |= !finite;
        summary.mScale[a] = finite ? std::pow(linear[a], 0.125f) : 0.f;
    }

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
        if (layout.mCoefficients == 0) {
            summary.mSHMin[c] = Range().mMin;
            summary.mSHMax[c] = Range().mMax;
            continue;
        }
        Lanes sh;
        LoadChannel(layout, row, c, sh);
        const Range range = LanesRange(sh, layout.mCoefficients);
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
    SHLanes sh;
    for (int c = 0; c < 3; ++c) {
        LoadChannel(layout, row, c, sh.Channel(c));
        if (layout.mSHFormat != SHFormat::SHFloat32)
            NormaliseLanes(ranges[c], sh.Channel(c));
    }
    uint8_t* out = asset.mSHData.data() + index * layout.mSHItemBytes;
    switch (layout.mSHFormat) {
    case SHFormat::SHUnorm11_10_11: WritePackedSHItem<uint32_t, 11, 10, 11>(layout, sh, out); break;
    case SHFormat::SHUnorm5_6_5: WritePackedSHItem<uint16_t, 5, 6, 5>(layout, sh, out); break;
    default: WriteFloatSHItem(layout, sh, out); break; // palettes are refused before any splat is read
    }
}

void PrefetchSH(const PlainLayout& layout, uint64_t index, Asset& asset)
{
    Prefetch<1>(asset.mSHData.data() + index * layout.mSHItemBytes, layout.mSHItemBytes);
}

} // namespace splat

// Here, beside the chunk encoder that calls it for every splat, so that it can be inlined there.
void EmitEncodedVector(glm::vec3 v, uint8_t* out, GaussianSplatAsset::VectorFormat format)
{
    const glm::vec3 c(splat::Clamp01(v.x), splat::Clamp01(v.y), splat::Clamp01(v.z));
    switch (format) {
    case GaussianSplatAsset::VectorFormat::Float32x3: std::memcpy(out, &c, 12); break;
    case GaussianSplatAsset::VectorFormat::Unorm16x3:
        splat::Store(out, splat::Unorm(c.x, 65535.5f) | (splat::Unorm(c.y, 65535.5f) << 16));
        splat::Store(out + 4, static_cast<uint16_t>(splat::Unorm(c.z, 65535.5f)));
        break;
    case GaussianSplatAsset::VectorFormat::Unorm11_10_11:
        splat::Store(out, splat::Unorm(c.x, 2047.5f) | (splat::Unorm(c.y, 1023.5f) << 11) | (splat::Unorm(c.z, 2047.5f) << 21));
        break;
    case GaussianSplatAsset::VectorFormat::Unorm6_5_5:
        splat::Store(out, static_cast<uint16_t>(splat::Unorm(c.x, 63.5f) | (splat::Unorm(c.y, 31.5f) << 6) | (splat::Unorm(c.z, 31.5f) << 11)));
        break;
    case GaussianSplatAsset::VectorFormat::PackedVertex: break;
    }
}
