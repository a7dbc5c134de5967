// Parameter calls on the effect as a compositing host makes them: custom values through every
// arbitrary-data command, keyframes with their interpolation kinds, checkouts that hand out copies,
// parameter arrays at the call's time and the rules for UI updates.

#include "support/Flavour.h"
#include "support/ReplacedNew.h"

#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/project/ParameterValues.h"

#include "ae/EffectSuites.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brimlow::host;

// Host indices of the effect's model 1 parameters used here.
constexpr size_t kAlignScale = 8;     // float slider, percent
constexpr size_t kColorEnabled = 40;  // checkbox
constexpr size_t kColorGradient = 41; // custom: Gradient
constexpr size_t kColorRamp = 42;     // custom: Ramp
constexpr size_t kColorBlending = 43; // popup Normal|Add|Multiply

// Keys at 0.0 in one ramp and at 1.0 in the other make a blend easy to read: its key values equal
// the fraction of the way between them. The texts are compared with what the effect prints, so
// their spelling, field order and number format matter.
constexpr const char* kFlatRamp = R"({"interpolation":1,"keys":[[0.0,0.0],[1.0,0.0]],"type":0})";
constexpr const char* kRaisedRamp = R"({"interpolation":1,"keys":[[0.0,1.0],[1.0,1.0]],"type":0})";

// Each test gets its own host, loaded effect and instance on a solid layer, so keyframes and
// edited values never carry over from one test to the next.
class HostCallsTest : public ::testing::Test {
protected:
    // The global setup and the parameter setup come before the instance, whose values and streams
    // the tests look up by parameter index. The checks are EXPECT because ASSERT returns from the
    // function, which a constructor does not allow.
    HostCallsTest()
    {
        EXPECT_EQ(mRunner.GlobalSetup().error, PF_Err_NONE);
        EXPECT_EQ(mRunner.ParamsSetup().error, PF_Err_NONE);
        Comp& comp = mHost.GetProject().AddComp("Main", 1920, 1080);
        mInstance = &mRunner.AddInstance(mHost.GetProject().AddSolidLayer(comp, "Splats"));
    }
    // The instance goes while the runner, the module and the host still exist; members are
    // destroyed only after this body has run.
    ~HostCallsTest() override { mRunner.RemoveInstance(*mInstance); }

    CustomValues Custom(size_t index) { return CustomValues(mRunner, mInstance->values.at(index)); }
    Stream& StreamOf(size_t index) { return *mInstance->parameterStreams.at(index); }

    // Numbers, popup choices and checkboxes are all keyed through the same double, so a choice is
    // written as 1 or 3 and a switch as 0 or 1. A failed ASSERT leaves this helper only, and the
    // test that called it goes on.
    void Key(size_t index, double seconds, double value, KeyInterpolation interpolation = KeyInterpolation::Linear)
    {
        Keyframe keyframe{.interpolation = interpolation};
        keyframe.value.one_d = value;
        ASSERT_TRUE(StreamOf(index).SetKeyframe(seconds, keyframe));
    }
    void KeyCustom(size_t index, double seconds, const char* text)
    {
        AEGP_StreamVal2 streamValue{};
        // The scanned handle goes into the keyframe and is not disposed here, so a test that
        // counts live handles has to take its count after its keys are set.
        streamValue.arbH = Custom(index).Scan(text);
        ASSERT_TRUE(StreamOf(index).SetKeyframe(seconds, streamValue));
    }

    // Runs `body` inside a call on the instance at `frame` (30 frames a second).
    CallResult During(A_long frame, const std::function<void(PF_InData&)>& body)
    {
        // The body runs from the prepare hook, where the call's PF_InData and its callbacks are at
        // hand, so checkouts can be tried without replacing the effect's main. The time is set
        // first, so the body already sees its frame. An ASSERT inside the body ends the body, not
        // the test.
        CallOptions options{.instance = mInstance};
        options.prepare = [&](PF_InData& inData) {
            inData.current_time = frame;
            body(inData);
        };
        return mRunner.Call(PF_Cmd_ABOUT, options);
    }

    // The order of these members matters: the runner is built from the host and the module, so it
    // is declared after them and destroyed before them.
    Host mHost;
    EffectModule mModule{brimlow::test::EffectLibrary()};
    EffectRunner mRunner{mHost, mModule};
    // Points at the instance that the runner handed back by reference; it is removed through the
    // runner, never deleted here.
    EffectInstance* mInstance = nullptr;
};

// A custom parameter defined without a default gets one from the effect's NEW: the type's own.
TEST_F(HostCallsTest, ACustomParameterWithoutADefaultGetsANewValueOfTheEffectsMaking)
{
    // A lambda without captures can still reach local statics, so whatever a replacement main
    // needs is put there before the call. Other tests below do the same.
    static PF_EffectMainFunc effectMain;
    static void* rampHandler;
    effectMain = mModule.GetMain();
    // The extra parameter borrows the refcon of the effect's own ramp, so the effect handles its
    // values as a Ramp.
    rampHandler = mRunner.GetParameters()[kColorRamp].def.u.arb_d.refconPV;
    const auto addsARamp = [](PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                              void* extra) -> PF_Err {
        // The effect adds its own parameters first. The extra one therefore comes last, which is
        // why back() finds it afterwards.
        const PF_Err error = effectMain(cmd, in, out, params, output, extra);
        // The zeroed definition leaves the default null; the value found there after the setup was
        // filled in during it.
        PF_ParamDef def{};
        def.param_type = PF_Param_ARBITRARY_DATA;
        std::strcpy(def.name, "Extra Ramp");
        def.u.arb_d.refconPV = rampHandler;
        // The count set by the effect grows only if the parameter was really added, so it stays in
        // step with the list.
        out->num_params += PF_ADD_PARAM(in, -1, &def) == PF_Err_NONE ? 1 : 0;
        return error;
    };
    ASSERT_EQ(mRunner.ParamsSetup({.main = addsARamp}).error, PF_Err_NONE);
    const PF_ParamDef& extra = mRunner.GetParameters().back().def;
    ASSERT_NE(extra.u.arb_d.dephault, nullptr);
    EXPECT_EQ(CustomValues(mRunner, extra).Print(extra.u.arb_d.dephault),
              R"({"interpolation":0,"keys":[[0.0,1.0],[1.0,1.0]],"type":0})");
}

TEST_F(HostCallsTest, RampAndGradientSurviveStoringAndRestoringByteForByte)
{
    // Both custom types take the same round trip, checked in three ways: the flattened bytes, the
    // effect's own comparison and the printed text.
    for (const size_t index : {kColorRamp, kColorGradient}) {
        const CustomValues custom = Custom(index);
        const PF_Handle value = mInstance->values[index].u.arb_d.value;
        const std::vector<char> flat = custom.Flatten(value);
        ASSERT_FALSE(flat.empty());
        // The restored value is a new handle that belongs to the test and is disposed at the end
        // of the pass; the instance's own value is only read.
        const PF_Handle restored = custom.Unflatten(flat);
        EXPECT_EQ(custom.Flatten(restored), flat) << index;
        EXPECT_TRUE(custom.Equal(restored, value)) << index;
        EXPECT_EQ(custom.Print(restored), custom.Print(value)) << index;
        custom.Dispose(restored);
    }
    // A Ramp with three keys stores 12 bytes and 8 per key.
    const CustomValues ramp = Custom(kColorRamp);
    const PF_Handle three = ramp.Scan(R"({"interpolation":1,"keys":[[0.0,0.0],[0.5,1.0],[1.0,0.0]],"type":0})");
    // Three keys give 12 + 3 × 8 = 36 bytes.
    EXPECT_EQ(ramp.Flatten(three).size(), 36u);
    EXPECT_FALSE(ramp.Equal(three, mInstance->values[kColorRamp].u.arb_d.value));
    ramp.Dispose(three);
}

// A host that passes a smaller buffer than the size the effect gave it gets an error and its
// buffer back untouched.
TEST_F(HostCallsTest, StoringOrPrintingIntoATooSmallBufferIsRefused)
{
    for (const size_t index : {kColorRamp, kColorGradient}) {
        const PF_ParamDef& definition = mInstance->values[index];
        const CustomValues custom = Custom(index);
        const PF_Handle value = definition.u.arb_d.value;
        const auto flatSize = static_cast<A_u_long>(custom.Flatten(value).size());
        // The printed text needs one byte more than its length, for the terminating null.
        const auto printSize = static_cast<A_u_long>(custom.Print(value).size() + 1);
        const std::string type = index == kColorRamp ? "Ramp" : "Gradient";
        for (const bool print : {false, true}) {
            const A_u_long needed = print ? printSize : flatSize;
            // The buffer really has the full size while the effect is told one byte less. A write
            // that ignored the limit would still land in owned memory and show up as a changed
            // '#'.
            std::vector<char> buffer(needed, '#');
            // The command is built by hand because the helper's Flatten and Print take no buffer
            // size, so a short one could not be passed through them.
            PF_ArbParamsExtra extra{};
            if (print) {
                extra.which_function = PF_Arbitrary_PRINT_FUNC;
                extra.u.print_func_params = {definition.u.arb_d.refconPV, 0, value, needed - 1, buffer.data()};
            } else {
                extra.which_function = PF_Arbitrary_FLATTEN_FUNC;
                extra.u.flatten_func_params = {definition.u.arb_d.refconPV, value, needed - 1, buffer.data()};
            }
            const CallResult result = mRunner.Call(PF_Cmd_ARBITRARY_CALLBACK, CallOptions{.extra = &extra});
            EXPECT_EQ(result.error, PF_Err_BAD_CALLBACK_PARAM) << type;
            EXPECT_NE(result.message.find(fmt::format("Failed to {} a {} value: the host's buffer of {} bytes is smaller "
                                                      "than its {} bytes",
                                                      print ? "print" : "flatten", type, needed - 1, needed)),
                      std::string::npos)
                << result.message;
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(needed, '#')) << type << " " << print;
        }
    }
}

TEST_F(HostCallsTest, AKeyframedRampReadsTheBlendedCurveBetweenItsKeys)
{
    KeyCustom(kColorRamp, 0.0, kFlatRamp);
    KeyCustom(kColorRamp, 1.0, kRaisedRamp);
    std::vector<std::string> texts;
    // Counted after the keys are set, so the handles they hold are part of the baseline and only
    // the checkouts can change it.
    const size_t live = mHost.GetHandles().GetLiveCount();
    During(0, [&](PF_InData& inData) {
        // At 30 frames a second these are 0, 0.5, 1 and 1.5 seconds: on the first key, halfway, on
        // the last key and past it, where the last value holds.
        for (const A_long frame : {0, 15, 30, 45}) {
            PF_ParamDef record{};
            ASSERT_EQ(inData.inter.checkout_param(inData.effect_ref, kColorRamp, frame, 1, 30, &record), PF_Err_NONE);
            // The text is taken before the check-in, because checking in frees the copy that the
            // record points to.
            texts.push_back(Custom(kColorRamp).Print(record.u.arb_d.value));
            EXPECT_EQ(inData.inter.checkin_param(inData.effect_ref, &record), PF_Err_NONE);
        }
    });
    // Halfway between 0.0 and 1.0 both curve keys read 0.5, while the interpolation and type
    // fields stay as the two keys have them.
    EXPECT_EQ(texts, (std::vector<std::string>{kFlatRamp,
                                               R"({"interpolation":1,"keys":[[0.0,0.5],[1.0,0.5]],"type":0})",
                                               kRaisedRamp, kRaisedRamp}));
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), live) << "every checked-out copy was freed at check-in";
}

// Whatever interpolation their keyframes are given.
TEST_F(HostCallsTest, ChoicesAndSwitchesHoldBetweenKeysWhileNumbersMove)
{
    // The popup's keys are linear and the checkbox's first key is Bezier, so holding is tried with
    // both kinds.
    Key(kColorBlending, 0.0, 1);
    Key(kColorBlending, 1.0, 3);
    Key(kColorEnabled, 0.0, 0, KeyInterpolation::Bezier);
    Key(kColorEnabled, 1.0, 1);
    Key(kAlignScale, 0.0, 0);
    Key(kAlignScale, 1.0, 100);
    // Frame 29 is the last before the second key: the popup still reads 1 and the checkbox 0,
    // while the slider has reached 100 × 29 / 30, about 96.67. At frame 30 all three take the
    // second key's value.
    const struct {
        A_long frame;
        PF_ParamValue blending;
        PF_Boolean enabled;
        double scale;
    } cases[] = {{0, 1, 0, 0.0}, {15, 1, 0, 50.0}, {29, 1, 0, 100.0 * 29 / 30}, {30, 3, 1, 100.0}};
    for (const auto& c : cases) {
        const ParameterValue blending = ValueAt(mRunner, *mInstance, kColorBlending, c.frame / 30.0);
        const ParameterValue enabled = ValueAt(mRunner, *mInstance, kColorEnabled, c.frame / 30.0);
        const ParameterValue scale = ValueAt(mRunner, *mInstance, kAlignScale, c.frame / 30.0);
        EXPECT_EQ(blending.record.u.pd.value, c.blending) << c.frame;
        EXPECT_EQ(enabled.record.u.bd.value, c.enabled) << c.frame;
        EXPECT_DOUBLE_EQ(scale.record.u.fs_d.value, c.scale) << c.frame;
    }
}

TEST_F(HostCallsTest, BezierKeysEaseInAndOut)
{
    // One keyframe object serves for both keys with only its value changed, so the segment is
    // Bezier at both ends.
    Keyframe eased{.interpolation = KeyInterpolation::Bezier};
    eased.value.one_d = 0.0;
    ASSERT_TRUE(StreamOf(kAlignScale).SetKeyframe(0.0, eased));
    eased.value.one_d = 100.0;
    ASSERT_TRUE(StreamOf(kAlignScale).SetKeyframe(1.0, eased));
    // Influences of a third with flat handles ease as 3t² - 2t³.
    for (const double t : {0.1, 0.25, 0.5, 0.9})
        EXPECT_NEAR(ValueAt(mRunner, *mInstance, kAlignScale, t).record.u.fs_d.value, 100.0 * (3 * t * t - 2 * t * t * t),
                    1e-6)
            << t;
}

TEST_F(HostCallsTest, TheCallsArrayAndCheckoutAgreeAtTheCallsTime)
{
    Key(kAlignScale, 0.0, 50);
    Key(kAlignScale, 2.0, 150);
    KeyCustom(kColorRamp, 0.0, kFlatRamp);
    KeyCustom(kColorRamp, 2.0, kRaisedRamp);
    // The keys lie at 0 and 2 seconds, so frames 0, 20 and 45 fall on or between them and frame
    // 90, at 3 seconds, lies past the last.
    for (const A_long frame : {0, 20, 45, 90}) {
        CallOptions options{.instance = mInstance};
        // The expected numbers hold only if the parameter array is filled for the time set here,
        // not for the time the call had before the hook.
        options.prepare = [frame](PF_InData& inData) { inData.current_time = frame; };
        static double arrayScale;
        static std::string arrayRamp;
        static double checkedOutScale;
        static std::string checkedOutRamp;
        static EffectRunner* runner;
        runner = &mRunner;
        // Standing in for the effect's main, this reads both parameters twice, from the array and
        // by checkout at the same time, and leaves the results in the statics for the test to
        // compare.
        options.main = [](PF_Cmd, PF_InData* in, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*, void*) -> PF_Err {
            arrayScale = params[kAlignScale]->u.fs_d.value;
            arrayRamp = CustomValues(*runner, *params[kColorRamp]).Print(params[kColorRamp]->u.arb_d.value);
            PF_ParamDef scale{};
            PF_ParamDef ramp{};
            PF_CHECKOUT_PARAM(in, kAlignScale, in->current_time, in->time_step, in->time_scale, &scale);
            PF_CHECKOUT_PARAM(in, kColorRamp, in->current_time, in->time_step, in->time_scale, &ramp);
            checkedOutScale = scale.u.fs_d.value;
            checkedOutRamp = CustomValues(*runner, ramp).Print(ramp.u.arb_d.value);
            // Both records are checked in before returning, since a checkout left open makes the
            // call fail.
            PF_CHECKIN_PARAM(in, &scale);
            PF_CHECKIN_PARAM(in, &ramp);
            return PF_Err_NONE;
        };
        ASSERT_EQ(mRunner.Call(PF_Cmd_SMART_RENDER, options).error, PF_Err_NONE);
        // Frame 45 gives 50 + 100 × 45 / 60 = 125. For frame 90 the fraction 1.5 is cut to 1,
        // which gives the last key's 150.
        EXPECT_DOUBLE_EQ(arrayScale, 50.0 + 100.0 * std::min(frame / 60.0, 1.0)) << frame;
        EXPECT_EQ(arrayScale, checkedOutScale) << frame;
        EXPECT_EQ(arrayRamp, checkedOutRamp) << frame;
    }
}

TEST_F(HostCallsTest, ACheckoutLeftOpenFailsTheCallAndACheckInMustMatchACheckout)
{
    PF_Err secondCheckIn = PF_Err_NONE;
    PF_Err strangerCheckIn = PF_Err_NONE;
    const size_t live = mHost.GetHandles().GetLiveCount();
    const CallResult left = During(0, [&](PF_InData& inData) {
        PF_ParamDef ramp{};
        PF_ParamDef stranger{};
        // This record holds the slider first and is reused for the ramp further down.
        inData.inter.checkout_param(inData.effect_ref, kAlignScale, 0, 1, 30, &ramp);
        inData.inter.checkin_param(inData.effect_ref, &ramp);
        // The first check-in closed the only checkout of this record, so a second has nothing left
        // to match.
        secondCheckIn = inData.inter.checkin_param(inData.effect_ref, &ramp);
        // A zeroed record that never came from a checkout must be refused as well.
        strangerCheckIn = inData.inter.checkin_param(inData.effect_ref, &stranger);
        inData.inter.checkout_param(inData.effect_ref, kColorRamp, 0, 1, 30, &ramp); // never checked in
    });
    EXPECT_EQ(secondCheckIn, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(strangerCheckIn, PF_Err_BAD_CALLBACK_PARAM);
    // The body reports no error of its own; the call fails because the ramp's checkout is still
    // open when it ends.
    EXPECT_EQ(left.error, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), live) << "the host took the open copy back";
}

TEST_F(HostCallsTest, ACheckedOutValueIsACopyThatChangesNothing)
{
    const std::string before = Custom(kColorRamp).Print(mInstance->values[kColorRamp].u.arb_d.value);
    During(0, [&](PF_InData& inData) {
        PF_ParamDef scale{};
        PF_ParamDef ramp{};
        inData.inter.checkout_param(inData.effect_ref, kAlignScale, 0, 1, 30, &scale);
        inData.inter.checkout_param(inData.effect_ref, kColorRamp, 0, 1, 30, &ramp);
        // A different handle shows that the curve itself was copied, not just the record that
        // points to it.
        EXPECT_NE(ramp.u.arb_d.value, mInstance->values[kColorRamp].u.arb_d.value);
        // The write happens while the checkout is open, so the check-in would be the moment for it
        // to leak back into the instance. The slider must still read 100 afterwards.
        scale.u.fs_d.value = 7.0;
        inData.inter.checkin_param(inData.effect_ref, &scale);
        inData.inter.checkin_param(inData.effect_ref, &ramp);
    });
    EXPECT_EQ(mInstance->values[kAlignScale].u.fs_d.value, 100.0);
    EXPECT_EQ(Custom(kColorRamp).Print(mInstance->values[kColorRamp].u.arb_d.value), before);
}

// The user edits a custom value: the host keeps the edit only when the effect says it differs.
TEST_F(HostCallsTest, AFlaggedCustomValueIsComparedBeforeTheHostTakesIt)
{
    static EffectRunner* runner;
    static const char* text;
    runner = &mRunner;
    const auto edit = [](PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*, void*) -> PF_Err {
        PF_ParamDef& ramp = *params[kColorRamp];
        // The handle already in the array is overwritten without being disposed. The live counts
        // below therefore cover both the call's own copy and the newly scanned value.
        ramp.u.arb_d.value = CustomValues(*runner, ramp).Scan(text);
        ramp.uu.change_flag = PF_ChangeFlag_CHANGED_VALUE;
        return PF_Err_NONE;
    };
    const PF_Handle original = mInstance->values[kColorRamp].u.arb_d.value;
    const std::string described = Custom(kColorRamp).Print(original);
    const size_t live = mHost.GetHandles().GetLiveCount();
    PF_UserChangedParamExtra extra{static_cast<PF_ParamIndex>(kColorRamp)};
    // Scanning the printed form of the current value gives an equal value in another handle. The
    // string has to outlive the call, because the static only points into it.
    text = described.c_str();
    ASSERT_EQ(mRunner.Call(PF_Cmd_USER_CHANGED_PARAM, {.extra = &extra, .instance = mInstance, .main = edit}).error,
              PF_Err_NONE);
    // Comparing handles rather than text shows that the instance kept its very own value and did
    // not swap in an equal one.
    EXPECT_EQ(mInstance->values[kColorRamp].u.arb_d.value, original) << "an equal value is no change";
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), live);

    text = kRaisedRamp;
    ASSERT_EQ(mRunner.Call(PF_Cmd_USER_CHANGED_PARAM, {.extra = &extra, .instance = mInstance, .main = edit}).error,
              PF_Err_NONE);
    EXPECT_EQ(Custom(kColorRamp).Print(mInstance->values[kColorRamp].u.arb_d.value), kRaisedRamp);
    // One value replaced another, so the count is the same as before even though the edit was
    // taken.
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), live) << "the replaced value was freed";
}

// A user change copies every custom value for the call; when the host has no handle for the second
// copy, the call fails for want of memory and the copy already made is freed with it.
TEST_F(HostCallsTest, ACallWhoseCustomCopiesCannotAllBeMadeLeavesNoneBehind)
{
    const size_t live = mHost.GetHandles().GetLiveCount();
    mHost.GetHandles().FailNextAllocations(1, 1);
    // The changed parameter is a checkbox, so the custom copies are made even when the change does
    // not concern a custom value.
    EXPECT_EQ(mRunner.UserChangedParam(*mInstance, static_cast<PF_ParamIndex>(kColorEnabled)).error,
              PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), live);
}

// A custom value the host keeps aside (a window's copy for its undo) whose freeing meets a shortage
// of memory is kept, and freed at the runner's next call once memory is back: none is lost.
TEST_F(HostCallsTest, AValueKeptAsideWhoseFreeingRunsShortIsFreedAtTheNextCall)
{
    const size_t live = mHost.GetHandles().GetLiveCount();
    const CustomValues custom = Custom(kColorRamp);
    // The optional lets the test choose the moment of destruction: reset() frees the value inside
    // the shortage instead of at the end of the test.
    std::optional<OwnedCustomValue> copy;
    copy.emplace(custom, custom.Copy(mInstance->values.at(kColorRamp).u.arb_d.value));
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), live + 1);
    {
        // The shortage lasts as long as this object, so the block ends it before anything else is
        // checked.
        const brimlow::test::AllocationsFailAfter shortage(0);
        copy.reset();
    }
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), live + 1) << "kept while memory ran out";
    // The call does nothing itself; any call through the runner is meant to give the kept value
    // its chance to be freed.
    EXPECT_EQ(During(0, [](PF_InData&) {}).error, PF_Err_NONE);
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), live) << "freed at the next call";
}

TEST_F(HostCallsTest, AUserChangeOfAKeyframedParameterSetsAKeyAtTheCallsTime)
{
    Key(kAlignScale, 0.0, 50);
    Key(kAlignScale, 2.0, 150);
    const auto setTo70 = [](PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*, void*) -> PF_Err {
        params[kAlignScale]->u.fs_d.value = 70.0;
        params[kAlignScale]->uu.change_flag = PF_ChangeFlag_CHANGED_VALUE;
        return PF_Err_NONE;
    };
    PF_UserChangedParamExtra extra{static_cast<PF_ParamIndex>(kAlignScale)};
    CallOptions options{.extra = &extra, .instance = mInstance, .main = setTo70};
    // Frame 30 is 1 second, halfway between the keys, where the slider would read 100 without the
    // change. Reading 70 there shows that the new key took effect.
    options.prepare = [](PF_InData& inData) { inData.current_time = 30; };
    ASSERT_EQ(mRunner.Call(PF_Cmd_USER_CHANGED_PARAM, options).error, PF_Err_NONE);
    // The new key joins those at 0 and 2 seconds and replaces neither.
    EXPECT_EQ(StreamOf(kAlignScale).GetKeyframes().size(), 3u);
    EXPECT_EQ(ValueAt(mRunner, *mInstance, kAlignScale, 1.0).record.u.fs_d.value, 70.0);
    EXPECT_EQ(mInstance->values[kAlignScale].u.fs_d.value, 100.0) << "the static value is not the keyframes'";
}

// What the host takes from the effect is what a project can hold: numbers outside a parameter's
// range move to its nearest end, a number that is not finite leaves the value before.
TEST_F(HostCallsTest, AValueTheEffectSetsIsKeptInItsRangeOrRefused)
{
    static PF_ParamDef wanted;
    static size_t index;
    const auto set = [](PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*, void*) -> PF_Err {
        // Copying the whole union lets one replacement main set a slider, a popup or a checkbox.
        params[index]->u = wanted.u;
        params[index]->uu.change_flag = PF_ChangeFlag_CHANGED_VALUE;
        return PF_Err_NONE;
    };
    // Usable as a marker because no case expects -1 to be kept.
    constexpr double kRefused = -1.0; // the value before stays
    const struct {
        size_t index;
        double set;
        double kept;
    } cases[] = {
        {kAlignScale, 250.0, 250.0},
        {kAlignScale, -500.0, 0.0}, // 0..inf
        {kAlignScale, std::numeric_limits<double>::infinity(), kRefused},
        {kAlignScale, std::nan(""), kRefused},
        {kColorBlending, 7, 3}, // choices 1..3
        {kColorBlending, -2, 1},
        {kColorEnabled, 5, 1},
    };
    for (const auto& c : cases) {
        index = c.index;
        // Starting from the current record keeps its type, which picks the union member to write
        // below.
        wanted = mInstance->values[c.index];
        // The conversion brings all three parameter types to one double, so the values before and
        // after compare in the same way.
        const double before = ParameterToStreamValue(wanted, 0).one_d;
        switch (wanted.param_type) {
        case PF_Param_FLOAT_SLIDER: wanted.u.fs_d.value = c.set; break;
        case PF_Param_POPUP: wanted.u.pd.value = static_cast<PF_ParamValue>(c.set); break;
        default: wanted.u.bd.value = static_cast<PF_ParamValue>(c.set); break;
        }
        PF_UserChangedParamExtra extra{static_cast<PF_ParamIndex>(c.index)};
        const CallResult result =
            mRunner.Call(PF_Cmd_USER_CHANGED_PARAM, {.extra = &extra, .instance = mInstance, .main = set});
        EXPECT_EQ(result.error, PF_Err_NONE) << c.set;
        const double kept = ParameterToStreamValue(mInstance->values[c.index], 0).one_d;
        if (c.kept == kRefused) {
            // A refused value is not reported as a change, although the effect raised the change
            // flag; a value moved into its range is.
            EXPECT_TRUE(result.changed.empty()) << c.set;
            EXPECT_EQ(kept, before) << c.set;
            EXPECT_EQ(mHost.GetLog().GetEntries().back(),
                      "The effect set \"1 Align Scale\" to a value that is not a finite number: the host kept the "
                      "value before");
        } else {
            EXPECT_EQ(result.changed, std::vector<PF_ParamIndex>{static_cast<PF_ParamIndex>(c.index)}) << c.set;
            EXPECT_EQ(kept, c.kept) << c.set;
        }
    }
}

TEST_F(HostCallsTest, UIUpdatesTakeACopyAndOnlyInCommandsThatAllowThem)
{
    const void* suite = nullptr;
    ASSERT_EQ(mHost.GetBasicSuite()->AcquireSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &suite), kSPNoError);
    static const PF_ParamUtilsSuite3* utils;
    static PF_Err ownRecord;
    static PF_Err copy;
    utils = static_cast<const PF_ParamUtilsSuite3*>(suite);
    // Two updates are tried in each call: one with the array's own record, refused in both
    // commands, and one with a local copy, whose result depends on the command.
    const auto update = [](PF_Cmd, PF_InData* in, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*, void*) -> PF_Err {
        ownRecord = utils->PF_UpdateParamUI(in->effect_ref, kAlignScale, params[kAlignScale]);
        PF_ParamDef disabled = *params[kAlignScale];
        disabled.ui_flags |= PF_PUI_DISABLED;
        copy = utils->PF_UpdateParamUI(in->effect_ref, kAlignScale, &disabled);
        return PF_Err_NONE;
    };
    const struct {
        PF_Cmd cmd;
        PF_Err copy;
    } cases[] = {{PF_Cmd_SMART_RENDER, PF_Err_BAD_CALLBACK_PARAM}, {PF_Cmd_UPDATE_PARAMS_UI, PF_Err_NONE}};
    for (const auto& c : cases) {
        mRunner.Call(c.cmd, {.instance = mInstance, .main = update});
        EXPECT_EQ(ownRecord, PF_Err_BAD_CALLBACK_PARAM) << c.cmd;
        EXPECT_EQ(copy, c.copy) << c.cmd;
    }
    // The disabled flag was set only on the local copy, so finding it on the instance shows that
    // the accepted update was carried over.
    EXPECT_NE(mInstance->values[kAlignScale].ui_flags & PF_PUI_DISABLED, 0);
    mHost.GetBasicSuite()->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
}

TEST_F(HostCallsTest, ADuplicateGetsItsOwnCopiesOfCustomValuesAndKeyframes)
{
    KeyCustom(kColorRamp, 0.0, kFlatRamp);
    KeyCustom(kColorRamp, 1.0, kRaisedRamp);
    CallResult result;
    EffectInstance& copy = mRunner.DuplicateInstance(*mInstance, &result);
    ASSERT_EQ(result.error, PF_Err_NONE) << result.message;
    // The two instances must not share a handle, or an edit or removal of one would reach into the
    // other.
    EXPECT_NE(copy.values[kColorRamp].u.arb_d.value, mInstance->values[kColorRamp].u.arb_d.value);
    const auto& keys = copy.parameterStreams[kColorRamp]->GetKeyframes();
    ASSERT_EQ(keys.size(), 2u);
    // The keys are looked up by time. The handles at 1 second must differ while the text stays the
    // same, which makes the key's value a true copy.
    EXPECT_NE(keys.at(1.0).value.arbH, StreamOf(kColorRamp).GetKeyframes().at(1.0).value.arbH);
    EXPECT_EQ(Custom(kColorRamp).Print(keys.at(1.0).value.arbH), kRaisedRamp);
    // The fixture's destructor removes only the first instance, so the duplicate is removed here.
    mRunner.RemoveInstance(copy);
}

} // namespace
