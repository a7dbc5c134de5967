/*
 * Switches on one effect at a time and checks that the picture moves the expected way from a base
 * picture with none. Each case pairs an edit of the packs or the draw's settings with a condition
 * on two Looks, the measurements taken from the pictures. The base is shot once and serves all the
 * cases. Packs and settings live in the fixture and outlast a draw, so the loop restores both
 * before each edit.
 */
#include "EffectSwitches.h"

#include <cmath>
#include <functional>

namespace brimlow::test {
namespace {

// What a picture shows: total coverage, coverage-weighted colour, centroid.
struct Look {
    double mCoverage = 0;
    glm::dvec3 mColor{0};
    glm::dvec2 mCentroid{0};
    bool mFinite = true;
};

// Weights each pixel by its alpha and takes positions at pixel centres, hence the 0.5. In a single
// row with alpha 1 at x = 0 and alpha 0.5 at x = 3, the coverage is 1.5 and the centroid's x is
// (0.5 + 1.75) / 1.5 = 1.5.
Look Measure(const Image& image)
{
    Look look;
    for (int32_t y = 0; y < image.mHeight; ++y) {
        for (int32_t x = 0; x < image.mWidth; ++x) {
            const glm::vec4 p = image.At(x, y);
            // Once one pixel holds a NaN or an infinity, the flag stays false for the whole
            // picture.
            look.mFinite = look.mFinite && std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) && std::isfinite(p.a);
            look.mCoverage += p.a;
            look.mColor += glm::dvec3(p) * double(p.a);
            look.mCentroid += glm::dvec2(x + 0.5, y + 0.5) * double(p.a);
        }
    }
    // An empty picture keeps its zero colour and centroid; dividing would turn them into NaN. The
    // hidden-model case relies on measuring such a picture.
    if (look.mCoverage > 0) {
        look.mColor /= look.mCoverage;
        look.mCentroid /= look.mCoverage;
    }
    return look;
}

// The spread between the largest and smallest channel: 0 for any grey, 0.4 for the grid's colour
// (0.7, 0.4, 0.3).
double Saturation(glm::dvec3 c)
{
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

// The members are public because the cases reach them through an EffectsTest&, and a test body,
// being a derived class, may not use protected members through a reference to its base.
class EffectsTest : public SplatSceneTest {
public:
    // A grid of warm splats.
    void SetUp() override
    {
        SplatSceneTest::SetUp();
        // A skip inside the base's SetUp returns only from that function, so this one has to stop
        // by itself before it makes an asset.
        if (IsSkipped())
            return;
        mAsset = MakeAsset(SplatGrid({0.7f, 0.4f, 0.3f}, 3.0f, glm::vec3(std::log(2.0f))), 0, Quality(0));
        mInfo = MakeDrawInfo(64, 64, 100.0f, glm::mat4(1.0f));
    }

    // Draws with whatever the packs and mInfo hold at the moment. The name goes into the saved
    // picture's name, so each shot needs its own.
    Look Shoot(const std::string& name)
    {
        const Image image = Draw(mInfo, {OneInstance(*mAsset)});
        image.Save("Effect" + name);
        return Measure(image);
    }

    std::unique_ptr<GaussianSplatAsset::Asset> mAsset;
    qe::DrawInfo mInfo;
    ScenePacks& Packs() { return mPacks; }
};

// The helper of the same name in the switches' source has internal linkage and cannot be used from
// here.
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
    // Many cases compare against a share of the base coverage, which would mean nothing if the
    // base were nearly empty.
    ASSERT_GT(base.mCoverage, 10.0);
    struct Case {
        const char* name;
        std::function<void(EffectsTest&)> apply;
        std::function<bool(const Look& base, const Look& look)> expect;
    };
    std::vector<qe::LightInfo> lights(1);
    // The crop bounds follow from the grid. A sphere of half size 15 about its middle holds the
    // centres at distances 0, 10 and 14.1, which are 9 of 25 or 36 percent, between the limits of
    // 20 and 50; inverted, the other 64 percent remain, between 50 and 80. The plane at 5 removes
    // the rows at 10 and 20, which pulls the centroid towards smaller y.
    const Case cases[] = {
        {"HiddenModel", [](EffectsTest& t) { switches::HideModel(t.Packs()); },
         [](const Look&, const Look& l) { return l.mCoverage == 0.0; }},
        {"CropSphere",
         [](EffectsTest& t) { switches::CropSphere(t.Packs(), {0, 0, 100}, 15); },
         [](const Look& b, const Look& l) { return l.mCoverage < 0.5 * b.mCoverage && l.mCoverage > 0.2 * b.mCoverage; }},
        {"CropSphereInverted",
         [](EffectsTest& t) { switches::CropSphere(t.Packs(), {0, 0, 100}, 15, true); },
         [](const Look& b, const Look& l) { return l.mCoverage > 0.5 * b.mCoverage && l.mCoverage < 0.8 * b.mCoverage; }},
        {"CropYPlane",
         [](EffectsTest& t) { switches::CropYPlane(t.Packs(), 5.0f); },
         [](const Look& b, const Look& l) { return l.mCentroid.y < b.mCentroid.y - 2.0; }},
        {"Brightness", [](EffectsTest& t) { switches::Grade(t.Packs(), switches::kBrightness, 0.2f); },
         [](const Look& b, const Look& l) { return l.mColor.g > b.mColor.g + 0.15; }},
        {"Contrast", [](EffectsTest& t) { switches::Grade(t.Packs(), switches::kContrast, 0.5f); },
         [](const Look& b, const Look& l) { return l.mColor.r > b.mColor.r + 0.05 && l.mColor.b < b.mColor.b - 0.05; }},
        {"TemperatureWarm", [](EffectsTest& t) { switches::Grade(t.Packs(), switches::kTemperature, 3000.0f); },
         [](const Look& b, const Look& l) { return l.mColor.r > b.mColor.r + 0.05 && l.mColor.b < b.mColor.b - 0.02; }},
        {"Hue", [](EffectsTest& t) { switches::Grade(t.Packs(), switches::kHue, 0.5f); },
         [](const Look& b, const Look& l) { return l.mColor.b > b.mColor.b + 0.1 && l.mColor.r < b.mColor.r - 0.1; }},
        {"Desaturate", [](EffectsTest& t) { switches::Grade(t.Packs(), switches::kSaturation, -1.0f); },
         [](const Look&, const Look& l) { return Saturation(l.mColor) < 0.01; }},
        {"Vibrance", [](EffectsTest& t) { switches::Grade(t.Packs(), switches::kVibrance, 1.0f); },
         [](const Look& b, const Look& l) { return Saturation(l.mColor) > Saturation(b.mColor) + 0.1; }},
        {"SplatColorNormal",
         [](EffectsTest& t) { switches::SplatColor(t.Packs(), 0, {0, 0, 1}, {0, 0, 100}, 100); },
         [](const Look&, const Look& l) { return l.mColor.b > 0.9 && l.mColor.r < 0.1; }},
        {"SplatOpacity",
         [](EffectsTest& t) { switches::SplatOpacity(t.Packs(), 0.2f, {0, 0, 100}, 100); },
         [](const Look& b, const Look& l) { return l.mCoverage < 0.4 * b.mCoverage; }},
        {"SplatScale",
         [](EffectsTest& t) { switches::SplatScale(t.Packs(), 2.0f, {0, 0, 100}, 100); },
         [](const Look& b, const Look& l) { return l.mCoverage > 1.8 * b.mCoverage; }},
        {"DisplacementOffset",
         [](EffectsTest& t) { switches::Displace(t.Packs(), {0, 10, 0}, {0, 0, 100}, 100); },
         [](const Look& b, const Look& l) { return l.mCentroid.y > b.mCentroid.y + 5.0; }},
        {"Noise",
         [](EffectsTest& t) { switches::Noise(t.Packs(), {8, 8, 0}, 0.13f, {0, 0, 100}, 100); },
         [](const Look& b, const Look& l) { return glm::length(l.mCentroid - b.mCentroid) > 0.2 || std::abs(l.mCoverage - b.mCoverage) > 1.0; }},
        {"AmbientLight",
         [&lights](EffectsTest& t) {
             // Half-grey light at intensity 1 should halve the colour; red is checked to within
             // 0.02.
             lights[0].mType = qe::LightType::Ambient;
             lights[0].mColor = {0.5f, 0.5f, 0.5f, 1.0f};
             lights[0].mIntensity = 1.0f;
             t.mInfo.mLights = lights;
         },
         [](const Look& b, const Look& l) { return std::abs(l.mColor.r - 0.5 * b.mColor.r) < 0.02; }},
        {"ParallelLightWithoutDirection",
         [&lights](EffectsTest& t) {
             // Clears what the ambient case left in the shared light, so no direction is set. The
             // check asks only for finite pixels and some coverage.
             lights[0] = {};
             lights[0].mType = qe::LightType::Parallel;
             lights[0].mColor = {1, 1, 1, 1};
             lights[0].mIntensity = 1.0f;
             t.mInfo.mLights = lights;
         },
         [](const Look&, const Look& l) { return l.mFinite && l.mCoverage > 0.0; }},
        {"DepthOutput",
         [](EffectsTest& t) {
             // The grid's depth of 100 lies midway between 50 and 150. The coverage must total
             // 4,096, as when every pixel of the 64 x 64 picture has alpha 1, including those no
             // splat reaches.
             Set(t.Packs().Common(), 12, int32_t{1});
             Set(t.Packs().Common(), 16, 50.0f);
             Set(t.Packs().Common(), 20, 150.0f);
         },
         [](const Look&, const Look& l) { return l.mCoverage == 64.0 * 64.0 && l.mColor.r > 0.5 && l.mColor.r < 1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both resets come before the edit, or they would wipe it. Without them an earlier case
        // would leak into later ones: the hidden model would leave every later picture empty, and
        // the lights would stay on.
        mPacks.Reset();
        mInfo = MakeDrawInfo(64, 64, 100.0f, glm::mat4(1.0f));
        c.apply(*this);
        const Look look = Shoot(c.name);
        // The condition is a plain function that yields only true or false, so the measured values
        // are printed to show how far off a failure is.
        EXPECT_TRUE(c.expect(base, look)) << "coverage " << look.mCoverage << " colour " << look.mColor.r << ", "
                                          << look.mColor.g << ", " << look.mColor.b << " centroid " << look.mCentroid.x
                                          << ", " << look.mCentroid.y;
    }
}

} // namespace
} // namespace brimlow::test
