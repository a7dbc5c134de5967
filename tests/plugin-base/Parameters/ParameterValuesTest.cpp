// Value getters, setters, properties and the spatial conversions between them.
#include "ParameterFakes.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace qe::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The host side's scales for a scene of the given size.
SpatialValues SceneScales(float width, float height)
{
    // X is divided by the width, Y and Z both by the height. For 1920 x 1080 a host depth of 540
    // therefore becomes 0.5, the same as a Y of 540.
    SpatialValues spatial;
    spatial.mUseRelativeScale = true;
    spatial.mRelativeScale = {static_cast<float>(1.0 / width), static_cast<float>(1.0 / height),
                              static_cast<float>(1.0 / height)};
    return spatial;
}

// Scales are single-precision reciprocals: compare within a few float steps.
void ExpectVec3Near(const glm::vec3& actual, const glm::vec3& expected)
{
    // The tolerance is absolute up to a magnitude of 1 and relative above it: 0.5 may be off by
    // 0.000001, 960 by about 0.00096.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6 * std::max(1.0f, std::abs(expected[i]))) << i;
}

// The plain value is the host's own number, while the raw value is scaled to the scene, and only
// for sliders with a coordinate flag.
TEST(ParameterValues, ScalarReadsConvertOnlyCoordinateSliders)
{
    struct Case {
        json flags;
        double host;
        double plain;
        double raw;
    };
    // With both the X and the Y flag set, X wins whatever their order: 960 / 1920 gives 0.5, where
    // the Y scale would give about 0.89. The absolute flag turns scaling off, so raw stays 960.
    const Case cases[] = {
        {{"XCoordinate"}, 960.0, 960.0, 0.5},
        {{"YCoordinate"}, 540.0, 540.0, 0.5},
        {{"ZCoordinate"}, 540.0, 540.0, 0.5},
        {{"YCoordinate", "XCoordinate"}, 960.0, 960.0, 0.5},
        {{"SerializeAbsoluteCoordinate", "XCoordinate"}, 960.0, 960.0, 960.0},
        {json::array(), 42.0, 42.0, 42.0},
    };
    for (const auto& [flags, host, plain, raw] : cases) {
        const auto manager = TestManager::Make(json::array({FloatSlider(1, {{"flags", flags}})}));
        FakeValues values;
        values.mDoubles[1] = host;
        const FakeGetter getter(*manager, values, SceneScales(1920, 1080));
        EXPECT_DOUBLE_EQ(getter.GetDouble(0), plain) << flags.dump();
        // The raw value went through a float reciprocal, so the check is relative; an exact double
        // comparison could fail on rounding alone.
        EXPECT_NEAR(getter.GetRawDouble(0), raw, 1e-6 * raw) << flags.dump();
        EXPECT_FLOAT_EQ(getter.GetFloat(0), static_cast<float>(plain));
    }
}

// Getters take positions in the description (0 to 3), while the fake host stores values by unique
// id (10, 20, 30, 40). The same vector is stored for two points and a color, so differences in the
// raw results come from the kind and flags of the entry.
TEST(ParameterValues, Vec3ReadsConvertPointsOnly)
{
    const auto manager = TestManager::Make(json::array(
        {Point3(10), Point3(20, {{"flags", {"SerializeAbsoluteCoordinate"}}}), Entry("Color", 30), Angle3D(40)}));
    FakeValues values;
    values.mVec3s[10] = values.mVec3s[20] = values.mVec3s[30] = {960.0f, 540.0f, 100.0f};
    // The angles of the Angle3D live under the ids after its own, 41 to 43. Id 42 is left unset
    // and reads as 0, which gives the middle component below.
    values.mDoubles[41] = 1.0;
    values.mDoubles[43] = 3.0;
    const FakeGetter getter(*manager, values, SceneScales(1920, 1080));
    // 960 / 1920 and 540 / 1080 both give 0.5; the depth uses the height as well, so 100 / 1080 is
    // about 0.093.
    ExpectVec3Near(getter.GetRawVec3(0), {0.5f, 0.5f, 100.0f / 1080.0f});
    ExpectVec3Near(getter.GetVec3(0), {960.0f, 540.0f, 100.0f});
    ExpectVec3Near(getter.GetRawVec3(1), {960.0f, 540.0f, 100.0f});
    ExpectVec3Near(getter.GetRawVec3(2), {960.0f, 540.0f, 100.0f});
    ExpectVec3Near(getter.GetRawVec3(3), {1.0f, 0.0f, 3.0f});
    // Four entries make 0 to 3 the valid positions; one past the end and a negative one are both
    // refused with an exception.
    EXPECT_THROW(getter.GetInt(4), std::out_of_range);
    EXPECT_THROW(getter.GetInt(-1), std::out_of_range);
}

// The mode matters only once a value needs conversion. The flagged slider fails even on a plain
// read, so GetDouble also depends on the mode, while the slider without flags still returns its
// stored 7.
TEST(ParameterValues, ProcessingModesOtherThanZeroFailForConvertedValuesOnly)
{
    const auto manager = TestManager::Make(json::array({FloatSlider(1, {{"flags", {"XCoordinate"}}}), FloatSlider(2)}));
    FakeValues values;
    values.mDoubles[2] = 7.0;
    // Mode 1 is a known mode whose conversion fails and names the parameter; 5 is not a known
    // mode, so its message names the mode instead.
    const std::pair<int32_t, std::string> cases[] = {{1, "Failed to get spacial parameter FloatSlider1"},
                                                     {5, "Unexpected spatial values processing mode of 5"}};
    for (const auto& [mode, message] : cases) {
        SpatialValues spatial;
        spatial.mMode = mode;
        const FakeGetter getter(*manager, values, spatial);
        try {
            getter.GetDouble(0);
            // Reaching this line means that no exception came. Without it, a read that succeeds
            // would let the test pass.
            ADD_FAILURE() << mode;
        } catch (const Exception& exception) {
            EXPECT_THAT(exception.what(), HasSubstr(message));
        }
        EXPECT_EQ(getter.GetRawDouble(1), 7.0);
    }
}

// The type of the first argument decides how many components come back: one for a double, two for
// a vec2. The three scales differ, so a wrong pick shows up in the result.
TEST(ParameterValues, ScaleComponentsOfScalarsAndVectors)
{
    const glm::vec3 scale(2.0f, 3.0f, 4.0f);
    // A scalar asked for the whole takes the X scale, here 2, since it has no axis of its own.
    EXPECT_EQ(SpatialValues::GetScaleComponents(1.0, scale, SpatialValueComponents::Whole), 2.0f);
    EXPECT_EQ(SpatialValues::GetScaleComponents(1.0, scale, SpatialValueComponents::Z), 4.0f);
    EXPECT_EQ(SpatialValues::GetScaleComponents(glm::vec2(1.0f), scale, SpatialValueComponents::Whole), glm::vec2(2, 3));
    // For a vec3, the value 2 is recognised but not supported, while 9 is not recognised at all,
    // hence the two messages.
    const std::pair<int32_t, std::string> vectorCases[] = {{2, "Unsupported spatial scale components of 2"},
                                                           {9, "Unexpected spatial scale components of 9"}};
    for (const auto& [components, message] : vectorCases) {
        try {
            SpatialValues::GetScaleComponents(glm::vec3(1.0f), scale, static_cast<SpatialValueComponents>(components));
            ADD_FAILURE() << components;
        } catch (const Exception& exception) {
            EXPECT_THAT(exception.what(), HasSubstr(message));
        }
    }
    // Scalars have their own check of the selector, so an out-of-range value has to fail there
    // too.
    EXPECT_THROW(SpatialValues::GetScaleComponents(1.0, scale, static_cast<SpatialValueComponents>(4)), Exception);
}

// Raw setters multiply by the scene size where raw getters divide by it; plain setters store the
// number as given. Colors and absolute sliders pass through both unchanged.
TEST(ParameterValues, SettersApplyTheInverseConversion)
{
    const auto manager = TestManager::Make(json::array(
        {FloatSlider(1, {{"flags", {"ZCoordinate"}}}),
         FloatSlider(2, {{"flags", {"ZCoordinate", "SerializeAbsoluteCoordinate"}}}),
         FloatSlider(3, {{"flags", {"XCoordinate"}}}), Entry("Color", 4), Point3(10)}));
    FakeValues values;
    const FakeSetter setter(*manager, values, SceneScales(2000, 1080));
    setter.SetRawDouble(0, 0.5);
    setter.SetRawDouble(1, 0.5);
    // This would store 500, but the plain write on the next line goes to the same slider and
    // replaces it. The raw write is repeated at the end, where its result can be checked.
    setter.SetRawDouble(2, 0.25);
    setter.SetDouble(2, 0.25);
    // Components above 1 and below 0 check that a color is neither scaled nor clamped on its way
    // to the host.
    setter.SetRawVec3(3, {0.5f, 2.0f, -1.0f});
    setter.SetRawVec3(4, {0.5f, 0.5f, 0.5f});
    // 0.5 * 1080 = 540 for the Z flag. The absolute slider beside it got the same 0.5 and keeps
    // it.
    EXPECT_NEAR(values.mDoubles.at(1), 540.0, 1e-3);
    EXPECT_DOUBLE_EQ(values.mDoubles.at(2), 0.5);
    EXPECT_DOUBLE_EQ(values.mDoubles.at(3), 0.25);
    EXPECT_EQ(values.mVec3s.at(4), glm::vec3(0.5f, 2.0f, -1.0f));
    // Half of the width 2000 is 1000; Y and Z both take half of the height, 540.
    ExpectVec3Near(values.mVec3s.at(10), {1000.0f, 540.0f, 540.0f});
    // The same slider and number as the plain write that left 0.25, now through the raw setter:
    // 0.25 * 2000 = 500.
    setter.SetRawDouble(2, 0.25);
    EXPECT_NEAR(values.mDoubles.at(3), 500.0, 1e-3);
}

// A write to a skipped entry is dropped without an error, so callers can set a value without first
// asking whether the host has it. A position outside the description is still an error.
TEST(ParameterValues, SettersIgnoreParametersTheHostDoesNotHave)
{
    const auto manager = TestManager::Make(
        json::array({Entry("Color", 1, {{"skipAPI", {"AE"}}}), FloatSlider(2, {{"skipConfigs", {"Release"}}}),
                     Point3(3, {{"skipAPI", {"AE"}}})}));
    FakeValues values;
    const FakeSetter setter(*manager, values);
    setter.SetVec3(0, glm::vec3(1.0f));
    setter.SetRawVec3(0, glm::vec3(1.0f));
    setter.SetDouble(1, 1.0);
    // This setter takes the description itself instead of a position, so the skip check has to
    // hold on this path as well.
    setter.SetPoint3(manager->GetDescriptions()[2], glm::vec3(1.0f));
    EXPECT_TRUE(values.mWrites.empty());
    // Position 3 is one past the three entries. Dropping writes covers known but skipped entries,
    // not bad positions.
    EXPECT_THROW(setter.SetInt(3, 1), std::out_of_range);
}

// A Point3 or Angle3D description of a given mode, built by hand: loading always gives mode 0
// (Point3) and mode 1 (Angle3D).
ParameterDescription Composite(ControlType control, int32_t mode)
{
    ParameterDescription description;
    description.mControl = control;
    description.mUniqueID = 100;
    // Skipped entries carry the index -1, so a real index marks the composite as one that the host
    // has.
    description.mParameterIndex = 1;
    // Each part gets its own id, so that the log of host calls tells which part was reached.
    const auto part = [](ControlType partControl, int32_t id) {
        ParameterDescription sub;
        sub.mControl = partControl;
        sub.mUniqueID = id;
        sub.mFullName = "part" + std::to_string(id);
        return sub;
    };
    if (control == ControlType::Point3) {
        auto settings = MakeUnique<ParameterPoint3Settings>();
        settings->mMode = mode;
        // Ids are fixed: 100 for the composite, 101 for the XY pair, 102 to 104 for X, Y and Z.
        // The Angle3D branch has no pair and leaves 101 out, so X, Y and Z keep the same ids in
        // both kinds.
        settings->mXY = part(ControlType::Point2, 101);
        settings->mX = part(ControlType::FloatSlider, 102);
        settings->mY = part(ControlType::FloatSlider, 103);
        settings->mZ = part(ControlType::FloatSlider, 104);
        // The description takes ownership here, so the settings must be filled in before this
        // move.
        description.mSettings = std::move(settings);
    } else {
        auto settings = MakeUnique<ParameterAngle3DSettings>();
        settings->mMode = mode;
        settings->mX = part(ControlType::Angle, 102);
        settings->mY = part(ControlType::Angle, 103);
        settings->mZ = part(ControlType::Angle, 104);
        description.mSettings = std::move(settings);
    }
    return description;
}

// The mode decides which host parameters hold a composite: 0 is one vector, 1 is an XY pair and a
// Z slider for points but three angles for an Angle3D, and 2 is three sliders for points only.
TEST(ParameterValues, CompositesAreReadAndWrittenByMode)
{
    // An empty manager is enough, because these calls take a description and need no lookup by
    // position.
    const auto manager = TestManager::Make(json::array());
    FakeValues values;
    // Each id holds different numbers, so the result shows its source: mode 1 gives (4, 5, 8) from
    // ids 101 and 104, mode 2 gives (6, 7, 8) from 102 to 104.
    values.mVec3s[100] = {1.0f, 2.0f, 3.0f};
    values.mVec2s[101] = {4.0f, 5.0f};
    values.mDoubles[102] = 6.0;
    values.mDoubles[103] = 7.0;
    values.mDoubles[104] = 8.0;
    const FakeGetter getter(*manager, values);
    EXPECT_EQ(getter.GetPoint3(Composite(ControlType::Point3, 0)), glm::vec3(1, 2, 3));
    EXPECT_EQ(getter.GetPoint3(Composite(ControlType::Point3, 1)), glm::vec3(4, 5, 8));
    EXPECT_EQ(getter.GetPoint3(Composite(ControlType::Point3, 2)), glm::vec3(6, 7, 8));
    EXPECT_EQ(getter.GetAngle3(Composite(ControlType::Angle3D, 0)), glm::vec3(1, 2, 3));
    EXPECT_EQ(getter.GetAngle3(Composite(ControlType::Angle3D, 1)), glm::vec3(6, 7, 8));
    EXPECT_THROW(getter.GetPoint3(Composite(ControlType::Point3, 3)), Exception);
    // Mode 2 is valid for a point but not for an angle, so the two kinds need separate checks.
    EXPECT_THROW(getter.GetAngle3(Composite(ControlType::Angle3D, 2)), Exception);

    FakeValues written;
    const FakeSetter setter(*manager, written);
    // The three writes share one log, which is compared in one go: two entries for mode 1, three
    // for mode 2 and one for the angle's mode 0. The order of the parts is part of the check.
    setter.SetPoint3(Composite(ControlType::Point3, 1), {1.0f, 2.0f, 3.0f});
    setter.SetPoint3(Composite(ControlType::Point3, 2), {1.0f, 2.0f, 3.0f});
    setter.SetAngle3(Composite(ControlType::Angle3D, 0), {1.0f, 2.0f, 3.0f});
    EXPECT_THAT(written.mWrites, ElementsAre("vec2 101", "double 104", "double 102", "double 103", "double 104", "vec3 100"));
    try {
        setter.SetAngle3(Composite(ControlType::Angle3D, 2), glm::vec3(0.0f));
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Unexpected Angle3 config."));
    }
}

// Showing and enabling have to reach every host part of a composite, or one of its controls would
// stay behind in the old state. Parts are chosen by mode, as for values.
TEST(ParameterValues, PropertiesReachTheHostPartsOfComposites)
{
    const auto manager = TestManager::Make(json::array());
    FakeProperties properties(*manager);
    properties.Show(Composite(ControlType::Point3, 2), false);
    EXPECT_THAT(properties.mCalls, ElementsAre("show 102", "show 103", "show 104"));
    EXPECT_FALSE(properties.IsVisible(Composite(ControlType::Point3, 2)));
    // The call above has hidden part 104, which mode 1 also uses for Z. The composite still reads
    // as visible, so a hidden Z alone does not hide it.
    EXPECT_TRUE(properties.IsVisible(Composite(ControlType::Point3, 1)));

    // The log is cleared between steps, so each comparison sees the calls of its own step.
    properties.mCalls.clear();
    properties.Enable(Composite(ControlType::Point3, 1), false);
    EXPECT_THAT(properties.mCalls, ElementsAre("enable 101", "enable 104"));
    EXPECT_FALSE(properties.IsEnabled(Composite(ControlType::Point3, 1)));

    properties.mCalls.clear();
    properties.SetLabel(Composite(ControlType::Angle3D, 1), "Turn");
    properties.Show(Composite(ControlType::Angle3D, 0), true);
    // The label goes to the X angle alone, not to all three, and is read back from there. In mode
    // 0 the composite is one host parameter, so the call goes to id 100 itself.
    EXPECT_THAT(properties.mCalls, ElementsAre("label 102", "show 100"));
    EXPECT_EQ(properties.GetLabel(Composite(ControlType::Angle3D, 1)), "Turn");
    EXPECT_THROW(properties.Show(Composite(ControlType::Point3, 5), true), Exception);
}

// A percent default is divided by 100 on reading, so 100 gives 1.0. The values count as already
// relative, so plain and raw reads agree even for a coordinate slider.
TEST(ParameterValues, DefaultsReadAsDescribedWithPercentAsFractions)
{
    const auto manager = TestManager::Make(json::array(
        {FloatSlider(1, {{"flags", {"DisplayPercent", "XCoordinate"}}, {"default", {{"value", 100}}}}), FloatSlider(2),
         Point3(3, {{"defaultCameraOffset", {{"value", true}}}}), Entry("Color", 8, {{"defaultRed", {{"value", 1}}}}),
         Entry("FilePath", 9), Entry("Popup", 10, {{"enum", {{"value", {"A"}}}}})}));
    const auto& defaults = manager->GetDefaultValuesGetter();
    EXPECT_DOUBLE_EQ(defaults.GetDouble(0), 1.0);
    EXPECT_DOUBLE_EQ(defaults.GetRawDouble(0), 1.0);
    EXPECT_DOUBLE_EQ(defaults.GetDouble(1), 0.0);
    // The camera offset default puts the point at the middle of the scene with no depth.
    EXPECT_EQ(defaults.GetVec3(2), glm::vec3(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(defaults.GetRawVec3(2), glm::vec3(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(defaults.GetRawVec3(3), glm::vec3(1.0f, 0.0f, 0.0f));
    // A path and a popup without a default read as an empty path and as the first choice.
    EXPECT_TRUE(defaults.GetFilePath(4).empty());
    EXPECT_EQ(defaults.GetEnumValue(5), 0);
}

// The adapter gives code that expects a current reader the values of one fixed time. Two ways of
// building it are checked: from a reader that stays with the caller, and from one handed over.
TEST(ParameterValues, AFrozenReaderReadsAtItsTime)
{
    const auto manager = TestManager::Make(json::array({FloatSlider(1, {{"flags", {"XCoordinate"}}})}));
    FakeValues values;
    values.mDoubles[1] = 100.0;
    const FakeTemporalGetter temporal(*manager, values);
    // This form is given the caller's reader, which is declared first and so outlives it.
    const ParameterCurrentValueGetterFromTemporal borrowed(*manager, SceneScales(1000, 1000), temporal, {20, 1, 24});
    // Reading the source at another time, 100 + 3, leaves the frozen reader at its own time: 100 +
    // 20 = 120.
    EXPECT_DOUBLE_EQ(temporal.GetDouble(0, {3, 1, 24}), 103.0);
    EXPECT_DOUBLE_EQ(borrowed.GetDouble(0), 120.0);
    // The scales come from the adapter's own spatial values: 120 / 1000 = 0.12.
    EXPECT_NEAR(borrowed.GetRawDouble(0), 0.12, 1e-6);
    // The temporary reader is passed as an owning pointer, so it lives as long as the adapter
    // does.
    const ParameterCurrentValueGetterFromTemporal owned(
        *manager, {}, MakeUnique<FakeTemporalGetter>(*manager, values), {5, 1, 24});
    EXPECT_DOUBLE_EQ(owned.GetDouble(0), 105.0);
}

} // namespace
} // namespace qe::test
