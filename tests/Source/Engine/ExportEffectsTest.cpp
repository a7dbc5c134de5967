/*
 * Tests that the effects and lights applied to a model when it is drawn are baked into the records
 * an export returns. A table of cases drives one loop: reset the state, switch on one effect,
 * export, then draw. The averaged records are compared with a baseline taken before any case ran.
 * The records are then turned back into splats and drawn with the effects off, and that picture
 * must match the first. Export and drawing read the same packs and lights, so nothing may change
 * these between the two steps.
 */
#include "EffectSwitches.h"

#include "Brimlow/GaussianSplatRenderer.h"
#include "Render.h"

#include <cmath>
#include <functional>

namespace brimlow::test {
namespace {

// The degree-0 spherical harmonic, 1 / (2 sqrt(pi)). A colour is 0.5 + kC0 * dc, so a DC term of
// about 0.3545 means 0.6.
constexpr double kC0 = 0.28209479;
constexpr int kDegree = 1;
// Coefficients per channel beyond the DC term: (1 + 1)^2 - 1 = 3 for degree 1. It has to change
// together with kDegree.
constexpr int kRest = 3;

// Records hold opacity as a logit; this gives the value between 0 and 1, on which a factor such as
// 0.25 can be checked.
float Sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

// What an export holds, averaged over the records it keeps: position, colour (DC term as a
// colour), the view-dependent z coefficient of each channel, opacity and size.
struct Summary {
    int mKept = 0;
    glm::dvec3 mPosition{0};
    glm::dvec3 mColor{0};
    glm::dvec3 mRestZ{0};
    double mOpacity = 0;
    double mScale = 0;
};

// Opacity and scale are converted before they are summed, because the mean of logits or logarithms
// is not the mean of the values. Skipped records count for nothing.
Summary Summarize(const std::vector<ExportSplatData>& records)
{
    Summary s;
    for (const ExportSplatData& r : records) {
        if (r.skip != 0)
            continue;
        ++s.mKept;
        s.mPosition += glm::dvec3(r.pos[0], r.pos[1], r.pos[2]);
        s.mColor += 0.5 + kC0 * glm::dvec3(r.dc0[0], r.dc0[1], r.dc0[2]);
        // Index 1 is the z term, the coefficients of degree 1 being ordered y, z, x.
        s.mRestZ += glm::dvec3(r.shR[1], r.shG[1], r.shB[1]);
        s.mOpacity += Sigmoid(r.opacity);
        s.mScale += std::exp(r.scale[0]);
    }
    // With no record kept, the sums stay zero instead of being divided by zero; the hidden model
    // case ends here.
    if (s.mKept > 0) {
        const double n = s.mKept;
        s.mPosition /= n;
        s.mColor /= n;
        s.mRestZ /= n;
        s.mOpacity /= n;
        s.mScale /= n;
    }
    return s;
}

// The kept records as the splats of a model file, as the scene export writes them.
std::vector<fixtures::Splat> Reload(const std::vector<ExportSplatData>& records)
{
    std::vector<fixtures::Splat> splats;
    for (const ExportSplatData& r : records) {
        if (r.skip != 0)
            continue;
        fixtures::Splat s;
        s.mPosition = {r.pos[0], r.pos[1], r.pos[2]};
        s.mDc = {r.dc0[0], r.dc0[1], r.dc0[2]};
        // A splat's mRest is planar: all of red's coefficients, then green's, then blue's. Only
        // the first kRest of each record array are taken, giving the 9 floats an asset of degree 1
        // is built from.
        for (const float* channel : {r.shR, r.shG, r.shB})
            s.mRest.insert(s.mRest.end(), channel, channel + kRest);
        s.mOpacity = r.opacity;
        s.mLogScale = {r.scale[0], r.scale[1], r.scale[2]};
        s.mRotation = {r.rot[0], r.rot[1], r.rot[2], r.rot[3]};
        splats.push_back(s);
    }
    return splats;
}

// The largest difference of two pictures, premultiplied.
float Difference(const Image& a, const Image& b)
{
    float largest = 0.0f;
    for (int32_t y = 0; y < a.mHeight; ++y) {
        for (int32_t x = 0; x < a.mWidth; ++x) {
            const glm::vec4 p = a.At(x, y), q = b.At(x, y);
            // Colour is weighted by alpha first, so two pixels with zero alpha are equal whatever
            // colour they hold.
            const glm::vec4 d = glm::abs(glm::vec4(glm::vec3(p) * p.a, p.a) - glm::vec4(glm::vec3(q) * q.a, q.a));
            largest = std::max({largest, d.r, d.g, d.b, d.a});
        }
    }
    return largest;
}

// Holds the asset and the drawing state that the cases modify. Its members are public because the
// cases are lambdas that reach the fixture through a reference.
class ExportEffectsTest : public SplatSceneTest {
public:
    // A 5 x 5 grid of flat splats facing the camera, 10 units apart, 100 units in front of it,
    // whose colour changes with the viewing direction (a degree-1 term along z).
    void SetUp() override
    {
        SplatSceneTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked again
        // before any asset is made.
        if (IsSkipped())
            return;
        std::vector<fixtures::Splat> splats = SplatGrid({0.6f, 0.45f, 0.3f}, 2.0f, {std::log(2.0f), std::log(2.0f), std::log(0.5f)});
        for (fixtures::Splat& s : splats) {
            // Positions run from -20 to 20, so x and y lie between -0.1 and 0.1.
            const float x = s.mPosition.x / 200.0f, y = s.mPosition.y / 200.0f;
            // Three values each for red, green and blue. The middle ones, -0.3, 0.2 and -0.1, are
            // the z terms that Summary averages; they differ by channel, so a mix-up of channels
            // shows.
            s.mRest = {0.0f, -0.3f, x, 0.0f, 0.2f, 0.0f, y, -0.1f, 0.0f};
        }
        mAsset = MakeAsset(splats, kDegree, Quality(0));
        mInfo = MakeDrawInfo(64, 64, 100.0f, glm::mat4(1.0f));
    }

    // Exports one instance under the packs and lights as they stand at the call, so an effect must
    // be applied beforehand.
    std::vector<ExportSplatData> Export(const GaussianSplatAsset::Asset& asset)
    {
        ModelInfo model;
        model.mAsset = &asset;
        model.mInstances = {ExportInstance(1)};
        return GetCachedGaussianSplatRenderer(GetDevice()).ExportData(mPacks.Get(), mInfo.mLights, {model});
    }

    ScenePacks& Packs() { return mPacks; }

    std::unique_ptr<GaussianSplatAsset::Asset> mAsset;
    qe::DrawInfo mInfo;
    // The lights a case sets, kept in the fixture so that they outlast the lambda that made them.
    std::vector<qe::LightInfo> mLights;
};

// Each case switches on one effect (or light) of the drawing. The export must change its records
// the way the effect's name says, and carry what the drawing shows: the exported splats, loaded
// as a model and drawn with every effect off and no lights, give the picture the original model
// gives with the effect.
TEST_F(ExportEffectsTest, ExportCarriesWhatTheDrawingShows)
{
    // The baseline has to be taken here, while no effect or light is set.
    const Summary base = Summarize(Export(*mAsset));
    ASSERT_EQ(base.mKept, 25);
    const Image unchanged = Draw(mInfo, {OneInstance(*mAsset)});
    struct Case {
        const char* name;
        std::function<void(ExportEffectsTest&)> apply;
        std::function<bool(const Summary& base, const Summary& now)> expect;
        float tolerance = 0.02f; // largest picture difference
    };
    // The expected values follow from the grid. CropSphere, for example, has radius 15: splats at
    // (10, 10) are 14.1 from its centre and stay, those at 20 go, which leaves 3 x 3 = 9.
    const Case cases[] = {
        {"NoEffect", [](ExportEffectsTest&) {},
         [](const Summary& b, const Summary& s) {
             // Exact equality is meant: the same input exported twice must give the same numbers.
             return s.mKept == b.mKept && s.mColor == b.mColor && s.mRestZ == b.mRestZ && s.mPosition == b.mPosition;
         }},
        {"HiddenModel", [](ExportEffectsTest& t) { switches::HideModel(t.Packs()); },
         [](const Summary&, const Summary& s) { return s.mKept == 0; }},
        {"CropSphere",
         [](ExportEffectsTest& t) { switches::CropSphere(t.Packs(), {0, 0, 100}, 15); },
         [](const Summary&, const Summary& s) { return s.mKept == 9; }},
        {"DisplacementOffset",
         [](ExportEffectsTest& t) { switches::Displace(t.Packs(), {0, 10, 0}, {0, 0, 100}, 100); },
         [](const Summary& b, const Summary& s) { return std::abs(s.mPosition.y - b.mPosition.y - 10.0) < 1e-3; }},
        {"Noise",
         [](ExportEffectsTest& t) { switches::Noise(t.Packs(), {8, 8, 0}, 0.13f, {0, 0, 100}, 100); },
         [](const Summary& b, const Summary& s) {
             // The noise has no z component, so only x and y may move.
             return glm::length(s.mPosition - b.mPosition) > 0.1 && std::abs(s.mPosition.z - b.mPosition.z) < 1e-3;
         }},
        {"SplatOpacity",
         [](ExportEffectsTest& t) { switches::SplatOpacity(t.Packs(), 0.25f, {0, 0, 100}, 100); },
         [](const Summary& b, const Summary& s) { return std::abs(s.mOpacity - 0.25 * b.mOpacity) < 0.01; }},
        {"SplatScale",
         [](ExportEffectsTest& t) { switches::SplatScale(t.Packs(), 2.0f, {0, 0, 100}, 100); },
         [](const Summary& b, const Summary& s) { return std::abs(s.mScale - 2.0 * b.mScale) < 0.01 * b.mScale; }},
        {"Brightness", [](ExportEffectsTest& t) { switches::Grade(t.Packs(), switches::kBrightness, 0.2f); },
         [](const Summary& b, const Summary& s) {
             // An added constant does not depend on direction, so it belongs in the DC term alone.
             return glm::length(s.mColor - b.mColor - 0.2) < 1e-3 && glm::length(s.mRestZ - b.mRestZ) < 1e-4;
         }},
        {"Contrast", [](ExportEffectsTest& t) { switches::Grade(t.Packs(), switches::kContrast, 0.5f); },
         [](const Summary& b, const Summary& s) {
             // A gain of 1.5 about 0.5 takes red from 0.6 to 0.65 and blue from 0.3 to 0.2, and
             // scales the z terms by 1.5.
             return s.mColor.r > b.mColor.r + 0.04 && s.mColor.b < b.mColor.b - 0.09 &&
                    std::abs(s.mRestZ.r - 1.5 * b.mRestZ.r) < 1e-3;
         }},
        {"TemperatureWarm", [](ExportEffectsTest& t) { switches::Grade(t.Packs(), switches::kTemperature, 3000.0f); },
         [](const Summary& b, const Summary& s) {
             // Red's z term starts at -0.3, so a gain on red makes it more negative; passing -0.35
             // takes a gain above about 1.17.
             return s.mColor.r > b.mColor.r + 0.05 && s.mColor.b < b.mColor.b - 0.02 && s.mRestZ.r < b.mRestZ.r - 0.05;
         }},
        {"Hue", [](ExportEffectsTest& t) { switches::Grade(t.Packs(), switches::kHue, 0.5f); },
         [](const Summary& b, const Summary& s) { return s.mColor.b > b.mColor.b + 0.1 && s.mColor.r < b.mColor.r - 0.1; }},
        {"Desaturate", [](ExportEffectsTest& t) { switches::Grade(t.Packs(), switches::kSaturation, -1.0f); },
         [](const Summary&, const Summary& s) {
             // Grey needs equal view-dependent terms as well, or the splat would take on colour
             // from other directions.
             return std::abs(s.mColor.r - s.mColor.b) < 1e-3 && std::abs(s.mRestZ.r - s.mRestZ.b) < 1e-3;
         }},
        {"Vibrance", [](ExportEffectsTest& t) { switches::Grade(t.Packs(), switches::kVibrance, 1.0f); },
         [](const Summary& b, const Summary& s) { return s.mColor.r - s.mColor.b > b.mColor.r - b.mColor.b + 0.1; }},
        {"SplatColorNormal",
         [](ExportEffectsTest& t) { switches::SplatColor(t.Packs(), 0, {0, 0, 1}, {0, 0, 100}, 100); },
         [](const Summary&, const Summary& s) {
             // A replaced colour is the same from every direction, so the z terms must vanish.
             return glm::length(s.mColor - glm::dvec3(0, 0, 1)) < 1e-3 && glm::length(s.mRestZ) < 1e-4;
         }},
        {"SplatColorMultiply",
         [](ExportEffectsTest& t) { switches::SplatColor(t.Packs(), 2, {1.0f, 0.5f, 0.5f}, {0, 0, 100}, 100); },
         [](const Summary& b, const Summary& s) {
             // Green's colour goes from 0.45 to 0.225 and its z term from 0.2 to 0.1, while red,
             // multiplied by 1, stays.
             return std::abs(s.mColor.g - 0.5 * b.mColor.g) < 1e-3 && std::abs(s.mRestZ.g - 0.5 * b.mRestZ.g) < 1e-3 &&
                    std::abs(s.mColor.r - b.mColor.r) < 1e-3;
         }},
        {"AmbientLight",
         [](ExportEffectsTest& t) {
             qe::LightInfo light;
             light.mType = qe::LightType::Ambient;
             light.mColor = {0.5f, 0.5f, 0.5f, 1.0f};
             light.mIntensity = 1.0f;
             t.mInfo.mLights = t.mLights = {light};
         },
         [](const Summary& b, const Summary& s) {
             // Light multiplies the whole colour, so the DC colour and the z terms are both
             // halved.
             return glm::length(s.mColor - 0.5 * b.mColor) < 1e-3 && glm::length(s.mRestZ - 0.5 * b.mRestZ) < 1e-3;
         }},
        {"ParallelLight",
         [](ExportEffectsTest& t) {
             qe::LightInfo light;
             light.mType = qe::LightType::Parallel;
             light.mColor = {1.0f, 0.5f, 0.25f, 1.0f};
             light.mDirection = {0.0f, 0.0f, 1.0f, 0.0f};
             light.mIntensity = 1.0f;
             t.mInfo.mLights = t.mLights = {light};
         },
         [](const Summary& b, const Summary& s) {
             // The light runs along z, the thin axis of the splats, and its colour is expected at
             // full strength: red stays, blue falls from 0.3 to 0.075.
             return std::abs(s.mColor.r - b.mColor.r) < 1e-3 && std::abs(s.mColor.b - 0.25 * b.mColor.b) < 1e-3;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Packs, draw info and lights all start afresh, otherwise effects would pile up from case
        // to case.
        mPacks.Reset();
        mInfo = MakeDrawInfo(64, 64, 100.0f, glm::mat4(1.0f));
        mLights.clear();
        c.apply(*this);
        const std::vector<ExportSplatData> records = Export(*mAsset);
        const Summary summary = Summarize(records);
        EXPECT_TRUE(c.expect(base, summary))
            << "kept " << summary.mKept << " position " << summary.mPosition.x << ", " << summary.mPosition.y << ", "
            << summary.mPosition.z << " colour " << summary.mColor.r << ", " << summary.mColor.g << ", "
            << summary.mColor.b << " z term " << summary.mRestZ.r << ", " << summary.mRestZ.g << ", "
            << summary.mRestZ.b << " opacity " << summary.mOpacity << " scale " << summary.mScale;

        const Image drawn = Draw(mInfo, {OneInstance(*mAsset)});
        drawn.Save(std::string("Export") + c.name + "Drawn");
        if (summary.mKept == 0) {
            // A hidden model must leave the picture entirely empty. There are no splats to reload,
            // so the case ends here.
            EXPECT_EQ(Difference(drawn, Image{64, 64, std::vector<float>(64 * 64 * 4, 0.0f)}), 0.0f);
            continue;
        }
        // Without this check, a case whose effect reached neither the drawing nor the export could
        // still pass the final comparison.
        if (std::string(c.name) != "NoEffect") {
            EXPECT_GT(Difference(drawn, unchanged), 0.05f) << "the effect must show in the drawing";
        }
        const auto reloaded = MakeAsset(Reload(records), kDegree, Quality(0));
        // The reloaded splats already contain the effect. Left on, it would apply twice: an
        // opacity factor of 0.25 would become 0.0625. The camera in mInfo stays, so both pictures
        // share one view.
        mPacks.Reset();
        mInfo.mLights = {};
        const Image exported = Draw(mInfo, {OneInstance(*reloaded)});
        exported.Save(std::string("Export") + c.name + "Reloaded");
        EXPECT_LT(Difference(drawn, exported), c.tolerance);
    }
}

} // namespace
} // namespace brimlow::test
