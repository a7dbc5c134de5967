#include "SplatScene.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace brimlow::test {
namespace {

constexpr float kC0 = 0.28209479f;
constexpr float kC1 = 0.48860251f;

float Sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

// Alpha-weighted centroid and second moments of an image.
struct Moments {
    double mSum = 0, mX = 0, mY = 0, mXX = 0, mYY = 0, mXY = 0, mPeak = 0;
};

Moments Measure(const Image& image)
{
    Moments m;
    for (int32_t y = 0; y < image.mHeight; ++y) {
        for (int32_t x = 0; x < image.mWidth; ++x) {
            const double a = image.At(x, y).a;
            m.mSum += a;
            m.mX += a * (x + 0.5);
            m.mY += a * (y + 0.5);
            m.mPeak = std::max(m.mPeak, a);
        }
    }
    m.mX /= m.mSum;
    m.mY /= m.mSum;
    for (int32_t y = 0; y < image.mHeight; ++y) {
        for (int32_t x = 0; x < image.mWidth; ++x) {
            const double a = image.At(x, y).a;
            const double dx = x + 0.5 - m.mX, dy = y + 0.5 - m.mY;
            m.mXX += a * dx * dx;
            m.mYY += a * dy * dy;
            m.mXY += a * dx * dy;
        }
    }
    m.mXX /= m.mSum;
    m.mYY /= m.mSum;
    m.mXY /= m.mSum;
    return m;
}

class SplatRenderTest : public SplatSceneTest {};

// One Gaussian seen by a camera at the origin looking along +z (y down) with a focal length of
// 200 pixels: its footprint is the projected ellipse. Expected values come from the pinhole
// model: centre (W/2 + f x/z, H/2 + f y/z), standard deviations f s/z on the screen axes (the
// quaternion turns the splat by 90 degrees about z, swapping its x and y scales), widened by the
// 0.3 pixel^2 low-pass, and cut off at three standard deviations (variance factor 0.9733 of a
// Gaussian truncated at 3 sigma).
TEST_F(SplatRenderTest, OneGaussianHasTheProjectedFootprint)
{
    fixtures::Splat splat;
    splat.mPosition = {3.0f, -2.0f, 100.0f};
    splat.mDc = {(0.8f - 0.5f) / kC0, (0.4f - 0.5f) / kC0, (0.2f - 0.5f) / kC0};
    splat.mOpacity = 2.0f;
    splat.mLogScale = {std::log(2.0f), std::log(4.0f), std::log(1.0f)};
    const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    splat.mRotation = {turn.w, turn.x, turn.y, turn.z};
    const auto asset = MakeAsset({splat}, 0, Quality(0));
    const Image image = Draw(MakeDrawInfo(96, 64, 200.0f, glm::mat4(1.0f)), {OneInstance(*asset)});
    image.Save("OneGaussian");

    const Moments m = Measure(image);
    EXPECT_NEAR(m.mX, 48.0 + 200.0 * 3.0 / 100.0, 0.05);
    EXPECT_NEAR(m.mY, 32.0 + 200.0 * -2.0 / 100.0, 0.05);
    const double truncated = 0.9733;
    EXPECT_NEAR(m.mXX, truncated * (64.0 + 0.3), 0.05 * 64.0); // the y scale (4) along x: 8 px
    EXPECT_NEAR(m.mYY, truncated * (16.0 + 0.3), 0.05 * 16.0); // the x scale (2) along y: 4 px
    EXPECT_NEAR(m.mXY, 0.0, 0.2);
    EXPECT_NEAR(m.mPeak, Sigmoid(2.0f), 0.02);
    const glm::vec4 centre = image.At(53, 27);
    EXPECT_NEAR(centre.r, 0.8f, 0.01f);
    EXPECT_NEAR(centre.g, 0.4f, 0.01f);
    EXPECT_NEAR(centre.b, 0.2f, 0.01f);
}

// A red splat in front of a blue one on the same axis: from in front red covers the centre, from
// behind blue does; the nearer splat composites over the farther one.
TEST_F(SplatRenderTest, OverlappingSplatsSwapWhenTheCameraMovesBehindThem)
{
    fixtures::Splat red, blue;
    red.mPosition = {0, 0, 100};
    blue.mPosition = {0, 0, 110};
    red.mDc = {0.5f / kC0, -0.5f / kC0, -0.5f / kC0};
    blue.mDc = {-0.5f / kC0, -0.5f / kC0, 0.5f / kC0};
    red.mOpacity = blue.mOpacity = 6.0f;
    red.mLogScale = blue.mLogScale = glm::vec3(std::log(3.0f));
    const auto asset = MakeAsset({red, blue}, 0, Quality(0));
    const Image front = Draw(MakeDrawInfo(64, 64, 200.0f, MakeView({0, 0, 0}, {0, 0, 1})), {OneInstance(*asset)});
    const Image back = Draw(MakeDrawInfo(64, 64, 200.0f, MakeView({0, 0, 210}, {0, 0, -1})), {OneInstance(*asset)});
    front.Save("OverlapFront");
    back.Save("OverlapBack");
    EXPECT_GT(front.At(32, 32).r, 0.95f);
    EXPECT_LT(front.At(32, 32).b, 0.05f);
    EXPECT_GT(back.At(32, 32).b, 0.95f);
    EXPECT_LT(back.At(32, 32).r, 0.05f);
}

// A degree-1 splat whose red varies along x (coefficient 3 of the real basis, -C1 x): seen
// looking along +x the red drops by C1, looking along -x it rises by C1.
TEST_F(SplatRenderTest, DegreeOneColourDependsOnTheViewDirection)
{
    fixtures::Splat splat;
    splat.mPosition = {0, 0, 0};
    splat.mOpacity = 6.0f;
    splat.mLogScale = glm::vec3(std::log(3.0f));
    splat.mRest.assign(9, 0.0f);
    splat.mRest[2] = 1.0f; // red, coefficient 3
    const auto asset = MakeAsset({splat}, 1, Quality(0));
    const Image alongX = Draw(MakeDrawInfo(32, 32, 100.0f, MakeView({-100, 0, 0}, {1, 0, 0})), {OneInstance(*asset)});
    const Image againstX = Draw(MakeDrawInfo(32, 32, 100.0f, MakeView({100, 0, 0}, {-1, 0, 0})), {OneInstance(*asset)});
    EXPECT_NEAR(alongX.At(16, 16).r, 0.5f - kC1, 0.01f);
    EXPECT_NEAR(againstX.At(16, 16).r, 0.5f + kC1, 0.01f);
    EXPECT_NEAR(alongX.At(16, 16).g, 0.5f, 0.01f);
}

} // namespace
} // namespace brimlow::test
