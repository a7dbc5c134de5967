#include "SplatScene.h"

#include <cmath>
#include <functional>

namespace brimlow::test {
namespace {

constexpr float kC0 = 0.28209479f;

// What a picture shows: total coverage, coverage-weighted colour, centroid.
struct Look {
    double mCoverage = 0;
    glm::dvec3 mColor{0};
    glm::dvec2 mCentroid{0};
    bool mFinite = true;
};

Look Measure(const Image& image)
{
    Look look;
    for (int32_t y = 0; y < image.mHeight; ++y) {
        for (int32_t x = 0; x < image.mWidth; ++x) {
            const glm::vec4 p = image.At(x, y);
            look.mFinite = look.mFinite && std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) && std::isfinite(p.a);
            look.mCoverage += p.a;
            look.mColor += glm::dvec3(p) * double(p.a);
            look.mCentroid += glm::dvec2(x + 0.5, y + 0.5) * double(p.a);
        }
    }
    if (look.mCoverage > 0) {
        look.mColor /= look.mCoverage;
        look.mCentroid /= look.mCoverage;
    }
    return look;
}

double Saturation(glm::dvec3 c)
{
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

class EffectsTest : public SplatSceneTest {
public:
    // A 5 x 5 grid of warm splats, 10 units apart, 100 units in front of the camera.
    void SetUp() override
    {
        SplatSceneTest::SetUp();
        if (IsSkipped())
            return;
        std::vector<fixtures::Splat> splats;
        for (int i = -2; i <= 2; ++i) {
            for (int j = -2; j <= 2; ++j) {
                fixtures::Splat s;
                s.mPosition = {10.0f * i, 10.0f * j, 100.0f};
                s.mDc = (glm::vec3(0.7f, 0.4f, 0.3f) - 0.5f) / kC0;
                s.mOpacity = 3.0f;
                s.mLogScale = glm::vec3(std::log(2.0f));
                splats.push_back(s);
            }
        }
        mAsset = MakeAsset(splats, 0, Quality(0));
        mInfo = MakeDrawInfo(64, 64, 100.0f, glm::mat4(1.0f));
    }

    Look Shoot(const std::string& name)
    {
        const Image image = Draw(mInfo, {OneInstance(*mAsset)});
        image.Save("Effect" + name);
        return Measure(image);
    }

    std::vector<uint8_t>& Model() { return mPacks.Model(1); }
    std::vector<uint8_t>& Noise() { return mPacks.Noise(1); }

    std::unique_ptr<GaussianSplatAsset::Asset> mAsset;
    qe::DrawInfo mInfo;
    ScenePacks& Packs() { return mPacks; }
};

template <typename T>
void Set(std::vector<uint8_t>& pack, size_t offset, T value)
{
    ScenePacks::Write(pack, offset, value);
}

// Each case changes one group of pack members (or the draw's lights) and checks that the picture
// moves the way the parameter's name says, against the picture with every effect off.
TEST_F(EffectsTest, EveryEffectGroupChangesThePictureItsWay)
{
    const Look base = Shoot("Base");
    ASSERT_GT(base.mCoverage, 10.0);
    struct Case {
        const char* name;
        std::function<void(EffectsTest&)> apply;
        std::function<bool(const Look& base, const Look& look)> expect;
    };
    std::vector<qe::LightInfo> lights(1);
    const Case cases[] = {
        {"HiddenModel", [](EffectsTest& t) { Set(t.Model(), 64, int32_t{0}); },
         [](const Look&, const Look& l) { return l.mCoverage == 0.0; }},
        {"CropSphere",
         [](EffectsTest& t) {
             Set(t.Model(), 68, int32_t{1});
             ScenePacks::WriteVec3(t.Model(), 80, {0, 0, 100});
             ScenePacks::WriteVec3(t.Model(), 0, {15, 15, 15});
         },
         [](const Look& b, const Look& l) { return l.mCoverage < 0.5 * b.mCoverage && l.mCoverage > 0.2 * b.mCoverage; }},
        {"CropSphereInverted",
         [](EffectsTest& t) {
             Set(t.Model(), 68, int32_t{1});
             Set(t.Model(), 72, int32_t{1});
             ScenePacks::WriteVec3(t.Model(), 80, {0, 0, 100});
             ScenePacks::WriteVec3(t.Model(), 0, {15, 15, 15});
         },
         [](const Look& b, const Look& l) { return l.mCoverage > 0.5 * b.mCoverage && l.mCoverage < 0.8 * b.mCoverage; }},
        {"CropYPlane",
         [](EffectsTest& t) {
             Set(t.Model(), 96, int32_t{1});
             Set(t.Model(), 100, 5.0f);
         },
         [](const Look& b, const Look& l) { return l.mCentroid.y < b.mCentroid.y - 2.0; }},
        {"Brightness", [](EffectsTest& t) { Set(t.Model(), 104, 0.2f); },
         [](const Look& b, const Look& l) { return l.mColor.g > b.mColor.g + 0.15; }},
        {"Contrast", [](EffectsTest& t) { Set(t.Model(), 108, 0.5f); },
         [](const Look& b, const Look& l) { return l.mColor.r > b.mColor.r + 0.05 && l.mColor.b < b.mColor.b - 0.05; }},
        {"TemperatureWarm", [](EffectsTest& t) { Set(t.Model(), 112, 3000.0f); },
         [](const Look& b, const Look& l) { return l.mColor.r > b.mColor.r + 0.05 && l.mColor.b < b.mColor.b - 0.02; }},
        {"Hue", [](EffectsTest& t) { Set(t.Model(), 116, 0.5f); },
         [](const Look& b, const Look& l) { return l.mColor.b > b.mColor.b + 0.1 && l.mColor.r < b.mColor.r - 0.1; }},
        {"Desaturate", [](EffectsTest& t) { Set(t.Model(), 120, -1.0f); },
         [](const Look&, const Look& l) { return Saturation(l.mColor) < 0.01; }},
        {"Vibrance", [](EffectsTest& t) { Set(t.Model(), 124, 1.0f); },
         [](const Look& b, const Look& l) { return Saturation(l.mColor) > Saturation(b.mColor) + 0.1; }},
        {"SplatColorNormal",
         [](EffectsTest& t) {
             Set(t.Model(), 128, int32_t{1});
             ScenePacks::WriteVec3(t.Model(), 144, {0, 0, 100});
             ScenePacks::WriteVec3(t.Model(), 16, {100, 100, 100});
             for (size_t i = 0; i < 1024; ++i) { // gradient blue
                 Set(t.Packs().Gradients(1), i * 16, 0.0f);
                 Set(t.Packs().Gradients(1), i * 16 + 4, 0.0f);
             }
         },
         [](const Look&, const Look& l) { return l.mColor.b > 0.9 && l.mColor.r < 0.1; }},
        {"SplatOpacity",
         [](EffectsTest& t) {
             Set(t.Model(), 164, int32_t{1});
             Set(t.Model(), 168, 0.2f);
             Set(t.Model(), 172, 0.2f);
             ScenePacks::WriteVec3(t.Model(), 192, {0, 0, 100});
             ScenePacks::WriteVec3(t.Model(), 32, {100, 100, 100});
         },
         [](const Look& b, const Look& l) { return l.mCoverage < 0.4 * b.mCoverage; }},
        {"SplatScale",
         [](EffectsTest& t) {
             Set(t.Model(), 212, int32_t{1});
             Set(t.Model(), 216, 2.0f);
             ScenePacks::WriteVec3(t.Model(), 224, {0, 0, 100});
             ScenePacks::WriteVec3(t.Model(), 48, {100, 100, 100});
         },
         [](const Look& b, const Look& l) { return l.mCoverage > 1.8 * b.mCoverage; }},
        {"DisplacementOffset",
         [](EffectsTest& t) {
             Set(t.Noise(), 96, int32_t{1});
             ScenePacks::WriteVec3(t.Noise(), 112, {0, 10, 0});
             ScenePacks::WriteVec3(t.Noise(), 64, {1, 1, 1});
             ScenePacks::WriteVec3(t.Noise(), 160, {0, 0, 100});
             ScenePacks::WriteVec3(t.Noise(), 80, {100, 100, 100});
         },
         [](const Look& b, const Look& l) { return l.mCentroid.y > b.mCentroid.y + 5.0; }},
        {"Noise",
         [](EffectsTest& t) {
             Set(t.Noise(), 180, int32_t{1});
             ScenePacks::WriteVec3(t.Noise(), 16, {8, 8, 0});
             ScenePacks::WriteVec3(t.Noise(), 32, {0.13f, 0.13f, 0.13f});
             Set(t.Noise(), 44, 1.0f);
             ScenePacks::WriteVec3(t.Noise(), 224, {0, 0, 100});
             ScenePacks::WriteVec3(t.Noise(), 48, {100, 100, 100});
         },
         [](const Look& b, const Look& l) { return glm::length(l.mCentroid - b.mCentroid) > 0.2 || std::abs(l.mCoverage - b.mCoverage) > 1.0; }},
        {"AmbientLight",
         [&lights](EffectsTest& t) {
             lights[0].mType = qe::LightType::Ambient;
             lights[0].mColor = {0.5f, 0.5f, 0.5f, 1.0f};
             lights[0].mIntensity = 1.0f;
             t.mInfo.mLights = lights;
         },
         [](const Look& b, const Look& l) { return std::abs(l.mColor.r - 0.5 * b.mColor.r) < 0.02; }},
        {"ParallelLightWithoutDirection",
         [&lights](EffectsTest& t) {
             lights[0] = {};
             lights[0].mType = qe::LightType::Parallel;
             lights[0].mColor = {1, 1, 1, 1};
             lights[0].mIntensity = 1.0f;
             t.mInfo.mLights = lights;
         },
         [](const Look&, const Look& l) { return l.mFinite && l.mCoverage > 0.0; }},
        {"DepthOutput",
         [](EffectsTest& t) {
             Set(t.Packs().Common(), 12, int32_t{1});
             Set(t.Packs().Common(), 16, 50.0f);
             Set(t.Packs().Common(), 20, 150.0f);
         },
         [](const Look&, const Look& l) { return l.mCoverage == 64.0 * 64.0 && l.mColor.r > 0.5 && l.mColor.r < 1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mPacks.Reset();
        mInfo = MakeDrawInfo(64, 64, 100.0f, glm::mat4(1.0f));
        c.apply(*this);
        const Look look = Shoot(c.name);
        EXPECT_TRUE(c.expect(base, look)) << "coverage " << look.mCoverage << " colour " << look.mColor.r << ", "
                                          << look.mColor.g << ", " << look.mColor.b << " centroid " << look.mCentroid.x
                                          << ", " << look.mCentroid.y;
    }
}

} // namespace
} // namespace brimlow::test
