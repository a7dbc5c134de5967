/*
 * Pins down the byte sizes and bit-level encodings of Gaussian splat assets with hand-computed
 * expectations. The size tests go from single-element sizes through whole streams to the totals
 * GetSizeInfo adds up, and match the exact text of failures caused by invalid formats. The
 * remaining tests check the numeric helpers: half floats, packed vectors, rotations, Morton codes
 * and scalar mappings. The tests share no state, so each can run alone.
 */
#include "Brimlow/GaussianSplatAsset.h"
#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/GaussianUtils.h"
#include "Brimlow/HalfFloat.h"

#include "PlyFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using Asset = GaussianSplatAsset;
using VF = GaussianSplatAsset::VectorFormat;
using SF = GaussianSplatAsset::SHFormat;
using CF = GaussianSplatAsset::ColorFormat;
using KF = GaussianSplatAsset::ChunkFormat;

// Turns loop indices into enum values, and also produces values outside the enum for the failure
// cases. The expectation tables therefore depend on the numeric order of the enumerators.
template <class E>
E Format(int value) { return static_cast<E>(value); }


} // namespace

TEST(GaussianSplatAsset, VectorAndColorSizes)
{
    // Indexed by the numeric VectorFormat, so reordering the enum breaks this table. The "other"
    // stream adds 4 bytes per splat to the vector size, e.g. 6 + 4 = 10 for format 1.
    const uint64_t vectorSizes[] = {12, 6, 4, 2, 16};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(Asset::GetVectorSize(Format<VF>(f)), vectorSizes[f]);
        EXPECT_EQ(Asset::GetOtherSizeNoSHIndex(Format<VF>(f)), vectorSizes[f] + 4);
        EXPECT_EQ(Asset::CalcPosDataSize(10, Format<VF>(f)), 10 * vectorSizes[f]);
        EXPECT_EQ(Asset::CalcOtherDataSize(10, Format<VF>(f)), 10 * (vectorSizes[f] + 4));
    }
    EXPECT_EQ(fixtures::FailureOf([] { Asset::GetVectorSize(Format<VF>(5)); }), "Failed to get size of the VectorFormat 5");
    const uint64_t texelBytes[] = {16, 8, 4, 1};
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(Asset::CalcColorDataSize(Asset::TextureSize{2048, 16}, Format<CF>(f)), 2048 * 16 * texelBytes[f]);
    // A single splat still pays for a whole minimum texture: 2048 * 16 texels * 4 bytes = 131072.
    EXPECT_EQ(Asset::CalcColorDataSize(uint64_t(1), CF::RGBAUnorm8), 131072u);
    EXPECT_EQ(fixtures::FailureOf([] { Asset::CalcColorDataSize(uint64_t(1), Format<CF>(4)); }),
              "Failed to get the color data size of format 4");
}

TEST(GaussianSplatAsset, TextureSizes)
{
    // Width stays 2048 and height rounds up to a multiple of 16, with 16 as the minimum even for
    // no splats. 32768 splats fill 2048 x 16 exactly, so one more needs height 32; 1000000 needs
    // 489 rows, which becomes 496.
    const std::pair<uint64_t, int32_t> cases[] = {{0, 16}, {1, 16}, {32768, 16}, {32769, 32}, {1000000, 496}};
    for (const auto& [count, height] : cases)
        EXPECT_EQ(Asset::CalcTextureSize(count), (Asset::TextureSize{2048, height})) << count;
}

TEST(GaussianSplatAsset, ChunkAndSHSizes)
{
    // A chunk covers 256 splats and a partial chunk counts as a full one, so splat 257 adds
    // another 64 bytes.
    EXPECT_EQ(Asset::CalcChunkDataSize(256, KF::MinMaxRanges), 64u);
    EXPECT_EQ(Asset::CalcChunkDataSize(257, KF::MinMaxRanges), 128u);
    EXPECT_EQ(Asset::CalcChunkDataSize(0, KF::CompressedInput), 0u);
    // 700 splats need three chunks, at 48 bytes each in this format.
    EXPECT_EQ(Asset::CalcChunkDataSize(700, KF::CompressedInput), 144u);
    EXPECT_EQ(fixtures::FailureOf([] { Asset::CalcChunkDataSize(1, Format<KF>(2)); }), "Failed to get the chunk data size of format 2");

    // Per splat and padding, by format (rows) and degree 1 to 3 (columns).
    const uint64_t item[4][3] = {{48, 96, 192}, {32, 48, 96}, {12, 32, 60}, {8, 16, 32}};
    for (int f = 0; f < 4; ++f)
        for (int d = 1; d <= 3; ++d)
            EXPECT_EQ(Asset::CalcSHDataSize(1000, Format<SF>(f), d), 1000 * item[f][d - 1] + (d < 3 ? item[f][2] : 0))
                << f << " " << d;
    // 1000 * 16 bytes plus 32 of padding, which is the degree 3 item size of the same format.
    // Degree 3 itself gets no padding, as the next check shows.
    EXPECT_EQ(Asset::CalcSHDataSize(1000, SF::SHUnorm5_6_5, 2), 16032u);
    EXPECT_EQ(Asset::CalcSHDataSize(1000, SF::SHFloat32, 3), 192000u);
    // Degree 0 gives 32 bytes without rejecting the invalid format; the same format at degree 1
    // throws.
    EXPECT_EQ(Asset::CalcSHDataSize(5, Format<SF>(9), 0), 32u);
    // Palette formats have a fixed entry count that halves with each format, even when the asset
    // holds just 5 splats.
    const uint64_t paletteCounts[] = {65536, 32768, 16384, 8192, 4096};
    for (int f = 4; f <= 8; ++f)
        EXPECT_EQ(Asset::GetSHCount(Format<SF>(f), 5), paletteCounts[f - 4]);
    // The message tells which lookup failed: format 9 has no count, while format 4 has one but no
    // item size at degree 1. An unsupported degree is also reported through the format number.
    EXPECT_EQ(fixtures::FailureOf([] { Asset::CalcSHDataSize(5, Format<SF>(9), 1); }), "Failed to get the count of SH format 9");
    EXPECT_EQ(fixtures::FailureOf([] { Asset::CalcSHDataSize(5, Format<SF>(4), 1); }), "Failed to get the SH data size of format 4");
    EXPECT_EQ(fixtures::FailureOf([] { Asset::CalcSHDataSize(5, Format<SF>(1), 4); }), "Failed to get the SH data size of format 1");
}

TEST(GaussianSplatAsset, SizeInfoOfPlainAndCompressedAssets)
{
    // Position, scale, color and chunk formats keep their defaults, so the expected sizes below
    // also pin those defaults: 4 bytes per position and 4 + 4 per "other" entry.
    Asset::Asset plain;
    plain.mCount = 1000;
    plain.mSHDegree = 3;
    plain.mSHFormat = SF::SHUnorm5_6_5;
    const Asset::SizeInfo p = Asset::GetSizeInfo(plain);
    EXPECT_EQ(p.mPosSize, 4000u);
    EXPECT_EQ(p.mOtherSize, 8000u);
    EXPECT_EQ(p.mColorSize, 131072u);
    EXPECT_EQ(p.mSHSize, 32000u);
    EXPECT_EQ(p.mChunkSize, 4u * 64u);
    EXPECT_EQ(p.mTotalSize, 4000u + 8000u + 131072u + 32000u + 256u);

    // A compressed asset counts only its packed rows and chunk rows, whatever placeholder
    // streams it holds.
    Asset::Asset compressed;
    compressed.mCount = 700;
    compressed.mPosFormat = VF::PackedVertex;
    compressed.mChunkFormat = KF::CompressedInput;
    compressed.mOtherData.assign(8, 0);
    compressed.mSHData.assign(8, 0);
    compressed.mColorData.assign(131072, 0);
    const Asset::SizeInfo c = Asset::GetSizeInfo(compressed);
    // 700 packed rows of 16 bytes; with the 144 chunk bytes this makes the total of 11344.
    EXPECT_EQ(c.mPosSize, 11200u);
    EXPECT_EQ(c.mOtherSize, 0u);
    EXPECT_EQ(c.mColorSize, 0u);
    EXPECT_EQ(c.mSHSize, 0u);
    EXPECT_EQ(c.mChunkSize, 144u);
    EXPECT_EQ(c.mTotalSize, 11344u);

    // Both formats are invalid, yet the vector format is the one reported, so its size must be
    // looked up before the color size.
    Asset::Asset broken = plain;
    broken.mScaleFormat = Format<VF>(7);
    broken.mColorFormat = Format<CF>(7);
    EXPECT_EQ(fixtures::FailureOf([&] { Asset::GetSizeInfo(broken); }), "Failed to get size of the VectorFormat 7");
}

TEST(HalfFloat, TruncatesTowardZero)
{
    // 65520 would become infinity under round-to-nearest but truncates to 65504 (0x7BFF). Likewise
    // 0.7 has a mantissa of 409.6 steps and keeps 409, giving 0x3999. Values below 2^-14 become
    // subnormals counted in steps of 2^-24, so 2^-15 is 512 steps, 0x0200.
    const std::pair<float, uint16_t> cases[] = {
        {1.f, 0x3C00},          {-2.f, 0xC000},        {65504.f, 0x7BFF}, {65536.f, 0x7C00},
        {std::ldexp(1.f, -24), 0x0001}, {1e-8f, 0x0000}, {0.7f, 0x3999},  {65520.f, 0x7BFF},
        {0.f, 0x0000},          {-0.f, 0x8000},        {INFINITY, 0x7C00}, {-INFINITY, 0xFC00},
        {NAN, 0x7C01},          {std::ldexp(1.f, -15), 0x0200}, {std::ldexp(1.5f, -15), 0x0300},
    };
    for (const auto& [value, half] : cases)
        EXPECT_EQ(HalfFloat(value), half) << value;
}

// Ranges are rounded outward to values a half holds exactly, so that storing them loses nothing.
TEST(HalfFloat, RoundsOutwardToExactHalves)
{
    const float tiny = std::ldexp(1.f, -24); // the smallest half
    // Beyond the finite half range both directions clamp to 65504 in magnitude, so there the
    // result no longer encloses the value. Between 512 and 1024 halves are 0.5 apart, hence 1000
    // and 1000.5 for 1000.25.
    const struct { float value, down, up; } cases[] = {
        {1.f, 1.f, 1.f},
        {0.7f, 0.69970703125f, 0.7001953125f}, // 1433 and 1434 steps of 2^-11
        {-0.7f, -0.7001953125f, -0.69970703125f},
        {1e-9f, 0.f, tiny},
        {-1e-9f, -tiny, -0.f},
        {65504.f, 65504.f, 65504.f},
        {70000.f, 65504.f, 65504.f},
        {-1e30f, -65504.f, -65504.f},
        {1000.25f, 1000.f, 1000.5f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HalfRoundDown(c.value), c.down) << c.value;
        EXPECT_EQ(HalfRoundUp(c.value), c.up) << c.value;
        for (const float rounded : {HalfRoundDown(c.value), HalfRoundUp(c.value)})
            EXPECT_EQ(HalfToFloat(HalfFloat(rounded)), rounded) << c.value;
    }
}

TEST(EmitEncodedVector, EncodesEachFormat)
{
    // The 0xAB fill makes bytes the encoder leaves untouched recognizable.
    const auto emit = [](glm::vec3 v, VF format) {
        std::vector<uint8_t> out(16, 0xAB);
        EmitEncodedVector(v, out.data(), format);
        return out;
    };
    // Starting from zero keeps the unread upper bytes clear; a two-byte read lands in the low half
    // on little-endian machines.
    const auto word = [](const std::vector<uint8_t>& bytes, size_t size) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data(), size);
        return value;
    };
    EXPECT_EQ(std::vector<uint8_t>(emit({1, 1, 1}, VF::Unorm16x3)).at(5), 0xFF);
    EXPECT_EQ(word(emit({1, 1, 1}, VF::Unorm16x3), 4), 0xFFFFFFFFu);
    EXPECT_EQ(emit({1, 1, 1}, VF::Unorm16x3).at(6), 0xAB); // six bytes only
    EXPECT_EQ(word(emit({1, 1, 1}, VF::Unorm11_10_11), 4), 0xFFFFFFFFu);
    EXPECT_EQ(word(emit({1, 1, 1}, VF::Unorm6_5_5), 2), 0xFFFFu);
    // Components are clamped to 0..1, then scaled and truncated: 0.5 * 1023 = 511.5 becomes 511.
    // The first component sits in the lowest 11 bits, the second in the next 10, the third in the
    // top 11.
    const uint32_t packed = word(emit({-3.f, 0.5f, 2.f}, VF::Unorm11_10_11), 4);
    EXPECT_EQ(packed & 2047u, 0u);
    EXPECT_EQ((packed >> 11) & 1023u, 511u);
    EXPECT_EQ(packed >> 21, 2047u);
    EXPECT_EQ(word(emit({NAN, 0.f, 0.f}, VF::Unorm11_10_11), 4), 0u);
    // Even the unquantized float format clamps to 0..1.
    const auto floats = emit({0.25f, 2.f, -1.f}, VF::Float32x3);
    float f[3];
    std::memcpy(f, floats.data(), 12);
    EXPECT_EQ(f[0], 0.25f);
    EXPECT_EQ(f[1], 1.f);
    EXPECT_EQ(f[2], 0.f);
    // PackedVertex is not encoded here; the output buffer stays as it was.
    EXPECT_EQ(emit({1, 1, 1}, VF::PackedVertex), std::vector<uint8_t>(16, 0xAB));
}

TEST(GaussianUtils, RotationPacking)
{
    struct Case { glm::vec4 q; glm::vec4 packed; };
    // Kept components lie within ±1/sqrt(2), so multiplying by sqrt(2) and then by 0.5 and adding
    // 0.5 maps them to 0..1; 0.5 becomes about 0.854.
    const float h = 0.5f * std::sqrt(2.f) * 0.5f + 0.5f; // a kept component of 0.5
    // The last packed value is the dropped component's index divided by 3: 1 for index 3, 0 for
    // index 0. In the final case dropping -0.5 flips the rest to -0.5, -0.5, 0.5, which pack as 1
    // - h, 1 - h, h.
    const Case cases[] = {
        {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1.f}},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {h, h, h, 0.f}},  // a tie keeps the lower index
        {{0, 0, 0, -1}, {0.5f, 0.5f, 0.5f, 1.f}},    // dropped negative: the others flip sign
        {{-0.5f, 0.5f, 0.5f, -0.5f}, {1.f - h, 1.f - h, h, 0.f}},
    };
    for (const Case& c : cases) {
        const glm::vec4 packed = GaussianUtils::PackSmallest3Rotation(c.q);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(packed[i], c.packed[i], 1e-6f) << i;
    }
    // The input is scaled to unit length and its first component moves to the end.
    const glm::vec4 unit = GaussianUtils::NormalizeSwizzleRotation({2, 0, 0, 0});
    EXPECT_EQ(unit, glm::vec4(0, 0, 0, 1));
}

TEST(GaussianUtils, MortonCodes)
{
    EXPECT_EQ(GaussianUtils::MortonEncode3({1, 0, 0}), 1u);
    EXPECT_EQ(GaussianUtils::MortonEncode3({0, 1, 0}), 2u);
    EXPECT_EQ(GaussianUtils::MortonEncode3({0, 0, 1}), 4u);
    // Three full 21-bit coordinates fill exactly the low 63 bits.
    EXPECT_EQ(GaussianUtils::MortonEncode3({2097151, 2097151, 2097151}), (uint64_t(1) << 63) - 1);
    EXPECT_EQ(GaussianUtils::MortonPart1By2(1u << 21), 0u); // bits above 20 drop
    // Against a bit-by-bit spread.
    for (uint32_t v : {5u, 1000u, 123457u, 2097150u}) {
        // Bit n of the input must land at bit 3n, leaving two free bits for the other axes.
        uint64_t expected = 0;
        for (int bit = 0; bit < 21; ++bit)
            expected |= uint64_t((v >> bit) & 1u) << (3 * bit);
        EXPECT_EQ(GaussianUtils::MortonPart1By2(v), expected) << v;
    }
    EXPECT_EQ(GaussianUtils::DecodeMorton2D_16x16(255), glm::uvec2(15, 15));
    EXPECT_EQ(GaussianUtils::DecodeMorton2D_16x16(2), glm::uvec2(0, 1));
    // Just the low 8 bits count, so index 256 wraps back to the origin.
    EXPECT_EQ(GaussianUtils::DecodeMorton2D_16x16(256), glm::uvec2(0, 0));
    // Even bits form x and odd bits form y: 99 decodes to (9, 5).
    EXPECT_EQ(GaussianUtils::DecodeMorton2D_16x16(0b01100011), glm::uvec2(0b1001, 0b0101));
}

TEST(GaussianUtils, ScalarFunctions)
{
    // The distance from 0.5 is squared with its sign kept: 0.75 is halfway to 1, and 0.5 squared
    // is 0.25, giving 0.5 + 0.25 / 2 = 0.625. The inverse must lead back to x.
    const std::pair<float, float> square[] = {{0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f}, {0.75f, 0.625f}, {0.25f, 0.375f}};
    for (const auto& [x, y] : square) {
        EXPECT_FLOAT_EQ(GaussianUtils::SquareCentered01(x), y) << x;
        EXPECT_NEAR(GaussianUtils::InvSquareCentered01(y), x, 1e-6f) << y;
    }
    EXPECT_FLOAT_EQ(GaussianUtils::Sigmoid(0.f), 0.5f);
    EXPECT_NEAR(GaussianUtils::SH0ToColor(glm::vec3(1.f)).x, 0.5f + 0.28209480f, 1e-7f);
    EXPECT_NEAR(GaussianUtils::LinearScale(glm::vec3(0.f, 1.f, -1.f)).y, std::exp(1.f), 1e-6f);
}
