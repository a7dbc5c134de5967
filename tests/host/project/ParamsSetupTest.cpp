// The effect's parameters as the headless host receives them at parameter setup, through the
// plug-in's entry point, in each flavour.

#include "support/Flavour.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace brimlow::host;

// The tests load the plug-in, run its global and parameter setup, and compare the definitions it
// registers with fixed indices, ids, names and defaults. Later tests add an instance and follow
// its values through custom data callbacks, UI updates and timed checkouts. The setup result is
// kept in the fixture, and each test first asserts that it succeeded, because the rest reads
// parameters that exist only then. Indices count the input layer as 0, so the effect's own
// parameters start at 1.
class ParamsSetupTest : public ::testing::Test {
protected:
    ParamsSetupTest()
    {
        EXPECT_EQ(mRunner.GlobalSetup().error, PF_Err_NONE);
        mSetup = mRunner.ParamsSetup();
    }

    // Uses at(), so an index beyond the registered parameters throws instead of reading past the
    // list.
    const PF_ParamDef& Def(size_t index) const { return mRunner.GetParameters().at(index).def; }

    // The text form of a custom parameter's default, asked of the effect as the host asks.
    std::string PrintDefault(size_t index) { return Print(Def(index), Def(index).u.arb_d.dephault); }

    // Printing takes two calls: the first asks for the size of the text, the second fills a buffer
    // of that size. The definition supplies the refcon and the handle the value, so the same code
    // prints a default or an instance's value.
    std::string Print(const PF_ParamDef& def, PF_Handle handle)
    {
        A_u_long size = 0;
        PF_ArbParamsExtra extra{};
        extra.which_function = PF_Arbitrary_PRINT_SIZE_FUNC;
        // The effect writes the length through this pointer, and the buffer below is sized from
        // it.
        extra.u.print_size_func_params = {def.u.arb_d.refconPV, handle, &size};
        EXPECT_EQ(mRunner.Call(PF_Cmd_ARBITRARY_CALLBACK, {.extra = &extra}).error, PF_Err_NONE);
        std::vector<A_char> text(size);
        extra.which_function = PF_Arbitrary_PRINT_FUNC;
        extra.u.print_func_params = {def.u.arb_d.refconPV, 0, handle, size, text.data()};
        EXPECT_EQ(mRunner.Call(PF_Cmd_ARBITRARY_CALLBACK, {.extra = &extra}).error, PF_Err_NONE);
        // The string ends at the first zero, so the size the effect reports has to include the
        // terminator.
        return text.data();
    }

    Host mHost;
    EffectModule mModule{brimlow::test::EffectLibrary()};
    EffectRunner mRunner{mHost, mModule};
    CallResult mSetup;
};

TEST_F(ParamsSetupTest, The1481ParametersFollowTheInputLayerInDescriptionOrder)
{
    ASSERT_EQ(mSetup.error, PF_Err_NONE) << mSetup.message;
    // The count includes the input layer: 1481 + 1 = 1482.
    EXPECT_EQ(mSetup.out.num_params, 1482);
    const auto& parameters = mRunner.GetParameters();
    ASSERT_EQ(parameters.size(), 1482u);

    // Model 1 opens the list; its Angle3D arrives as three angles under their own ids.
    EXPECT_EQ(Def(1).param_type, PF_Param_GROUP_START);
    EXPECT_STREQ(Def(1).name, "Model 1");
    EXPECT_EQ(Def(1).uu.id, 1);
    EXPECT_STREQ(Def(2).name, "1 Show Model");
    EXPECT_EQ(Def(2).u.bd.dephault, 1);
    const char* angles[] = {"1 Align X Rotation", "1 Align Y Rotation", "1 Align Z Rotation"};
    // The three angles sit at indices 9, 10 and 11 and carry the ids 6, 7 and 8.
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(Def(9 + axis).param_type, PF_Param_ANGLE);
        EXPECT_STREQ(Def(9 + axis).name, angles[axis]);
        EXPECT_EQ(Def(9 + axis).uu.id, 6 + axis);
    }
    EXPECT_EQ(Def(8).u.fs_d.dephault, 100.0f);
    EXPECT_EQ(Def(8).u.fs_d.display_flags, PF_ValueDisplayFlag_PERCENT);
    EXPECT_EQ(Def(132).param_type, PF_Param_POINT_3D);
    EXPECT_STREQ(Def(132).name, "1 Transform Position");
    // Point defaults are percentages of the layer's size, so 50 means the middle, not 50 pixels.
    EXPECT_EQ(Def(132).u.point3d_d.x_dephault, 50.0);

    // The last one is the button "Export"; the camera and the debug group are not the host's.
    EXPECT_EQ(Def(1481).param_type, PF_Param_BUTTON);
    EXPECT_EQ(Def(1481).uu.id, 1696);
    EXPECT_EQ(parameters[1481].names, "Export");
    std::set<A_long> ids;
    for (size_t index = 1; index < parameters.size(); ++index) {
        ids.insert(Def(index).uu.id);
        // Ids from 2141 to 2203 must not appear, except 2168: 2140 passes, 2150 fails and 2168
        // passes.
        EXPECT_TRUE(Def(index).uu.id < 2141 || Def(index).uu.id > 2203 || Def(index).uu.id == 2168)
            << "index " << index << " id " << Def(index).uu.id;
    }
    // A set drops duplicates, so it reaches 1481 entries only if no two parameters share an id.
    EXPECT_EQ(ids.size(), 1481u) << "every parameter has its own id";
}

TEST_F(ParamsSetupTest, CustomParametersCarryTheirEditorsAreaAndHandler)
{
    ASSERT_EQ(mSetup.error, PF_Err_NONE) << mSetup.message;
    int ramps = 0;
    int gradients = 0;
    for (size_t index = 1; index < mRunner.GetParameters().size(); ++index) {
        const PF_ParamDef& def = Def(index);
        if (def.param_type != PF_Param_ARBITRARY_DATA)
            continue;
        EXPECT_EQ(def.ui_flags, PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL);
        EXPECT_NE(def.u.arb_d.dephault, nullptr);
        EXPECT_NE(def.u.arb_d.refconPV, nullptr);
        // The comparison adds 1 when true and 0 otherwise. The two kinds of editor are told apart
        // by height alone, 140 for ramps and 50 for gradients.
        ramps += def.ui_height == 140;
        gradients += def.ui_height == 50;
    }
    EXPECT_EQ(ramps, 70);
    EXPECT_EQ(gradients, 10);
    ASSERT_NE(mRunner.GetCustomUI(), nullptr);
    EXPECT_EQ(mRunner.GetCustomUI()->events, PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT);

    // "1 Color Gradient" and "1 Color Ramp" print their described defaults.
    EXPECT_STREQ(Def(41).name, "1 Color Gradient");
    // The text is compared character by character, so the order of the keys and the way numbers
    // are written count too.
    EXPECT_EQ(PrintDefault(41),
              R"({"keys":[[0.0,{"color":[1.0,1.0,1.0],"type":1}],[1.0,{"color":[1.0,1.0,1.0],"type":1}]]})");
    EXPECT_EQ(PrintDefault(42), R"({"interpolation":0,"keys":[[0.0,1.0],[1.0,0.0]],"type":0})");
}

TEST_F(ParamsSetupTest, InstancesGetCustomValuesThatTheEffectCopiesAndFrees)
{
    ASSERT_EQ(mSetup.error, PF_Err_NONE) << mSetup.message;
    const std::string ramp = PrintDefault(42);
    // Taken before the instance exists, so the comparison at the end shows whether adding and
    // removing it leaves any handle behind.
    const size_t handlesBefore = mHost.GetHandles().GetLiveCount();
    Comp& comp = mHost.GetProject().AddComp("Main", 400, 200);
    EffectInstance& instance = mRunner.AddInstance(mHost.GetProject().AddSolidLayer(comp, "Splats"));
    // This refers into the instance's own values and must not be used once the instance is
    // removed.
    const PF_ParamDef& value = instance.values.at(42);
    ASSERT_NE(value.u.arb_d.value, nullptr);
    // The instance must hold a copy. If it shared the default's handle, removing the instance
    // would free the default, and the last print would read freed data.
    EXPECT_NE(value.u.arb_d.value, Def(42).u.arb_d.dephault);
    EXPECT_EQ(Print(value, value.u.arb_d.value), ramp);
    mRunner.RemoveInstance(instance);
    // The copies were the effect's own objects: freed by it, and the defaults are intact.
    EXPECT_EQ(PrintDefault(42), ramp);
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), handlesBefore);
}

TEST_F(ParamsSetupTest, UIUpdatesShowAxisScalesOnlyWithoutUniformScale)
{
    ASSERT_EQ(mSetup.error, PF_Err_NONE) << mSetup.message;
    Comp& comp = mHost.GetProject().AddComp("Main", 1920, 1080);
    EffectInstance& instance = mRunner.AddInstance(mHost.GetProject().AddSolidLayer(comp, "Splats"));
    // Host indices of model 1: displacement uniform scale 72 and its axes 73 to 75; transform
    // uniform scale 134 and its axes 135 to 137.
    const auto hidden = [&instance](size_t index) {
        return (instance.parameterStreams.at(index)->GetFlags() & AEGP_DynStreamFlag_HIDDEN) != 0;
    };
    const CallResult first = mRunner.UpdateParamsUI(instance);
    ASSERT_EQ(first.error, PF_Err_NONE) << first.message;
    // The rerender flag serves as the sign that the effect changed something: set on the first
    // update, clear when an update finds nothing to do.
    EXPECT_NE(first.out.out_flags & PF_OutFlag_FORCE_RERENDER, 0) << "the axes were hidden";
    for (size_t index : {73, 74, 75, 135, 136, 137})
        EXPECT_TRUE(hidden(index)) << index;
    EXPECT_FALSE(hidden(72));

    const CallResult unchanged = mRunner.UpdateParamsUI(instance);
    EXPECT_EQ(unchanged.out.out_flags & PF_OutFlag_FORCE_RERENDER, 0) << "nothing changed";

    // Writing the value directly does not touch the streams; the axes appear only when the next
    // update makes the effect look at it.
    instance.values.at(134).u.bd.value = 0;
    EXPECT_NE(mRunner.UpdateParamsUI(instance).out.out_flags & PF_OutFlag_FORCE_RERENDER, 0);
    for (size_t index : {135, 136, 137})
        EXPECT_FALSE(hidden(index)) << index;
    // The two uniform scales are independent: 72 is still on, so its axes stay hidden while those
    // of 134 are shown.
    EXPECT_TRUE(hidden(73));
    mRunner.RemoveInstance(instance);
}

TEST_F(ParamsSetupTest, CheckoutReadsKeyframedValuesAtTheTimeAskedFor)
{
    ASSERT_EQ(mSetup.error, PF_Err_NONE) << mSetup.message;
    Comp& comp = mHost.GetProject().AddComp("Main", 1920, 1080);
    EffectInstance& instance = mRunner.AddInstance(mHost.GetProject().AddSolidLayer(comp, "Splats"));
    // Host index 8 is "1 Align Scale", a percent slider; 2 is "1 Show Model" (no keyframes).
    AEGP_StreamVal2 low{};
    low.one_d = 50.0;
    AEGP_StreamVal2 high{};
    high.one_d = 150.0;
    instance.parameterStreams.at(8)->SetKeyframe(0.0, low);
    instance.parameterStreams.at(8)->SetKeyframe(1.0, high);
    std::vector<double> scales;
    PF_ParamDef showModel{};
    CallOptions options{.instance = &instance};
    // The checkouts run inside this hook because the callbacks and the effect reference they need
    // come with the input data of a call.
    options.prepare = [&](PF_InData& inData) {
        // Times are in units of 1/30 s, so these are 0, 0.5, 1 and 2 seconds. With keys of 50 at 0
        // s and 150 at 1 s, the middle one gives 50 + 100 * 0.5 = 100, and past the last key the
        // value stays at 150.
        for (A_long time : {0, 15, 30, 60}) {
            PF_ParamDef record{};
            EXPECT_EQ(inData.inter.checkout_param(inData.effect_ref, 8, time, 1, 30, &record), PF_Err_NONE);
            scales.push_back(record.u.fs_d.value);
            // Each checkout is paired with a checkin, and the value is copied out before the
            // record is given back.
            inData.inter.checkin_param(inData.effect_ref, &record);
        }
        inData.inter.checkout_param(inData.effect_ref, 2, 15, 1, 30, &showModel);
        inData.inter.checkin_param(inData.effect_ref, &showModel);
    };
    // The command only serves to get the hook called; the checks below use what the hook
    // collected.
    mRunner.Call(PF_Cmd_ABOUT, options);
    EXPECT_EQ(scales, (std::vector<double>{50.0, 100.0, 150.0, 150.0}));
    EXPECT_EQ(showModel.u.bd.value, 1);
    mRunner.RemoveInstance(instance);
}

} // namespace
