// The composition's camera and lights read through the host at the time of the current call.

#include "support/ThreadTime.h"
#include "support/InProcessCall.h"

#include "../Parameters/ParameterFakes.h"

#include "BrimlowHost/project/Project.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/PluginBase.h"

#include <glm/trigonometric.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using brimlow::test::InProcessCall;
using testing::HasSubstr;

AEGP_StreamVal2 OneD(double value)
{
    AEGP_StreamVal2 v{};
    v.one_d = value;
    return v;
}

AEGP_StreamVal2 ThreeD(double x, double y, double z)
{
    AEGP_StreamVal2 v{};
    v.three_d = {x, y, z};
    return v;
}

class CameraAndLightsAE : public ::testing::Test {
protected:
    CameraAndLightsAE()
    {
        auto& project = mCall.GetHost().GetProject();
        mComp = &project.AddComp("Main", 1920, 1080, 10.0, 30.0);
        mCall.AttachTo(project.AddSolidLayer(*mComp, "Splats"));
        mCall.SetUpPlugin();
        // The effect reads its clip planes from its own parameters.
        const qe::ParametersManagerBase& manager = *qe::GetPluginBase().GetParametersManagerBase();
        mCurrent = std::make_unique<qe::test::FakeGetter>(manager, mValues);
        mTemporal = std::make_unique<qe::test::FakeTemporalGetter>(manager, mValues);
        PF_InData& inData = mCall.GetInData();
        inData.width = 1920;
        inData.height = 1080;
        inData.time_scale = 30;
        inData.time_step = 1;
        inData.current_time = 60; // 2 seconds
    }

    brimlow::host::Layer& AddLight(AEGP_LightType type, double inPoint = 0.0, double duration = 10.0)
    {
        auto& light = mCall.GetHost().GetProject().AddLightLayer(*mComp, "Light", type);
        light.SetTimes(inPoint, duration, 0.0);
        return light;
    }

    qe::CameraInfo Camera() { return qe::GetPluginBase().GetCameraInfo(*mCurrent, *mTemporal); }
    std::vector<qe::LightInfo> Lights() { return qe::GetPluginBase().GetLights(); }

    InProcessCall mCall;
    brimlow::host::Comp* mComp = nullptr;
    qe::test::FakeValues mValues;
    std::unique_ptr<qe::test::FakeGetter> mCurrent;
    std::unique_ptr<qe::test::FakeTemporalGetter> mTemporal;
};

TEST_F(CameraAndLightsAE, WithoutCameraLayerTheDefaultCameraLooksAtTheLayerCentre)
{
    const qe::CameraInfo camera = Camera();
    EXPECT_EQ(camera.mCameraType, qe::CameraType::None);
    EXPECT_EQ(camera.mFocalLength, 1920.0f);
    EXPECT_EQ(camera.mView[3], glm::vec4(-960.0f, -540.0f, 1920.0f, 1.0f));
    EXPECT_EQ(glm::mat3(camera.mView), glm::mat3(1.0f));
}

TEST_F(CameraAndLightsAE, CameraLayersGiveTheirTypeZoomAndInverseTransform)
{
    const std::pair<AEGP_CameraType, qe::CameraType> cases[] = {
        {AEGP_CameraType_PERSPECTIVE, qe::CameraType::Perspective},
        {AEGP_CameraType_ORTHOGRAPHIC, qe::CameraType::Orthographic}};
    for (const auto& [hostType, type] : cases) {
        auto& layer = mCall.GetHost().GetProject().AddCameraLayer(*mComp, "Camera", hostType);
        layer.SetTimes(0.0, 10.0, 0.0);
        layer.GetStream(AEGP_LayerStream_ZOOM)->SetValue(OneD(1250.0));
        layer.GetStream(AEGP_LayerStream_POSITION)->SetValue(ThreeD(100.0, 50.0, -800.0));
        layer.GetStream(AEGP_LayerStream_ANCHORPOINT)->SetValue(ThreeD(100.0, 50.0, 0.0));
        const qe::CameraInfo camera = Camera();
        EXPECT_EQ(camera.mCameraType, type);
        EXPECT_EQ(camera.mFocalLength, 1250.0f);
        // The camera sits at the origin of its view, and looks down its own z axis at the point of interest.
        const glm::vec4 eye = camera.mView * glm::vec4(100.0f, 50.0f, -800.0f, 1.0f);
        const glm::vec4 target = camera.mView * glm::vec4(100.0f, 50.0f, 0.0f, 1.0f);
        EXPECT_NEAR(glm::length(glm::vec3(eye)), 0.0f, 1e-3f);
        EXPECT_NEAR(target.z, 800.0f, 1e-3f);
        mCall.GetHost().GetProject().ReorderLayer(layer, 5); // the next camera is the top one
        layer.SetFlag(AEGP_LayerFlag_VIDEO_ACTIVE, false);
    }
}

TEST_F(CameraAndLightsAE, LightsOfEveryTypeAreReadWhilePresentAndSwitchedOn)
{
    auto& spot = AddLight(AEGP_LightType_SPOT);
    spot.GetStream(AEGP_LayerStream_POSITION)->SetValue(ThreeD(0.0, 0.0, -100.0));
    spot.GetStream(AEGP_LayerStream_ANCHORPOINT)->SetValue(ThreeD(0.0, 0.0, 0.0));
    spot.GetStream(AEGP_LayerStream_INTENSITY)->SetValue(OneD(150.0));
    spot.GetStream(AEGP_LayerStream_LIGHT_FALLOFF_TYPE)->SetValue(OneD(2.0));
    auto& parallel = AddLight(AEGP_LightType_PARALLEL);
    parallel.GetStream(AEGP_LayerStream_POSITION)->SetValue(ThreeD(0.0, 0.0, 0.0));
    parallel.GetStream(AEGP_LayerStream_ANCHORPOINT)->SetValue(ThreeD(10.0, 0.0, 0.0));
    parallel.GetStream(AEGP_LayerStream_ROTATION)->SetValue(OneD(90.0));
    AddLight(AEGP_LightType_POINT).GetStream(AEGP_LayerStream_POSITION)->SetValue(ThreeD(5.0, 6.0, 7.0));
    AddLight(AEGP_LightType_AMBIENT);
    AddLight(AEGP_LightType_POINT).SetFlag(AEGP_LayerFlag_VIDEO_ACTIVE, false);
    AddLight(AEGP_LightType_POINT, 2.0, 8.0);          // starts exactly now: included
    AddLight(AEGP_LightType_POINT, 0.0, 2.0);          // ends exactly now: not included
    AddLight(AEGP_LightType_POINT, 0.0, 2.0 + 0.5 / 30); // ends within the frame: not included
    AddLight(AEGP_LightType_POINT, 2.5, 1.0);          // not yet started

    const std::vector<qe::LightInfo> lights = Lights();
    ASSERT_EQ(lights.size(), 5u);
    // Layer order: the last light added is the top layer, index 0.
    EXPECT_EQ(lights[0].mType, qe::LightType::Point);
    EXPECT_EQ(lights[1].mType, qe::LightType::Ambient);
    EXPECT_EQ(lights[1].mDirection, glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
    EXPECT_EQ(lights[2].mType, qe::LightType::Point);
    EXPECT_EQ(lights[2].mPosition, glm::vec4(5.0f, 6.0f, 7.0f, 1.0f));
    EXPECT_EQ(lights[2].mDirection, glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
    const qe::LightInfo& parallelLight = lights[3];
    EXPECT_EQ(parallelLight.mType, qe::LightType::Parallel);
    // (10, 0, 0) turned 90 degrees about z.
    EXPECT_NEAR(parallelLight.mDirection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(parallelLight.mDirection.y, 1.0f, 1e-6f);
    const qe::LightInfo& spotLight = lights[4];
    EXPECT_EQ(spotLight.mType, qe::LightType::Spot);
    EXPECT_EQ(spotLight.mPosition, glm::vec4(0.0f, 0.0f, -100.0f, 1.0f));
    EXPECT_EQ(spotLight.mDirection, glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(spotLight.mIntensity, 1.5f);
    EXPECT_EQ(spotLight.mFalloffType, qe::LightFalloff::Smooth);
    EXPECT_EQ(spotLight.mColor, glm::vec4(1.0f));
    EXPECT_EQ(spotLight.mConeAngle, 90.0f);
    EXPECT_EQ(spotLight.mConeFeather, 50.0f);
    EXPECT_EQ(spotLight.mFalloffDistance, 500.0f);
}

// The direction towards the point of interest is turned by Rx(X) * Ry(Y) * Rz(Z): Z first, then
// Y, then X. The expectation is formed here from the rotations written out by rows.
TEST_F(CameraAndLightsAE, LightDirectionsTurnAboutZThenYThenX)
{
    const auto turned = [](float x, float y, float z, glm::vec3 v) {
        const auto rows = [](float a, float b, float c, float d, float e, float f, float g, float h, float i) {
            return glm::transpose(glm::mat3(a, b, c, d, e, f, g, h, i));
        };
        const float rx = glm::radians(x), ry = glm::radians(y), rz = glm::radians(z);
        const glm::mat3 Rx = rows(1, 0, 0, 0, std::cos(rx), -std::sin(rx), 0, std::sin(rx), std::cos(rx));
        const glm::mat3 Ry = rows(std::cos(ry), 0, std::sin(ry), 0, 1, 0, -std::sin(ry), 0, std::cos(ry));
        const glm::mat3 Rz = rows(std::cos(rz), -std::sin(rz), 0, std::sin(rz), std::cos(rz), 0, 0, 0, 1);
        return glm::normalize(Rx * (Ry * (Rz * v)));
    };
    const struct {
        glm::vec3 angles; // X, Y and Z rotation in degrees
        glm::vec3 toInterest;
        glm::vec3 direction;
    } cases[] = {
        {{90, 90, 90}, {10, 0, 0}, {0, 0, 1}}, // Z takes x to y, Y keeps it, X takes y to z
        {{0, 90, 90}, {10, 0, 0}, {0, 1, 0}},
        {{90, 90, 0}, {10, 0, 0}, {0, 1, 0}},  // Y takes x to -z, X takes -z to y
        {{30, -45, 120}, {3, -4, 12}, turned(30, -45, 120, {3, -4, 12})},
    };
    const glm::vec3 position(5.0f, -3.0f, 2.0f);
    for (const auto& c : cases) {
        auto& light = AddLight(AEGP_LightType_PARALLEL);
        light.GetStream(AEGP_LayerStream_POSITION)->SetValue(ThreeD(position.x, position.y, position.z));
        const glm::vec3 interest = position + c.toInterest;
        light.GetStream(AEGP_LayerStream_ANCHORPOINT)->SetValue(ThreeD(interest.x, interest.y, interest.z));
        light.GetStream(AEGP_LayerStream_ROTATE_X)->SetValue(OneD(c.angles.x));
        light.GetStream(AEGP_LayerStream_ROTATE_Y)->SetValue(OneD(c.angles.y));
        light.GetStream(AEGP_LayerStream_ROTATION)->SetValue(OneD(c.angles.z));
        const glm::vec4 direction = Lights().at(0).mDirection;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(direction[axis], c.direction[axis], 1e-5f) << c.angles.x << " " << c.angles.y << " " << c.angles.z;
        EXPECT_EQ(direction.w, 0.0f);
        light.SetFlag(AEGP_LayerFlag_VIDEO_ACTIVE, false);
    }
}

TEST_F(CameraAndLightsAE, UnknownLightAndFalloffTypesFailTheRender)
{
    auto& light = AddLight(static_cast<AEGP_LightType>(4));
    try {
        Lights();
        FAIL();
    } catch (const qe::Exception& error) {
        EXPECT_EQ(error.GetCode(), qe::kErrInternalStructDamaged);
        EXPECT_THAT(error.what(), HasSubstr("Unexpected light type of 4."));
    }
    light.SetLightType(AEGP_LightType_POINT);
    light.GetStream(AEGP_LayerStream_LIGHT_FALLOFF_TYPE)->SetValue(OneD(7.0));
    EXPECT_THROW(Lights(), qe::Exception);
}

// The lights of a frame are read in time in proportion to the composition's layers: each of the
// calls the effect makes for a light finds the light's handle in constant time, and lights under a
// chain of parents as deep as the composition find their places in the world through the chain's
// places, each worked out once for the frame's time.
TEST_F(CameraAndLightsAE, TheLightsOfAFrameAreReadInTimeInProportionToTheLayers)
{
    using brimlow::test::kSizesRatio;
    const struct {
        const char* name;
        size_t small; // lights; the larger size holds kSizesRatio times as many
        bool underChain; // every light's parent is the bottom null of a chain of as many nulls
    } rows[] = {
        {"lights", 500, false},
        {"lights under a chain of as many nulls", 125, true},
    };
    auto& project = mCall.GetHost().GetProject();
    for (const auto& row : rows) {
        brimlow::host::Comp& comp = project.AddComp(row.name, 1920, 1080, 10.0, 30.0);
        mCall.AttachTo(project.AddSolidLayer(comp, "Splats"));
        brimlow::host::Layer* top = nullptr;       // of the chain: new nulls go above it
        brimlow::host::Layer* bottom = nullptr;    // of the chain: the lights' parent
        size_t lights = 0;
        const auto growTo = [&](size_t count) {
            for (; lights < count; ++lights) {
                auto& light = project.AddLightLayer(comp, "Light", AEGP_LightType_POINT);
                light.SetTimes(0.0, 10.0, 0.0);
                if (!row.underChain)
                    continue;
                auto& null = project.AddNullLayer(comp, "Null " + std::to_string(lights), 10.0);
                if (top != nullptr)
                    top->SetParent(&null);
                top = &null;
                bottom = bottom != nullptr ? bottom : &null;
                light.SetParent(bottom);
            }
        };
        // Each read at a time of its own: what is worked out for one frame is not another's.
        A_long frame = 0;
        const auto read = [&] {
            mCall.GetInData().current_time = ++frame;
            ASSERT_EQ(Lights().size(), lights);
        };
        growTo(row.small);
        const double small = brimlow::test::LeastThreadSeconds(read);
        growTo(row.small * kSizesRatio);
        const double large = brimlow::test::LeastThreadSeconds(read);
        EXPECT_LT(brimlow::test::GrowthPerUnit(row.small, small, row.small * kSizesRatio, large),
                  brimlow::test::kMostGrowthInProportion)
            << row.name << ": " << small * 1e3 << " ms for " << row.small << ", " << large * 1e3 << " ms for "
            << row.small * kSizesRatio;
    }
}

} // namespace
