#include "SplatScene.h"

#include <algorithm>
#include <cmath>

namespace brimlow::test {
namespace {

using Format = GaussianSplatAsset::VectorFormat;
using SH = GaussianSplatAsset::SHFormat;
using Color = GaussianSplatAsset::ColorFormat;

constexpr float kC0 = 0.28209479f;

class AssetFormatsTest : public SplatSceneTest {
protected:
    Image DrawAsset(const GaussianSplatAsset::Asset& asset)
    {
        return Draw(MakeDrawInfo(96, 96, 70.0f, MakeView({0.3f, -0.2f, -5.0f}, {0, 0, 1})), {OneInstance(asset)});
    }
};

// Mean absolute difference of premultiplied colour and alpha.
float Difference(const Image& a, const Image& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.mTexels.size(); i += 4) {
        const float alphaA = a.mTexels[i + 3], alphaB = b.mTexels[i + 3];
        sum += std::abs(alphaA - alphaB);
        for (size_t c = 0; c < 3; ++c)
            sum += std::abs(a.mTexels[i + c] * alphaA - b.mTexels[i + c] * alphaB);
    }
    return static_cast<float>(sum / static_cast<double>(a.mTexels.size()));
}

GaussianSplatAssetCreator::Settings Formats(Format position, Format scale, SH sh, Color color)
{
    GaussianSplatAssetCreator::Settings settings;
    settings.mQuality = 5;
    settings.mPosFormat = position;
    settings.mScaleFormat = scale;
    settings.mSHFormat = sh;
    settings.mColorFormat = color;
    return settings;
}

// Every vector, SH and colour format decodes to the picture of full floats within its
// precision (the degree-3 SH of every splat included).
TEST_F(AssetFormatsTest, EveryFormatDrawsThePictureOfFullFloats)
{
    const std::vector<fixtures::Splat> splats = fixtures::RandomSplats(400, 3, 5, 2.0f);
    const auto reference = MakeAsset(splats, 3, Quality(0));
    const Image expected = DrawAsset(*reference);
    expected.Save("FormatsReference");
    EXPECT_GT(Difference(expected, Image{96, 96, std::vector<float>(96 * 96 * 4, 0.0f)}), 0.02f) << "an empty picture";
    const struct {
        const char* name;
        GaussianSplatAssetCreator::Settings settings;
        float tolerance;
    } cases[] = {
        {"quality 1", Quality(1), 0.004f},
        {"quality 2", Quality(2), 0.008f},
        {"6-5-5 scales, half SH", Formats(Format::Float32x3, Format::Unorm6_5_5, SH::SHHalf, Color::RGBAFloat32), 0.01f},
        {"16-bit vectors, 11-10-11 SH", Formats(Format::Unorm16x3, Format::Unorm16x3, SH::SHUnorm11_10_11, Color::RGBAHalf), 0.004f},
        {"11-10-11 vectors, 5-6-5 SH, 8-bit colour",
         Formats(Format::Unorm11_10_11, Format::Unorm11_10_11, SH::SHUnorm5_6_5, Color::RGBAUnorm8), 0.008f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto asset = MakeAsset(splats, 3, c.settings);
        const Image image = DrawAsset(*asset);
        EXPECT_LT(Difference(expected, image), c.tolerance);
    }
}

// The compressed form of the same splats (made here by the common compressed-PLY convention:
// 11-10-11 positions and log scales within the chunk's ranges, the largest quaternion component
// dropped, 8-bit colour and sigmoid opacity) draws the same picture within 8-bit precision.
TEST_F(AssetFormatsTest, CompressedInputDrawsThePictureOfFullFloats)
{
    std::vector<fixtures::Splat> splats = fixtures::RandomSplats(256, 0, 9, 2.0f);
    glm::vec3 low(1e9f), high(-1e9f), lowScale(1e9f), highScale(-1e9f);
    for (const fixtures::Splat& s : splats) {
        low = glm::min(low, s.mPosition);
        high = glm::max(high, s.mPosition);
        lowScale = glm::min(lowScale, s.mLogScale);
        highScale = glm::max(highScale, s.mLogScale);
    }
    auto pack111011 = [](glm::vec3 v, glm::vec3 lo, glm::vec3 hi) {
        const glm::vec3 t = glm::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
        return uint32_t(std::lround(t.x * 2047)) << 21 | uint32_t(std::lround(t.y * 1023)) << 11 |
               uint32_t(std::lround(t.z * 2047));
    };
    std::vector<uint32_t> words;
    for (const fixtures::Splat& s : splats) {
        glm::vec4 q = glm::normalize(s.mRotation); // w, x, y, z
        int largest = 0;
        for (int i = 1; i < 4; ++i)
            if (std::abs(q[i]) > std::abs(q[largest]))
                largest = i;
        if (q[largest] < 0)
            q = -q;
        uint32_t rotation = uint32_t(largest) << 30;
        int shift = 20;
        for (int i = 0; i < 4; ++i) {
            if (i == largest)
                continue;
            rotation |= uint32_t(std::lround(std::clamp(q[i] / std::sqrt(2.0f) + 0.5f, 0.0f, 1.0f) * 1023)) << shift;
            shift -= 10;
        }
        auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        const uint32_t color = byte(0.5f + kC0 * s.mDc.x) << 24 | byte(0.5f + kC0 * s.mDc.y) << 16 |
                               byte(0.5f + kC0 * s.mDc.z) << 8 | byte(1.0f / (1.0f + std::exp(-s.mOpacity)));
        words.insert(words.end(), {pack111011(s.mPosition, low, high), rotation,
                                   pack111011(s.mLogScale, lowScale, highScale), color});
    }
    const std::vector<float> chunk = {low.x, low.y, low.z, high.x, high.y, high.z,
                                      lowScale.x, lowScale.y, lowScale.z, highScale.x, highScale.y, highScale.z};
    const auto compressed = MakeAssetFromFile(fixtures::CompressedFile(chunk, words), 0);
    ASSERT_EQ(compressed->mPosFormat, Format::PackedVertex);
    const Image expected = DrawAsset(*MakeAsset(splats, 0, Quality(0)));
    const Image image = DrawAsset(*compressed);
    image.Save("Compressed");
    EXPECT_LT(Difference(expected, image), 0.01f);
}

} // namespace
} // namespace brimlow::test
