/*
 * Checks how parameter values are translated between the host's records and the plug-in's own
 * units, for reading, for writing and for reading at a given time. The getters and setters take a
 * description's position from zero, and the manager maps it to a host index, which starts at 1
 * because the input layer holds 0. Most tests fill or inspect a HostRecords table directly. The
 * temporal test installs Checkout and Checkin instead, which produce values from the index and
 * time and log their calls in gCalls.
 */
#include "../ParameterFakes.h"
#include "support/InProcessCall.h"

#include "PluginBase/Parameters/AE/ParameterValueAccessAE.h"
#include "PluginBase/Parameters/Custom/AE/ArbHandlerAE.h"
#include "PluginBase/Ramp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numbers>

namespace qe::test {
namespace {

using brimlow::test::InProcessCall;
using testing::ElementsAre;
using testing::HasSubstr;

// Host records for a description list: index 0 the input layer, then one record per host index.
class HostRecords {
public:
    // Both vectors get their final size here. Growing mRecords later would move the records and
    // leave mPointers dangling. The records start zeroed, and tests rely on that for fields they
    // do not set.
    explicit HostRecords(size_t count) : mRecords(count), mPointers(count)
    {
        for (size_t i = 0; i < count; ++i)
            mPointers[i] = &mRecords[i];
    }
    PF_ParamDef& operator[](size_t index) { return mRecords[index]; }
    PF_ParamDef** Get() { return mPointers.data(); }

private:
    std::vector<PF_ParamDef> mRecords;
    std::vector<PF_ParamDef*> mPointers;
};

// The trailing numbers are host indices, not the positions passed to the getters. Angle3D at
// position 6 covers host indices 7 to 9, so the Checkbox at position 7 is host index 10. The last
// Checkbox, position 10, skips AE and has no host index, so 13 records cover the input layer and
// the rest.
json SampleParameters()
{
    return json::array({
        FloatSlider(1, {{"flags", {"DisplayPercent"}}}), // host index 1
        Entry("Angle", 2),                               // 2
        Entry("Popup", 3, {{"enum", {{"value", {"A", "B", "C"}}}}}), // 3
        Entry("Color", 4),                               // 4
        Entry("Point2", 5),                              // 5
        Point3(6),                                       // 6
        Angle3D(11),                                     // 7 to 9
        Entry("Checkbox", 15),                           // 10
        Entry("IntSlider", 16, {{"displayMin", {{"value", 0}}}, {"displayMax", {{"value", 9}}}}), // 11
        Entry("Custom", 17, {{"valueType", "Ramp"}, {"default", json::object()}, {"showControlIndex", 7}}), // 12
        Entry("Checkbox", 18, {{"skipAPI", {"AE"}}}),
    });
}

TEST(ParameterValueAccessAE, ReadsConvertTheHostsEncodings)
{
    InProcessCall call;
    const auto manager = TestManager::Make(SampleParameters());
    HostRecords records(13);
    // The slider shows percent, so the host's 50 is read as 0.5.
    records[1].u.fs_d.value = 50.0;
    records[2].u.ad.value = 5898240; // 90 degrees
    // The host counts popup choices from 1 and the plug-in from 0, so 1 is read as 0.
    records[3].u.pd.value = 1;
    // The first component is alpha; its odd value 7 must not show up in the colour that is read.
    records[4].u.cd.value = PF_Pixel{7, 255, 128, 0};
    // 2D points are 16.16 fixed point, whereas the 3D point in the next record holds plain
    // doubles.
    records[5].u.td = {100 << 16, 50 << 16, {}, 0, 0, 0};
    records[6].u.point3d_d = {960.0, 540.0, 100.0, 0, 0, 0};
    records[7].u.ad.value = 90 << 16;
    records[9].u.ad.value = -(45 << 16);
    records[10].u.bd.value = 1;
    records[11].u.sd.value = 7;
    const ParameterCurrentValueGetterAE getter(*manager, {}, records.Get());
    EXPECT_DOUBLE_EQ(getter.GetDouble(0), 0.5);
    EXPECT_DOUBLE_EQ(getter.GetDouble(1), std::numbers::pi / 2);
    EXPECT_EQ(getter.GetEnumValue(2), 0);
    const glm::vec3 color = getter.GetVec3(3);
    EXPECT_EQ(color, glm::vec3(1.0f, 128.0f / 255.0f, 0.0f));
    EXPECT_EQ(getter.GetVec2(4), glm::vec2(100.0f, 50.0f));
    EXPECT_EQ(getter.GetVec3(5), glm::vec3(960.0f, 540.0f, 100.0f));
    const glm::vec3 angles = getter.GetVec3(6);
    EXPECT_NEAR(angles.x, std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(angles.z, -std::numbers::pi / 4, 1e-6);
    EXPECT_TRUE(getter.GetBool(7));
    EXPECT_EQ(getter.GetInt(8), 7);
    try {
        // The description exists but was skipped for this host, so the lookup must fail instead of
        // reading a neighbouring record.
        getter.GetBool(10);
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.GetCode(), kErrInvalidIndex);
    }
}

TEST(ParameterValueAccessAE, PointsFollowTheDownsampling)
{
    InProcessCall call;
    // At half resolution the host reports downsampled coordinates, so reads divide by 1/2 and
    // writes multiply by it: 100 is read as 200, and 200 is written back as 100.
    call.GetInData().downsample_x = {1, 2};
    call.GetInData().downsample_y = {1, 2};
    const auto manager = TestManager::Make(SampleParameters());
    HostRecords records(13);
    records[5].u.td.x_value = 100 << 16;
    records[5].u.td.y_value = 50 << 16;
    records[6].u.point3d_d.x_value = 100.0;
    records[6].u.point3d_d.z_value = 10.0;
    const ParameterCurrentValueGetterAE getter(*manager, {}, records.Get());
    EXPECT_EQ(getter.GetVec2(4), glm::vec2(200.0f, 100.0f));
    // Depth is scaled as well, 10 to 20, so that the point keeps its proportions. The y value was
    // never set and stays 0.
    EXPECT_EQ(getter.GetVec3(5), glm::vec3(200.0f, 0.0f, 20.0f));
    const ParameterValueSetterAE setter(*manager, {}, records.Get());
    setter.SetVec2(4, {200.0f, 100.0f});
    EXPECT_EQ(records[5].u.td.x_value, 100 << 16);
    EXPECT_EQ(records[5].u.td.y_value, 50 << 16);
}

TEST(ParameterValueAccessAE, WritesEncodeAndMarkTheRecords)
{
    InProcessCall call;
    const auto manager = TestManager::Make(SampleParameters());
    HostRecords records(13);
    // A colour has no alpha on the plug-in side, so the write must leave the 9 that is already in
    // the record.
    records[4].u.cd.value.alpha = 9;
    const ParameterValueSetterAE setter(*manager, {}, records.Get());
    setter.SetDouble(0, 0.25);
    setter.SetDouble(1, std::numbers::pi / 2);
    setter.SetEnumValue(2, 2);
    setter.SetVec3(3, glm::vec3(0.5f, 1.5f, -1.0f));
    setter.SetVec3(6, {std::numbers::pi_v<float> / 2, 0.0f, -std::numbers::pi_v<float> / 4});
    setter.SetBool(7, true);
    // The slider's display range is 0 to 9, yet -3 is stored as it is: the setter does not clamp
    // to that range.
    setter.SetInt(8, -3);
    EXPECT_EQ(records[1].u.fs_d.value, 25.0);
    EXPECT_EQ(records[2].u.ad.value, 5898240);
    EXPECT_EQ(records[3].u.pd.value, 3);
    // The same clamping and truncation as for defaults: 0.5 becomes 127, 1.5 becomes 255 and -1
    // becomes 0.
    EXPECT_EQ(std::vector<int>({records[4].u.cd.value.alpha, records[4].u.cd.value.red, records[4].u.cd.value.green,
                                records[4].u.cd.value.blue}),
              std::vector<int>({9, 127, 255, 0}));
    EXPECT_EQ(records[7].u.ad.value, 5898240);
    EXPECT_EQ(records[9].u.ad.value, -2949120);
    EXPECT_EQ(records[10].u.bd.value, 1);
    EXPECT_EQ(records[11].u.sd.value, -3);
    // Writing Angle3D marks all three of its records, including index 8, whose angle was zero
    // before and after. The host needs the flag to take over a changed value.
    for (int index : {1, 2, 3, 4, 7, 8, 9, 10, 11})
        EXPECT_EQ(records[index].uu.change_flag, PF_ChangeFlag_CHANGED_VALUE) << index;
    EXPECT_EQ(records[5].uu.change_flag, PF_ChangeFlag_NONE);
}

TEST(ParameterValueAccessAE, CustomValuesAreReadAndWrittenInTheirHandle)
{
    InProcessCall call;
    const auto manager = TestManager::Make(SampleParameters());
    HostRecords records(13);
    // The record needs an existing handle before a custom value can be written. The test owns it
    // and disposes of it at the end.
    records[12].u.arb_d.value = ArbHandlerAE<Ramp>::Instance().Create();
    const Ramp ramp(Ramp::RampType::LinearOrHold, 0.0f, 0.5f);
    const ParameterValueSetterAE setter(*manager, {}, records.Get());
    setter.SetCustom(9, ramp);
    EXPECT_EQ(records[12].uu.change_flag, PF_ChangeFlag_CHANGED_VALUE);
    EXPECT_EQ(ParameterCurrentValueGetterAE(*manager, {}, records.Get()).GetCustomString(9), ramp.ToString());
    // Cleared so that the flag left by the successful write cannot hide what the failing one does.
    // Text that does not parse must throw before the record is marked.
    records[12].uu.change_flag = PF_ChangeFlag_NONE;
    EXPECT_ANY_THROW(setter.SetCustomString(9, "Ramp", "{broken"));
    EXPECT_EQ(records[12].uu.change_flag, PF_ChangeFlag_NONE);
    ArbHandlerAE<Ramp>::Instance().Dispose(records[12].u.arb_d.value);
}

TEST(ParameterValueAccessAE, ControlsWithoutTheValueKindAreRefused)
{
    InProcessCall call;
    const auto manager = TestManager::Make(SampleParameters());
    HostRecords records(13);
    // A custom description read as a double, a checkbox's description read as a vector.
    const ParameterCurrentValueGetterAE getter(*manager, {}, records.Get());
    try {
        // Position 7 is the Checkbox. The getter checks the control type first, so it throws
        // instead of reading the wrong member of the record's union.
        getter.GetDouble(7);
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Unsupported control type 12"));
    }
    EXPECT_THROW(getter.GetVec3(7), Exception);
    // Position 8 is the IntSlider, which is refused too: a double is not silently converted to an
    // integer.
    EXPECT_THROW(ParameterValueSetterAE(*manager, {}, records.Get()).SetDouble(8, 1.0), Exception);
}

// The host's checkout and checkin, recording the order of calls.
std::vector<std::string> gCalls;
PF_Err gCheckoutResult = PF_Err_NONE;

PF_Err Checkout(PF_ProgPtr, PF_ParamIndex index, A_long time, A_long, A_u_long, PF_ParamDef* param)
{
    // Logged before the result is examined, so refused checkouts appear in gCalls as well.
    gCalls.push_back(fmt::format("out {} @{}", index, time));
    if (gCheckoutResult != PF_Err_NONE)
        return gCheckoutResult;
    param->unused = index; // which parameter to check in again
    // Gives each index a predictable value: the slider yields ten times the time, and every other
    // index yields its own number in degrees.
    if (index == 1)
        param->u.fs_d.value = 10.0 * time;
    else
        param->u.ad.value = index << 16;
    return PF_Err_NONE;
}

PF_Err Checkin(PF_ProgPtr, PF_ParamDef* param)
{
    gCalls.push_back(fmt::format("in {}", param->unused));
    return PF_Err_NONE;
}

TEST(ParameterValueAccessAE, ReadsAtATimeCheckOutAndInAgain)
{
    InProcessCall call;
    call.GetInData().inter.checkout_param = &Checkout;
    call.GetInData().inter.checkin_param = &Checkin;
    gCalls.clear();
    gCheckoutResult = PF_Err_NONE;
    const auto manager = TestManager::Make(SampleParameters());
    const ParameterTemporalValueGetterAE temporal(*manager, {});
    // The three numbers are time, step and scale. Checkout turns time 3 into 30 percent.
    EXPECT_DOUBLE_EQ(temporal.GetDouble(0, {3, 1, 24}), 0.3); // percent: 30 is 0.3
    const glm::vec3 angles = temporal.GetVec3(6, {0, 1, 24});
    EXPECT_NEAR(angles.z, 9 * std::numbers::pi / 180, 1e-6);
    // A conversion that fails still checks the record in.
    EXPECT_THROW(temporal.GetDouble(7, {5, 1, 24}), Exception);
    // The Angle3D is read as its three angles, one checkout each.
    EXPECT_THAT(gCalls, ElementsAre("out 1 @3", "in 1", "out 7 @0", "in 7", "out 8 @0", "in 8", "out 9 @0", "in 9",
                                    "out 10 @5", "in 10"));

    gCalls.clear();
    gCheckoutResult = PF_Err_BAD_CALLBACK_PARAM;
    try {
        temporal.GetInt(8, {1, 1, 24});
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to call PF_CHECKOUT_PARAM(qe::InData(), index, time.mTime, "
                                                "time.mTimeStep, time.mTimeScale, &mDef)"));
        EXPECT_EQ(exception.GetCode(), PF_Err_BAD_CALLBACK_PARAM);
    }
    // A refused checkout has nothing to give back, so no "in" entry may follow it.
    EXPECT_THAT(gCalls, ElementsAre("out 11 @1"));

    // The current-value reader over a temporal one reads at the call's time.
    gCheckoutResult = PF_Err_NONE;
    // No time is passed to the reader below, so it has to take 7 from the call: 7 * 10 = 70
    // percent, read as 0.7.
    call.GetInData().current_time = 7;
    call.GetInData().time_scale = 24;
    const ParameterCurrentValueGetterFromTemporal current(*manager, {}, temporal);
    EXPECT_DOUBLE_EQ(current.GetDouble(0), 0.7);
}

} // namespace
} // namespace qe::test
