/*
 * Checks that splats stored in compact formats still draw nearly the same picture as splats stored
 * in full floats. Each test builds the same random splats twice, draws both assets from one fixed
 * camera and reduces the two pictures to a single number, which is held against a tolerance. The
 * tolerances differ from case to case, since the formats keep different numbers of bits.
 */
#include "SplatScene.h"

#include <algorithm>
#include <cmath>

namespace brimlow::test {
namespace {

using Format = GaussianSplatAsset::VectorFormat;
using SH = GaussianSplatAsset::SHFormat;
using Color = GaussianSplatAsset::ColorFormat;

class AssetFormatsTest : public SplatSceneTest {
protected:
    // Both pictures of a comparison have to come from this one view and size: Difference walks the
    // second picture by the first one's texel count.
    Image DrawAsset(const GaussianSplatAsset::Asset& asset)
    {
        return Draw(MakeDrawInfo(96, 96, 70.0f, MakeView({0.3f, -0.2f, -5.0f}, {0, 0, 1})), {OneInstance(asset)});
    }
};

// Mean absolute difference of premultiplied colour and alpha.
float Difference(const Image& a, const Image& b)
{
    // Colour is weighted by its own alpha, so a pixel that is transparent in both pictures adds
    // nothing, whatever colour it holds. The sum is divided by the number of floats, not pixels:
    // one white pixel at alpha 0.5 against 0.4 adds 0.1 for alpha and 0.1 for each channel, 0.4
    // over four floats, which gives 0.1.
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
    // A blank picture must be further from the reference than twice the loosest tolerance below
    // (0.01), so a format that draws nothing cannot pass.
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

// The compressed form of the same splats draws the same picture within 8-bit precision.
TEST_F(AssetFormatsTest, CompressedInputDrawsThePictureOfFullFloats)
{
    const std::vector<fixtures::Splat> splats = fixtures::RandomSplats(256, 0, 9, 2.0f);
    const auto compressed = MakeAssetFromFile(fixtures::CompressedFile(fixtures::Compress(splats)), 0);
    // Stops here unless the asset kept the packed positions, as the comparison would otherwise
    // measure some other format.
    ASSERT_EQ(compressed->mPosFormat, Format::PackedVertex);
    const Image expected = DrawAsset(*MakeAsset(splats, 0, Quality(0)));
    const Image image = DrawAsset(*compressed);
    image.Save("Compressed");
    EXPECT_LT(Difference(expected, image), 0.01f);
}

} // namespace
} // namespace brimlow::test
