/*
 * Runs ParameterDefinerAE against a fake host and checks what that host is told about each
 * parameter. The fixture installs AddParam and RegisterUI in the in-process call, Define lets a
 * manager walk its descriptions through a definer, and the fakes store what arrives in file-level
 * globals that the tests then inspect. Because those globals outlive a single test, the fixture
 * constructor resets them. A test that wants the host to refuse sets gAddResult after construction
 * and before Define.
 */
#include "../ParameterFakes.h"
#include "support/InProcessCall.h"

#include "PluginBase/AE/Handle.h"
#include "PluginBase/Parameters/AE/ParameterDefinerAE.h"
#include "PluginBase/Parameters/Custom/AE/ArbHandlerAE.h"
#include "PluginBase/Parameters/ParameterInitialProperties.h"
#include "PluginBase/Ramp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace qe::test {
namespace {

using brimlow::test::InProcessCall;
using testing::HasSubstr;

// What the host received: each definition with copies of the texts it pointed at.
struct Received {
    PF_ParamDef def;
    std::string text;
};

// Entries are in order of arrival, so a position here counts host definitions and not
// descriptions: one Angle3D takes up three.
std::vector<Received> gReceived;
// Stays at -1 until RegisterUI is called, which lets a test tell "never registered" from any event
// mask.
A_long gRegisteredEvents = -1;
PF_Err gAddResult = PF_Err_NONE;

PF_Err AddParam(PF_ProgPtr, PF_ParamIndex index, PF_ParamDefPtr def)
{
    // A refusal returns before anything is recorded, so gReceived then holds no handle for the
    // fixture to dispose of.
    if (gAddResult != PF_Err_NONE)
        return gAddResult;
    // An index of -1 asks the host to append, so the order of calls alone decides each parameter's
    // host index.
    EXPECT_EQ(index, -1);
    const char* text = def->param_type == PF_Param_POPUP    ? def->u.pd.namesptr
                       : def->param_type == PF_Param_BUTTON ? def->u.button_d.namesptr
                       : def->param_type == PF_Param_CHECKBOX ? def->u.bd.nameptr
                                                              : nullptr;
    // The definition is copied shallowly and its text pointer need not stay valid after the call,
    // hence the separate string. A null text is stored as empty, since a std::string must not be
    // built from null.
    gReceived.push_back({*def, text ? text : ""});
    return PF_Err_NONE;
}

PF_Err RegisterUI(PF_ProgPtr, PF_CustomUIInfo* info)
{
    gRegisteredEvents = info->events;
    return PF_Err_NONE;
}

// Supplies the string copy callback that host code reaches through the utils table; the remaining
// entries stay zero.
PF_UtilCallbacks gUtils{{&std::strcpy}};

class ParameterDefinerAETest : public testing::Test {
protected:
    ParameterDefinerAETest()
    {
        gReceived.clear();
        gRegisteredEvents = -1;
        gAddResult = PF_Err_NONE;
        mCall.GetInData().inter.add_param = &AddParam;
        mCall.GetInData().inter.register_ui = &RegisterUI;
        mCall.GetInData().utils = &gUtils;
    }
    ~ParameterDefinerAETest() override
    {
        // Recorded arbitrary-data definitions carry a default handle that nobody else here
        // releases. This body runs before mCall is destroyed, so the in-process call still exists
        // during Dispose.
        for (const auto& received : gReceived)
            if (received.def.param_type == PF_Param_ARBITRARY_DATA)
                ArbHandlerAE<Ramp>::Instance().Dispose(received.def.u.arb_d.dephault);
    }

    void Define(ParametersManagerBase& manager)
    {
        // The definer receives the properties by reference, so they are declared first and outlive
        // it.
        const auto properties = manager.MakeInitialProperties();
        ParameterDefinerAE definer(manager, *properties);
        manager.Define(definer);
    }

    InProcessCall mCall;
};

// The inner pairs start with numbers, so the JSON library builds arrays from them; a list made up
// of pairs that start with a string would become an object.
const json kRampDefault = {{"interpolation", 1}, {"keys", {{0.0, 0.5}, {1.0, 0.0}}}, {"type", 1}};

// The positions matter to the tests below: Angle3D is description 2 and Custom is description 10.
// SourceClip and the last Checkbox, which skips AE, lead to no host definition.
json SampleParameters()
{
    return json::array({
        Entry("SourceClip", 100),
        FloatSlider(1, {{"flags", {"DisplayPercent"}}, {"default", {{"value", 100}}}, {"precision", {{"value", 2}}}}),
        Angle3D(10, {{"defaultX", {{"value", -45}}}}),
        Entry("Popup", 20, {{"enum", {{"value", {"Sphere", "Box"}}}}}),
        Entry("Color", 21, {{"defaultRed", {{"value", 1.2}}}, {"defaultGreen", {{"value", 0.5}}},
                            {"defaultBlue", {{"value", -0.1}}}}),
        Point3(30, {{"defaultCameraOffset", {{"value", true}}}}),
        Entry("Button", 40),
        Entry("GroupBegin", 41, {{"flags", {"ExpandedAtStart"}}}),
        Entry("Checkbox", 42, {{"flags", {"ReceiveOnChangeEvent", "NotAnimatable"}}, {"label", {{"value", "On"}}},
                               {"default", {{"value", true}}}}),
        Entry("GroupEnd", 43, {{"flags", {"ExpandedAtStart"}}}),
        Entry("Custom", 50, {{"valueType", "Ramp"}, {"default", kRampDefault}, {"showControlIndex", 8}}),
        Entry("Checkbox", 51, {{"skipAPI", {"AE"}}}),
    });
}

TEST_F(ParameterDefinerAETest, EveryHostParameterIsDefinedInOrderWithItsEncodedDefault)
{
    const auto manager = TestManager::Make(SampleParameters());
    Define(*manager);
    // Twelve descriptions lose SourceClip and the skipped Checkbox, and Angle3D grows from one to
    // three: 12 - 2 + 2 = 12 definitions. The count reported to the host is one higher because it
    // includes the input layer.
    EXPECT_EQ(mCall.GetOutData().num_params, 13);
    ASSERT_EQ(gReceived.size(), 12u);

    const PF_ParamDef& slider = gReceived[0].def;
    EXPECT_EQ(slider.param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_STREQ(slider.name, "FloatSlider1");
    EXPECT_EQ(slider.uu.id, 1);
    // Collapsed is the outcome when a description lacks ExpandedAtStart; the group further down
    // has that flag and ends up with 0.
    EXPECT_EQ(slider.flags, PF_ParamFlag_START_COLLAPSED);
    EXPECT_EQ(slider.u.fs_d.dephault, 100.0f);
    EXPECT_EQ(slider.u.fs_d.value, 100.0);
    EXPECT_EQ(slider.u.fs_d.slider_max, 100.0f);
    EXPECT_EQ(slider.u.fs_d.precision, 2);
    EXPECT_EQ(slider.u.fs_d.display_flags, PF_ValueDisplayFlag_PERCENT);
    EXPECT_EQ(slider.u.fs_d.curve_tolerance, 0.05f);

    // The Angle3D arrives as its three angles, named and identified as its sub-controls.
    const PF_ParamDef& xAngle = gReceived[1].def;
    EXPECT_EQ(xAngle.param_type, PF_Param_ANGLE);
    EXPECT_EQ(xAngle.uu.id, 11);
    // Angles are 16.16 fixed-point degrees: -45 * 65536 = -2949120.
    EXPECT_EQ(xAngle.u.ad.value, -2949120);
    EXPECT_EQ(xAngle.u.ad.dephault, -2949120);
    EXPECT_EQ(gReceived[3].def.uu.id, 13);

    const PF_ParamDef& popup = gReceived[4].def;
    EXPECT_EQ(popup.u.pd.num_choices, 2);
    EXPECT_EQ(popup.u.pd.value, 1);
    EXPECT_EQ(popup.u.pd.dephault, 1);
    EXPECT_EQ(gReceived[4].text, "Sphere|Box");

    const PF_Pixel color = gReceived[5].def.u.cd.dephault;
    // Channels are clamped to 0..1 and then truncated to bytes: 1.2 gives 255, 0.5 gives 127.5 and
    // so 127, -0.1 gives 0. Alpha is set to opaque.
    EXPECT_EQ(std::vector<int>({color.alpha, color.red, color.green, color.blue}), std::vector<int>({255, 255, 127, 0}));

    // The two sets use different scales for the same centre: the value is a fraction (0.5) and the
    // default a percentage (50).
    const PF_Point3DDef& point = gReceived[6].def.u.point3d_d;
    EXPECT_EQ(std::vector<double>({point.x_value, point.y_value, point.z_value}), std::vector<double>({0.5, 0.5, 0.0}));
    EXPECT_EQ(std::vector<double>({point.x_dephault, point.y_dephault, point.z_dephault}),
              std::vector<double>({50.0, 50.0, 0.0}));

    const PF_ParamDef& button = gReceived[7].def;
    // A button's label travels in its own text pointer and leaves the name empty. It is supervised
    // although its description asks for no flag.
    EXPECT_STREQ(button.name, "");
    EXPECT_EQ(gReceived[7].text, "Button40");
    EXPECT_EQ(button.flags, PF_ParamFlag_SUPERVISE);

    EXPECT_EQ(gReceived[8].def.flags, 0) << "an expanded group";
    const PF_ParamDef& checkbox = gReceived[9].def;
    EXPECT_EQ(checkbox.flags, PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_SUPERVISE | PF_ParamFlag_START_COLLAPSED);
    EXPECT_EQ(checkbox.u.bd.dephault, 1);
    EXPECT_EQ(gReceived[9].text, "On");
    // The description of the group end does carry ExpandedAtStart, so the byte comparison also
    // proves that the flag is dropped.
    PF_ParamDef groupEnd{};
    groupEnd.param_type = PF_Param_GROUP_END;
    groupEnd.uu.id = 43;
    EXPECT_EQ(std::memcmp(&gReceived[10].def, &groupEnd, sizeof(PF_ParamDef)), 0) << "a group end is only a type and an id";

    const PF_ParamDef& custom = gReceived[11].def;
    EXPECT_EQ(custom.param_type, PF_Param_ARBITRARY_DATA);
    EXPECT_EQ(custom.ui_width, 150);
    EXPECT_EQ(custom.ui_height, 140);
    EXPECT_EQ(custom.ui_flags, PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL);
    EXPECT_EQ(custom.u.arb_d.refconPV, &ArbHandlerAE<Ramp>::Instance());
    // Only the default owns a handle, which is why the fixture disposes of that one alone.
    EXPECT_EQ(custom.u.arb_d.value, nullptr);
    EXPECT_EQ(handle::LockUnique<Ramp>(custom.u.arb_d.dephault)->ToString(), kRampDefault.dump());
    EXPECT_EQ(gRegisteredEvents, PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT);
}

TEST_F(ParameterDefinerAETest, LabelsComeFromTheUIRulesAndAreCutToTheHostsLength)
{
    auto manager = TestManager::Make(json::array({Entry("Checkbox", 1), Entry("Checkbox", 2)}));
    // The rule has to be registered before Define, which both makes the initial properties and
    // sends the definitions.
    manager->RegisterUIFunction([](const ParameterCurrentValueGetter& getter, ParameterProperties& properties) {
        properties.SetLabel(getter.GetDescriptions().GetDesc(0), "Renamed");
        properties.SetLabel(getter.GetDescriptions().GetDesc(1), std::string(40, 'n'));
    });
    Define(*manager);
    EXPECT_STREQ(gReceived[0].def.name, "Renamed");
    // The 40 characters are cut to 31, leaving room for the terminator that this conversion to a
    // string relies on.
    EXPECT_EQ(std::string(gReceived[1].def.name), std::string(31, 'n'));
    EXPECT_EQ(gRegisteredEvents, -1) << "no custom parameter, no custom UI";
    EXPECT_EQ(mCall.GetOutData().num_params, 3);
}

TEST_F(ParameterDefinerAETest, ARefusedDefinitionFailsWithTheHostsCode)
{
    const auto manager = TestManager::Make(SampleParameters());
    gAddResult = PF_Err_OUT_OF_MEMORY;
    try {
        Define(*manager);
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to call PF_ADD_PARAM(qe::InData(), -1, &def)"));
        EXPECT_EQ(exception.GetCode(), PF_Err_OUT_OF_MEMORY);
    }
}

TEST_F(ParameterDefinerAETest, NativeAnglesAndCustomsWithoutEditorCannotBeDefined)
{
    const auto manager = TestManager::Make(SampleParameters());
    const auto properties = manager->MakeInitialProperties();
    ParameterDefinerAE definer(*manager, *properties);
    try {
        // Called directly because the normal path splits an Angle3D into three angles.
        definer.DefineAngle3D(manager->GetDescriptions()[2]);
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Unsupported config of Angle3"));
    }
    // The settings passed below come from the sample's real Custom, while this description is
    // blank apart from its index.
    ParameterDescription custom;
    custom.mParameterIndex = 3;
    try {
        definer.DefineCustom(custom, manager->GetDescriptions()[10].GetSettings<ParameterCustomSettings>());
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to define a custom parameter without the interact info."));
    }
    EXPECT_EQ(ToFixedAE(-45.0), -2949120);
    // 0.00001 * 65536 is about 0.66, so truncation would give 0; the result must be 1 in magnitude
    // for either sign.
    EXPECT_EQ(ToFixedAE(-0.00001), -1);
    EXPECT_EQ(ToFixedAE(0.00001), 1);
}

} // namespace
} // namespace qe::test
