#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/ModelFile.h"

#include "AssetDecoder.h"
#include "LoadFailures.h"
#include "PlyFixtures.h"
#include "SameAsset.h"
#include "Source/ExceptionText.h"
#include "TestExecutors.h"
#include "support/AddressSpaceLimit.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <glm/common.hpp>
#include <glm/exponential.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <numeric>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Settings = GaussianSplatAssetCreator::Settings;
using Asset = GaussianSplatAsset::Asset;
using VF = GaussianSplatAsset::VectorFormat;
using SF = GaussianSplatAsset::SHFormat;
using CF = GaussianSplatAsset::ColorFormat;

Settings Quality(int level, int maxDegree = 3)
{
    Settings settings;
    settings.mQuality = level;
    settings.mMaxSHDegree = maxDegree;
    settings.ApplyQualityLevel();
    return settings;
}

std::unique_ptr<Asset> Create(const std::string& file, const Settings& settings, bool readData = true)
{
    return GaussianSplatAssetCreator::CreateAsset(PLYFileReader::ReadBytes(fixtures::Bytes(file), settings.mMaxSHDegree,
                                                                           readData),
                                                  settings, readData);
}


// The file order of the splats in 3D Morton order, computed bit by bit (ties keep file order).
std::vector<size_t> ExpectedOrder(const std::vector<fixtures::Splat>& splats)
{
    glm::vec3 low(INFINITY), high(-INFINITY);
    for (const auto& s : splats) {
        low = glm::min(low, s.mPosition);
        high = glm::max(high, s.mPosition);
    }
    std::vector<uint64_t> codes;
    for (const auto& s : splats) {
        uint64_t code = 0;
        for (int a = 0; a < 3; ++a) {
            const float extent = high[a] - low[a];
            const uint32_t q = extent > 0 ? uint32_t(((s.mPosition[a] - low[a]) * (1.f / extent)) * 2097151.f) : 0;
            for (int bit = 0; bit < 21; ++bit)
                code |= uint64_t((q >> bit) & 1u) << (3 * bit + a);
        }
        codes.push_back(code);
    }
    std::vector<size_t> order(splats.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return codes[a] < codes[b]; });
    return order;
}

float Sigmoid(float x) { return 1.f / (1.f + std::exp(-x)); }
float SquareCentered(float x) { return 2.f * (x - 0.5f) * std::fabs(x - 0.5f) + 0.5f; }

void ExpectWithin(glm::vec3 actual, glm::vec3 expected, glm::vec3 bound, const std::string& what)
{
    for (int a = 0; a < 3; ++a)
        EXPECT_LE(std::fabs(actual[a] - expected[a]), bound[a]) << what << " axis " << a << ": " << actual[a] << " vs "
                                                                 << expected[a];
}

} // namespace

TEST(GaussianSplatAssetCreator, QualityLevels)
{
    const struct { int level; VF pos; VF scale; SF sh; CF color; } cases[] = {
        {0, VF::Float32x3, VF::Float32x3, SF::SHFloat32, CF::RGBAFloat32},
        {1, VF::Unorm16x3, VF::Unorm16x3, SF::SHUnorm11_10_11, CF::RGBAHalf},
        {2, VF::Unorm11_10_11, VF::Unorm11_10_11, SF::SHUnorm5_6_5, CF::RGBAUnorm8},
        {3, VF::Unorm11_10_11, VF::Unorm6_5_5, SF::SHPalette16384, CF::RGBAUnorm8},
        {4, VF::Unorm11_10_11, VF::Unorm6_5_5, SF::SHPalette4096, CF::BlockCompressed},
    };
    for (const auto& c : cases) {
        const Settings s = Quality(c.level, 2);
        EXPECT_EQ(s.mPosFormat, c.pos);
        EXPECT_EQ(s.mScaleFormat, c.scale);
        EXPECT_EQ(s.mSHFormat, c.sh);
        EXPECT_EQ(s.mColorFormat, c.color);
        EXPECT_EQ(s.mMaxSHDegree, 2);
    }
    Settings custom = Quality(0);
    custom.mQuality = 5;
    custom.ApplyQualityLevel();
    EXPECT_EQ(custom.mPosFormat, VF::Float32x3);
    for (int level : {6, -1}) {
        Settings s;
        s.mQuality = level;
        EXPECT_EQ(fixtures::FailureOf([&] { s.ApplyQualityLevel(); }), "Failed to apply quality of " + std::to_string(level));
    }
}

// Every splat decodes to its file values within the bound its formats allow, at every level
// that converts plain files and every SH degree; splats come in Morton order.
TEST(GaussianSplatAssetCreator, QuantisationStaysWithinEachFormatsBound)
{
    for (int degree = 0; degree <= 3; ++degree) {
        const auto splats = fixtures::RandomSplats(600, degree, 10 + uint32_t(degree));
        const std::string file = fixtures::PlainFile(splats, degree);
        const std::vector<size_t> order = ExpectedOrder(splats);
        for (int level = 0; level <= 2; ++level) {
            const auto asset = Create(file, Quality(level));
            ASSERT_EQ(asset->mCount, 600u);
            ASSERT_EQ(asset->mSHDegree, degree);
            ASSERT_EQ(asset->mChunkData.size(), 3u * 64u);
            for (uint64_t i = 0; i < asset->mCount; ++i) {
                const std::string where = "level " + std::to_string(level) + " degree " + std::to_string(degree) +
                                          " splat " + std::to_string(i);
                const fixtures::Splat& in = splats[order[i]];
                const decoder::Splat out = decoder::Decode(*asset, i);
                const decoder::Bounds bound = decoder::ErrorBounds(*asset, i);
                ExpectWithin(out.mPosition, in.mPosition, bound.mPosition, where + " position");
                ExpectWithin(out.mScaleRoot8, glm::exp(in.mLogScale / 8.f), bound.mScaleRoot8 + 1e-6f, where + " scale");
                const glm::vec3 color = in.mDc * 0.28209480f + 0.5f;
                ExpectWithin(glm::vec3(out.mColor), color, glm::vec3(bound.mColor), where + " colour");
                EXPECT_LE(std::fabs(out.mColor.a - SquareCentered(Sigmoid(in.mOpacity))), bound.mColor.a) << where;
                const glm::vec4 q = glm::normalize(glm::vec4(in.mRotation.y, in.mRotation.z, in.mRotation.w, in.mRotation.x));
                EXPECT_GT(std::fabs(glm::dot(q, out.mRotation)), 1.f - 2e-5f) << where;
                const int perChannel = (degree + 1) * (degree + 1) - 1;
                for (int m = 0; m < perChannel; ++m) {
                    const glm::vec3 sh(in.mRest[size_t(m)], in.mRest[size_t(perChannel + m)],
                                       in.mRest[size_t(2 * perChannel + m)]);
                    ExpectWithin(out.mSH[size_t(m)], sh, bound.mSH, where + " SH " + std::to_string(m));
                }
            }
        }
    }
}

TEST(GaussianSplatAssetCreator, OneSplatMakesOneChunkOfFloorRanges)
{
    fixtures::Splat splat;
    splat.mPosition = {1.f, 2.f, 3.f};
    splat.mRotation = {0.f, 0.f, 0.f, 1.f}; // rot_3 = z: 180 degrees about z
    const auto asset = Create(fixtures::PlainFile({splat}, 0), Quality(2));
    EXPECT_EQ(asset->mBoundsMin, splat.mPosition);
    EXPECT_EQ(asset->mBoundsMax, splat.mPosition);
    const decoder::ChunkRanges r = decoder::ReadChunk(*asset, 0);
    EXPECT_EQ(r.mPosMin, splat.mPosition);
    EXPECT_EQ(r.mPosMax, splat.mPosition + 0.00001f);
    EXPECT_EQ(asset->mPosData, (splat::ByteVector{0, 0, 0, 0, 0, 0, 0, 0}));
    uint32_t rotation;
    std::memcpy(&rotation, asset->mOtherData.data(), 4);
    EXPECT_EQ(rotation, 511u | 511u << 10 | 511u << 20 | 2u << 30);
    EXPECT_EQ(asset->mColorData, splat::ByteVector(131072, 0));
    EXPECT_EQ(asset->mSHData, splat::ByteVector(32, 0));
    for (int i = 0; i < 3; ++i) {
        uint32_t sh;
        std::memcpy(&sh, asset->mChunkData.data() + 52 + 4 * i, 4);
        EXPECT_EQ(sh, 0x7C007C00u);
    }
}

TEST(GaussianSplatAssetCreator, ChunksAndTextureTilesFollowTheSplatCount)
{
    const struct { size_t count; size_t chunks; int32_t height; } cases[] = {{256, 1, 16}, {257, 2, 16}, {32769, 129, 32}};
    for (const auto& c : cases) {
        const auto splats = fixtures::RandomSplats(c.count, 1, 7);
        const auto asset = Create(fixtures::PlainFile(splats, 1), Quality(2));
        EXPECT_EQ(asset->mChunkData.size(), c.chunks * 64);
        EXPECT_EQ(asset->mColorTextureSize.mHeight, c.height);
        EXPECT_EQ(asset->mPosData.size(), (c.count * 4 + 7) / 8 * 8);
        EXPECT_EQ(asset->mOtherData.size(), (c.count * 8 + 7) / 8 * 8);
        EXPECT_EQ(asset->mSHData.size(), c.count * 8 + 32);
        // Texels of no splat are zero: in a 2048 x 32 texture only splat 32768 lies in rows 16 to 31.
        if (c.count == 32769) {
            const uint32_t* texels = reinterpret_cast<const uint32_t*>(asset->mColorData.data());
            size_t nonZero = 0;
            for (size_t t = 16 * 2048; t < 32 * 2048; ++t)
                nonZero += texels[t] != 0 && t != 16 * 2048;
            EXPECT_EQ(nonZero, 0u);
        }
    }
}

TEST(GaussianSplatAssetCreator, MortonOrderAndTiesInFileOrder)
{
    // A 2 x 2 x 2 grid in reverse Morton order, and a duplicate of the first corner last.
    std::vector<fixtures::Splat> splats;
    for (int code = 7; code >= 0; --code) {
        fixtures::Splat s;
        s.mPosition = {float(code & 1), float((code >> 1) & 1), float((code >> 2) & 1)};
        s.mDc = glm::vec3(float(code));
        splats.push_back(s);
    }
    fixtures::Splat twin = splats[7];
    twin.mDc = glm::vec3(-1.f);
    splats.push_back(twin);
    const auto asset = Create(fixtures::PlainFile(splats, 0), Quality(0));
    const float expected[] = {0, -1, 1, 2, 3, 4, 5, 6, 7}; // colours, read back in asset order
    for (uint64_t i = 0; i < 9; ++i)
        EXPECT_NEAR(decoder::Decode(*asset, i).mColor.r, expected[i] * 0.28209480f + 0.5f, 3e-3f) << i;
}

TEST(GaussianSplatAssetCreator, FlatModelsAreOrderedByTheirOtherAxes)
{
    // In the plane z = 5 the z extent is zero: the codes come from x and y alone.
    std::vector<fixtures::Splat> splats(4);
    const glm::vec2 corners[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        splats[size_t(i)].mPosition = {corners[i].x, corners[i].y, 5.f};
        splats[size_t(i)].mDc = glm::vec3(float(i));
    }
    const auto asset = Create(fixtures::PlainFile(splats, 0), Quality(0));
    const float expected[] = {3, 2, 1, 0}; // (0,0), (1,0), (0,1), (1,1)
    for (uint64_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(decoder::Decode(*asset, i).mColor.r, expected[i] * 0.28209480f + 0.5f, 3e-3f) << i;
        EXPECT_EQ(decoder::Decode(*asset, i).mPosition.z, 5.f);
    }
}

TEST(GaussianSplatAssetCreator, LowersTheDegreeByTakingEachChannelsFirstCoefficients)
{
    fixtures::Splat splat;
    splat.mRest.resize(45);
    std::iota(splat.mRest.begin(), splat.mRest.end(), 0.f);
    const auto asset = Create(fixtures::PlainFile({splat, splat}, 3), Quality(0, 1));
    EXPECT_EQ(asset->mSHDegree, 1);
    const decoder::Splat out = decoder::Decode(*asset, 0);
    ASSERT_EQ(out.mSH.size(), 3u);
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(out.mSH[size_t(m)], glm::vec3(float(m), float(15 + m), float(30 + m)));
    EXPECT_EQ(asset->mSHData.size(), 2u * 48u + 192u);
}

TEST(GaussianSplatAssetCreator, RefusesFormatsAPlainFileCannotTake)
{
    const std::string file = fixtures::PlainFile(fixtures::RandomSplats(10, 0, 1), 0);
    const auto with = [](int level, auto change) {
        Settings s = Quality(level);
        change(s);
        return s;
    };
    const struct { Settings settings; std::string message; } cases[] = {
        {Quality(3), "Clustering is not supported yet."},
        {Quality(4), "Clustering is not supported yet."},
        {with(2, [](Settings& s) { s.mPosFormat = VF(5); }), "Failed to get size of the VectorFormat 5"},
        {with(2, [](Settings& s) { s.mScaleFormat = VF(9); }), "Failed to get size of the VectorFormat 9"},
        {with(2, [](Settings& s) { s.mPosFormat = VF::PackedVertex; }), "The vector format 4 is only for compressed models."},
        {with(2, [](Settings& s) { s.mScaleFormat = VF::PackedVertex; }), "The vector format 4 is only for compressed models."},
        {with(2, [](Settings& s) { s.mColorFormat = CF(4); }), "Failed to get the color data size of format 4"},
        {with(2, [](Settings& s) { s.mColorFormat = CF::BlockCompressed; }), "BC7 compression is not supported yet."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixtures::FailureOf([&] { Create(file, c.settings); }), c.message);
    Settings negative = Quality(2);
    negative.mSHFormat = SF(-1);
    const std::string withSH = fixtures::PlainFile(fixtures::RandomSplats(10, 1, 1), 1);
    EXPECT_EQ(fixtures::FailureOf([&] { Create(withSH, negative); }), "Failed to get the count of SH format -1");
}

TEST(GaussianSplatAssetCreator, CompressedModelsKeepTheirRows)
{
    std::vector<float> chunks(3 * 12, 0.f);
    for (int c = 0; c < 3; ++c)
        for (int a = 0; a < 3; ++a) {
            chunks[size_t(c * 12 + a)] = float(-c - a);    // min
            chunks[size_t(c * 12 + 3 + a)] = float(c + a); // max
        }
    chunks[0] = NAN; // a broken chunk row does not poison the bounds, and its splats are hidden
    std::vector<uint32_t> words(700 * 4);
    std::iota(words.begin(), words.end(), 1u);
    const std::string file = fixtures::CompressedFile(chunks, words);
    // The rows as kept: the opacity byte (packed_color's lowest) 0 in chunk 0. Hidden are the splats
    // of opacity 0.
    std::vector<uint32_t> kept = words;
    uint64_t hidden = 0;
    for (size_t i = 0; i < 700; ++i) {
        uint32_t& color = kept[4 * i + 3];
        color &= i < 256 ? ~0xFFu : ~0u;
        hidden += (color & 0xFFu) == 0 ? 1 : 0;
    }
    for (const auto& [level, colorBytes] : {std::pair{2, 131072u}, {3, 131072u}, {4, 32768u}}) {
        const auto asset = Create(file, Quality(level));
        EXPECT_EQ(asset->mCount, 700u);
        EXPECT_EQ(asset->mSHDegree, 0);
        EXPECT_EQ(asset->mPosFormat, VF::PackedVertex);
        EXPECT_EQ(asset->mChunkFormat, GaussianSplatAsset::ChunkFormat::CompressedInput);
        ASSERT_EQ(asset->mPosData.size(), 11200u);
        EXPECT_EQ(std::memcmp(asset->mPosData.data(), kept.data(), 11200), 0);
        EXPECT_EQ(asset->mHiddenCount, hidden);
        ASSERT_EQ(asset->mChunkData.size(), 144u);
        EXPECT_EQ(asset->mOtherData, splat::ByteVector(8, 0));
        EXPECT_EQ(asset->mSHData, splat::ByteVector(8, 0));
        EXPECT_EQ(asset->mColorData, splat::ByteVector(colorBytes, 0));
        EXPECT_EQ(asset->mBoundsMin, glm::vec3(-2.f, -3.f, -4.f)); // chunks 1 and 2
        EXPECT_EQ(asset->mBoundsMax, glm::vec3(2.f, 3.f, 4.f));
    }
    Settings badColor = Quality(2);
    badColor.mColorFormat = CF(4);
    EXPECT_EQ(fixtures::FailureOf([&] { Create(file, badColor); }), "Failed to get the color data size of format 4");
}

TEST(GaussianSplatAssetCreator, HeaderOnlyAssets)
{
    const auto plain = Create(fixtures::PlainFile(fixtures::RandomSplats(300, 2, 4), 2), Quality(1), false);
    EXPECT_EQ(plain->mCount, 300u);
    EXPECT_EQ(plain->mSHDegree, 2);
    EXPECT_EQ(plain->mPosFormat, VF::Unorm16x3);
    EXPECT_TRUE(plain->mPosData.empty() && plain->mColorData.empty() && plain->mChunkData.empty());
    EXPECT_EQ(plain->mColorTextureSize, (GaussianSplatAsset::TextureSize{0, 0}));
}

// Values no arithmetic should meet: they must give finite, decodable streams.
TEST(GaussianSplatAssetCreator, BrokenValuesGiveFiniteAssets)
{
    auto splats = fixtures::RandomSplats(300, 1, 5);
    splats[3].mPosition = {NAN, 0.f, 0.f};
    splats[4].mPosition = {INFINITY, 1.f, 1.f};
    splats[5].mRotation = glm::vec4(0.f);
    splats[6].mRotation = {NAN, 1.f, 0.f, 0.f};
    splats[7].mLogScale = {1e30f, -1e30f, NAN};
    splats[8].mOpacity = NAN;
    splats[9].mDc = {NAN, INFINITY, -1e30f};
    splats[10].mRest[0] = INFINITY;
    // Finite, but far enough apart that their chunk's extent would overflow to infinity.
    splats[11].mPosition = {3e38f, 0.f, 0.f};
    splats[12].mPosition = {0.f, -3.4e38f, 0.f};
    splats[13].mLogScale.y = INFINITY; // an infinite extent would cover any frame
    const auto asset = Create(fixtures::PlainFile(splats, 1), Quality(1));
    EXPECT_TRUE(std::isfinite(asset->mBoundsMin.x) && std::isfinite(asset->mBoundsMax.x));
    EXPECT_LE(asset->mBoundsMax.x, 1.f);
    EXPECT_GE(asset->mBoundsMin.y, -1.f);
    size_t hidden = 0;
    for (uint64_t i = 0; i < asset->mCount; ++i) {
        const decoder::Splat s = decoder::Decode(*asset, i);
        const decoder::ChunkRanges r = decoder::ReadChunk(*asset, i / 256);
        for (const float v : {s.mPosition.x, s.mScaleRoot8.x, s.mScaleRoot8.y, s.mScaleRoot8.z, s.mColor.r, s.mColor.g,
                              s.mColor.b, s.mColor.a, s.mRotation.w, s.mSH[0].x, r.mSHMax.x, r.mColorMax.g})
            EXPECT_TRUE(std::isfinite(v)) << i;
        EXPECT_NEAR(glm::length(s.mRotation), 1.f, 2e-3f) << i;
        hidden += s.mColor.a < 1e-3f;
    }
    EXPECT_GE(hidden, 7u); // the splats with a broken or far position, scale or opacity
    EXPECT_EQ(asset->mHiddenCount, 7u);
}

// A log scale s stands for the linear scale e^s, stored as its eighth root: for every s whose e^s
// is a float, -inf and values so small that e^s is 0 or subnormal included (a flat splat, drawn).
// Where e^s is not a finite float the splat is hidden. The chunk ranges are half floats: an eighth
// root above the largest half (s above about 88.719) is stored as that half, a scale still finite.
// Each case is put on each axis in turn, the other two at -3, and all three axes are checked.
TEST(GaussianSplatAssetCreator, ScalesAreTheEighthRootOfTheirExponentialWhereThatIsAFloat)
{
    const struct {
        float logScale;
        bool drawn;
    } cases[] = {
        {-INFINITY, true}, {-1e30f, true}, {-100.f, true}, {-90.f, true}, {-3.f, true}, {88.5f, true},
        {88.72f, true}, {88.75f, false}, {1e30f, false}, {INFINITY, false}, {NAN, false},
    };
    const auto eighthRoot = [](float logScale) { return std::min(std::pow(std::exp(logScale), 0.125f), 65504.f); };
    for (const auto& c : cases)
        for (int axis = 0; axis < 3; ++axis) {
            fixtures::Splat splat;
            splat.mOpacity = 4.f;
            splat.mLogScale = glm::vec3(-3.f);
            splat.mLogScale[axis] = c.logScale;
            const auto asset = Create(fixtures::PlainFile({splat}, 0), Quality(0));
            const decoder::Splat out = decoder::Decode(*asset, 0);
            const std::string where = fmt::format("{} on axis {}", c.logScale, axis);
            EXPECT_EQ(asset->mHiddenCount, c.drawn ? 0u : 1u) << where;
            EXPECT_EQ(out.mColor.a > 0.5f, c.drawn) << where;
            if (!c.drawn)
                continue;
            const glm::vec3 bounds = decoder::ErrorBounds(*asset, 0).mScaleRoot8;
            for (int a = 0; a < 3; ++a) {
                const float expected = eighthRoot(a == axis ? c.logScale : -3.f);
                EXPECT_NEAR(out.mScaleRoot8[a], expected, bounds[a] + 1e-6f * expected) << where << ", axis " << a;
            }
        }
}

TEST(GaussianSplatAssetCreator, DegenerateRotations)
{
    // A zero quaternion means no rotation; one too large to square is still the rotation it names.
    const struct { glm::vec4 file; glm::vec4 unit; } cases[] = {
        {glm::vec4(0.f), {0.f, 0.f, 0.f, 1.f}},
        {{1e30f, 3e30f, 0.f, 0.f}, glm::normalize(glm::vec4(3.f, 0.f, 0.f, 1.f))},
    };
    for (const auto& c : cases) {
        fixtures::Splat splat;
        splat.mRotation = c.file;
        const auto asset = Create(fixtures::PlainFile({splat}, 0), Quality(2));
        const glm::vec4 rotation = decoder::Decode(*asset, 0).mRotation;
        EXPECT_GT(std::fabs(glm::dot(rotation, c.unit)), 1.f - 1e-5f) << c.file.x; // 10-bit fields
    }
}

TEST(GaussianSplatAssetCreator, FarCoordinatesWithAZeroRangeStoreZero)
{
    // At 300000 the floor of 0.00001 is lost in float: min + floor == min.
    fixtures::Splat a, b;
    a.mPosition = {300000.f, 1.f, 2.f};
    b.mPosition = {300000.f, 5.f, 2.f};
    const auto asset = Create(fixtures::PlainFile({a, b}, 0), Quality(0));
    for (uint64_t i = 0; i < 2; ++i) {
        float x;
        std::memcpy(&x, asset->mPosData.data() + i * 12, 4);
        EXPECT_EQ(x, 0.f);
        EXPECT_EQ(decoder::Decode(*asset, i).mPosition.x, 300000.f);
    }
}

TEST(GaussianSplatAssetCreator, MissingOpacityMeansOpaque)
{
    const auto splats = fixtures::RandomSplats(3, 0, 6);
    const auto asset = Create(fixtures::PlainFile(splats, 0, false), Quality(0));
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(decoder::Decode(*asset, i).mColor.a, 1.f);
}

// The reader refuses a file before the conversion and while it reads the rows during the
// conversion (a file cut short once its header was read): a refusal either way.
TEST(GaussianSplatAssetCreator, ReadsTheFileAndRefusesWhatTheReaderRefuses)
{
    const brimlow::test::TempFolder folder;
    const std::string file = fixtures::PlainFile(fixtures::RandomSplats(500, 2, 8), 2);
    const auto asset = GaussianSplatAssetCreator::CreateAsset(folder.Write("m.ply", file), Quality(2), true);
    EXPECT_EQ(asset->mCount, 500u);
    const std::filesystem::path cut = folder.Write("cut.ply", file);
    const splat::ModelFile opened(cut);
    ASSERT_GT(file.size(), 64u << 10) << "the header is read in blocks of 64 KiB, which a cut must spare";
    std::filesystem::resize_file(cut, file.size() - 1);
    const struct {
        const char* source;
        std::function<void()> create;
        std::string message;
    } cases[] = {
        {"missing", [&] { GaussianSplatAssetCreator::CreateAsset(folder.Path() / "none.ply", Quality(2), true); },
         "Failed to open the file."},
        {"cut short", [&] { GaussianSplatAssetCreator::CreateAsset(opened, Quality(2), true); },
         "The file is shorter than its header announces."},
    };
    for (const auto& c : cases) {
        try {
            c.create();
            ADD_FAILURE() << c.source << " converted";
        } catch (const PLYFileReader::LoadModelException& e) {
            EXPECT_EQ(e.mMessage, c.message) << c.source;
            EXPECT_TRUE(e.IsRefusal()) << c.source;
            EXPECT_EQ(e.GetCause(), nullptr) << c.source;
        }
    }
}

// A model loaded from its file is converted as its rows are read, block by block on several
// threads; the asset is the one the same rows give when they are read first.
TEST(GaussianSplatAssetCreator, ConvertingAsTheFileIsReadGivesTheAssetOfTheRowsReadFirst)
{
    const brimlow::test::TempFolder folder;
    for (int degree = 0; degree <= 3; ++degree) {
        // Hidden splats among them: a position near the float maximum, a scale that is not a number.
        auto splats = fixtures::RandomSplats(5000, degree, uint32_t(20 + degree));
        splats[17].mPosition.y = 3e38f;
        splats[4321].mLogScale.x = NAN;
        const std::string file = fixtures::PlainFile(splats, degree);
        const auto path = folder.Write("m" + std::to_string(degree) + ".ply", file);
        for (const int quality : {0, 2}) {
            const auto fromFile = GaussianSplatAssetCreator::CreateAsset(path, Quality(quality), true,
                                                                         brimlow::test::ThreadsExecutor(4));
            fixtures::ExpectSameAsset(*fromFile, *Create(file, Quality(quality)),
                            "degree " + std::to_string(degree) + " quality " + std::to_string(quality));
        }
    }
}

// Bounds and chunk ranges keep, of equal values +0 and -0, the first one: in file order for the
// bounds, in asset order within a chunk, whichever threads measured them.
TEST(GaussianSplatAssetCreator, OfAZeroAndANegativeZeroTheFirstBoundsTheModel)
{
    const brimlow::test::TempFolder folder;
    for (const bool negativeFirst : {false, true}) {
        // Two splats at the origin corner, first and last in the file (so first in Morton order,
        // ties in file order); the others away from it, over several blocks of rows.
        auto splats = fixtures::RandomSplats(20000, 0, 9);
        for (auto& splat : splats)
            splat.mPosition = glm::abs(splat.mPosition) + 0.5f;
        splats.front().mPosition = glm::vec3(negativeFirst ? -0.f : 0.f);
        splats.back().mPosition = glm::vec3(negativeFirst ? 0.f : -0.f);
        const std::string file = fixtures::PlainFile(splats, 0);
        const auto fromFile = GaussianSplatAssetCreator::CreateAsset(folder.Write("m.ply", file), Quality(0), true);
        const auto fromRead = Create(file, Quality(0));
        for (const Asset* asset : {fromFile.get(), fromRead.get()}) {
            float chunkMinX;
            std::memcpy(&chunkMinX, asset->mChunkData.data() + 16, 4);
            EXPECT_EQ(chunkMinX, 0.f);
            EXPECT_EQ(std::signbit(chunkMinX), negativeFirst);
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(asset->mBoundsMin[a], 0.f);
                EXPECT_EQ(std::signbit(asset->mBoundsMin[a]), negativeFirst) << a;
            }
        }
    }
}

// The plain file of the splats with the scene export's properties reordered: property
// `order[k]` of that order is stored k-th in each row.
std::string PlainFileInOrder(const std::vector<fixtures::Splat>& splats, int degree, const std::vector<size_t>& order)
{
    const std::string header = fixtures::PlainHeader(splats.size(), degree);
    std::vector<std::string> lines;
    for (size_t at = header.find("property"); at != std::string::npos; at = header.find("property", at + 1))
        lines.push_back(header.substr(at, header.find('\n', at) + 1 - at));
    EXPECT_EQ(order.size(), lines.size());
    std::string file = header.substr(0, header.find("property"));
    for (const size_t k : order)
        file += lines[k];
    file += "end_header\n";
    const std::string rows = fixtures::PlainRows(splats, degree);
    for (size_t row = 0; row < rows.size(); row += 4 * lines.size())
        for (const size_t k : order)
            file += rows.substr(row + 4 * k, 4);
    return file;
}

// The SH coefficients are read a channel at a time, as one block where the row allows it and
// value by value where it does not (coefficients out of order, or too near the row's end): the
// asset must not depend on where the properties lie.
TEST(GaussianSplatAssetCreator, WhereTheSHPropertiesLieInTheRowDoesNotChangeTheAsset)
{
    for (const int degree : {1, 3}) {
        const size_t rest = size_t((degree + 1) * (degree + 1) * 3 - 3);
        const size_t count = 9 + rest + 8; // position, normal, dc; rest; opacity, scale, rotation
        std::vector<size_t> standard(count);
        std::iota(standard.begin(), standard.end(), size_t(0));
        std::vector<size_t> restLast = standard; // the rest after the rotation: too near the end
        std::rotate(restLast.begin() + 9, restLast.begin() + 9 + long(rest), restLast.end());
        std::vector<size_t> restReversed = standard;
        std::reverse(restReversed.begin() + 9, restReversed.begin() + 9 + long(rest));

        auto splats = fixtures::RandomSplats(3000, degree, uint32_t(40 + degree));
        splats[5].mRest[1] = NAN;
        splats[6].mRest[0] = 1e30f;
        const std::string expectedFile = fixtures::PlainFile(splats, degree);
        for (const auto& [name, order] : {std::pair{"rest last", restLast}, std::pair{"rest reversed", restReversed}}) {
            const std::string file = PlainFileInOrder(splats, degree, order);
            for (const int quality : {0, 1, 2})
                for (const int maxDegree : {1, 3}) {
                    const std::string what = std::string(name) + ", degree " + std::to_string(degree) + ", quality " +
                                             std::to_string(quality) + ", kept degree " + std::to_string(maxDegree);
                    fixtures::ExpectSameAsset(*Create(file, Quality(quality, maxDegree)),
                                    *Create(expectedFile, Quality(quality, maxDegree)), what);
                }
        }
    }
}

// A chunk's SH range is settled from each splat's extremes over its coefficients: of equal
// values +0 and -0 the first one in the splat's coefficients bounds it, as value by value,
// wherever the two lie among the 15.
TEST(GaussianSplatAssetCreator, OfAZeroAndANegativeZeroAmongACoefficientsTheFirstBoundsTheChunk)
{
    const struct {
        std::vector<float> red; // the first red coefficients of the only splat; 0.5 or -0.5 after
        uint16_t minimum, maximum; // the half floats the chunk record stores for red
    } cases[] = {
        {{0.5f, 0.f, 0.5f, 0.5f, -0.f}, 0x0000, 0x3800},
        {{0.5f, -0.f, 0.5f, 0.5f, 0.f}, 0x8000, 0x3800},
        {{-0.5f, 0.f, -0.5f, -0.5f, -0.f}, 0xB800, 0x0000},
        {{-0.5f, -0.f, -0.5f, -0.5f, 0.f}, 0xB800, 0x8000},
        {{0.f, -0.f, 0.f}, 0x0000, 0x3800},
    };
    const brimlow::test::TempFolder folder;
    for (const auto& c : cases) {
        fixtures::Splat splat;
        splat.mRest.assign(45, 0.f);
        std::fill_n(splat.mRest.begin(), 15, c.red[0] < 0.f || std::signbit(c.red[0]) ? -0.5f : 0.5f);
        std::copy(c.red.begin(), c.red.end(), splat.mRest.begin());
        const std::string file = fixtures::PlainFile({splat}, 3);
        const auto fromFile = GaussianSplatAssetCreator::CreateAsset(folder.Write("m.ply", file), Quality(2), true);
        const auto fromRead = Create(file, Quality(2));
        for (const Asset* asset : {fromFile.get(), fromRead.get()}) {
            uint16_t halves[2];
            std::memcpy(halves, asset->mChunkData.data() + 52, 4);
            EXPECT_EQ(halves[0], c.minimum) << testing::PrintToString(c.red);
            EXPECT_EQ(halves[1], c.maximum) << testing::PrintToString(c.red);
        }
    }
}

// Conversions run on several host threads at once, each spreading its work over threads; the
// result must not depend on how the work was shared out, nor on whether threads were had at all.
TEST(GaussianSplatAssetCreator, ConcurrentConversionsGiveIdenticalAssets)
{
    const brimlow::test::TempFolder folder;
    const auto path = folder.Write("m.ply", fixtures::PlainFile(fixtures::RandomSplats(70000, 1, 12), 1));
    const auto reference = GaussianSplatAssetCreator::CreateAsset(path, Quality(1), true);
    const brimlow::test::ThreadsExecutor threads(3);
    const brimlow::test::RefusingExecutor refusing(1);
    std::vector<std::unique_ptr<Asset>> assets(4);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < assets.size(); ++i)
        callers.emplace_back([&, i] {
            const splat::Executor& executor = i % 2 == 0 ? static_cast<const splat::Executor&>(threads) : refusing;
            assets[i] = GaussianSplatAssetCreator::CreateAsset(path, Quality(1), true, executor);
        });
    for (std::thread& caller : callers)
        caller.join();
    for (const auto& asset : assets)
        fixtures::ExpectSameAsset(*asset, *reference, "concurrent");
}

// The colour texture may have at most 16,384 rows of 2048 texels: a model needing more is
// refused when it is converted, not when the GPU cannot take it.
TEST(GaussianSplatAssetCreator, RefusesModelsLargerThanTheTallestColourTexture)
{
    PLYFileReader::PLYData data =
        PLYFileReader::ReadBytes(fixtures::Bytes(fixtures::PlainFile(fixtures::RandomSplats(1, 0, 1), 0)), 3, false);
    data.mCount = 33554432;
    EXPECT_EQ(GaussianSplatAssetCreator::CreateAsset(data, Quality(2), false)->mCount, 33554432u);
    data.mCount = 33554433;
    try {
        GaussianSplatAssetCreator::CreateAsset(data, Quality(2), false);
        ADD_FAILURE() << "converted";
    } catch (const PLYFileReader::LoadModelException& e) {
        EXPECT_EQ(e.mMessage, "The model has 33554433 splats, more than the 33554432 that fit in the colour texture "
                              "of at most 16384 rows.");
        EXPECT_FALSE(e.IsRefusal()) << "the conversion's failure, not the reader's refusal";
    }
    // The failure stands for the conversion's own exception, kept with the place of its throw.
    EXPECT_EQ(fixtures::CauseOf([&] { GaussianSplatAssetCreator::CreateAsset(data, Quality(2), false); }),
              brimlow::test::ThrowText("GaussianSplatAssetCreator.cpp", "{anonymous}::CheckTextureLimit",
                                       "The model has 33554433 splats, more than the 33554432 that fit in the "
                                       "colour texture of at most 16384 rows.",
                                       "PF_Err_INTERNAL_STRUCT_DAMAGED"));
}

namespace {

// Ends a death-test child: 0 with the load error's text (after "shortage: " for a transient
// shortage of memory, else "load error: "; followed by " (standing for another exception)" when
// the error has a cause), 1 with anything else.
[[noreturn]] void ExitWith(const std::function<void()>& body)
{
    try {
        body();
        std::cerr << "converted\n";
        std::_Exit(0);
    } catch (const PLYFileReader::LoadModelException& e) {
        std::cerr << (e.IsShortage() ? "shortage: " : "load error: ") << e.mMessage
                  << (e.GetCause() ? " (standing for another exception)" : "") << "\n";
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::cerr << "other error: " << e.what() << "\n";
    }
    std::_Exit(1);
}

} // namespace

// Runs in a process of its own (the death test re-runs the test alone), so that the limit meets
// no other test.
TEST(GaussianSplatAssetCreatorUnderLimits, RunningOutOfMemoryIsATransientLoadError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWith([] {
                    PLYFileReader::PLYData data = PLYFileReader::ReadBytes(
                        fixtures::Bytes(fixtures::PlainFile(fixtures::RandomSplats(200000, 0, 3), 0)), 0, true);
                    const brimlow::test::AddressSpaceLimit limit(2 << 20);
                    GaussianSplatAssetCreator::CreateAsset(std::move(data), Quality(2), true);
                }),
                ::testing::ExitedWithCode(0), "shortage: Not enough memory to convert 200000 splats \\(4 MB\\)\\.\n");
}

