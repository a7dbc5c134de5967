// The host object wrappers over the headless host's project.

#include "support/Flavour.h"
#include "support/InProcessCall.h"
#include "support/TempFolder.h"

#include "BrimlowHost/project/Project.h"

#include "PluginBase/AE/AEGP/Comp.h"
#include "PluginBase/AE/AEGP/Effect.h"
#include "PluginBase/AE/AEGP/Footage.h"
#include "PluginBase/AE/AEGP/Item.h"
#include "PluginBase/AE/AEGP/Layer.h"
#include "PluginBase/AE/AEGP/LayerRenderOptions.h"
#include "PluginBase/AE/AEGP/Project.h"
#include "PluginBase/AE/AEGP/Stream.h"
#include "PluginBase/AE/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using brimlow::host::Layer;
using brimlow::test::FunctionName;
using brimlow::test::InProcessCall;

// Gives each test a headless host whose project holds one composition, "Main", with one solid
// layer, "Splats", that the effect call is attached to. Tests set up or inspect the host side
// through mCall and GetProject(), then look at the same objects through wrappers built on
// Suites(). Expected counts and indices include this starting composition and layer.
class WrappersTest : public ::testing::Test {
protected:
    WrappersTest()
    {
        // The composition and layer must exist before AttachTo, which needs the layer the effect
        // sits on.
        mComp = &GetProject().AddComp("Main", 1920, 1080);
        mEffectLayer = &GetProject().AddSolidLayer(*mComp, "Splats");
        mCall.AttachTo(*mEffectLayer);
    }

    brimlow::host::Project& GetProject() { return mCall.GetHost().GetProject(); }
    qe::AEGP::Suites& Suites() { return mSuites; }

    InProcessCall mCall;
    brimlow::host::Comp* mComp = nullptr;
    Layer* mEffectLayer = nullptr;
    // Must stay declared after mCall: members are initialised in declaration order, and this one
    // reads mCall's in-data. It is built before the constructor body runs, so before AttachTo.
    qe::AEGP::Suites mSuites{1, mCall.GetInData().effect_ref, mCall.GetInData().pica_basicP};
};

TEST_F(WrappersTest, WalksTheProjectAndMakesFolders)
{
    qe::AEGP::Project project = Suites().GetProjectByIndex(0);
    EXPECT_EQ(Suites().GetNumProjects(), 1);
    qe::AEGP::Item root = project.GetProjectRootFolder();
    // The name holds a two-byte UTF-8 character and one outside the Basic Multilingual Plane,
    // which takes a surrogate pair in UTF-16, so a lossy conversion either way would show.
    qe::AEGP::Item folder = root.CreateNewFolder("Brimlow Models \u00e9\U0001F600");
    EXPECT_EQ(folder.GetItemType(), AEGP_ItemType_FOLDER);
    EXPECT_EQ(folder.GetItemName(), "Brimlow Models \u00e9\U0001F600");
    EXPECT_EQ(folder.GetItemParentFolder().GetHandle(), root.GetHandle());

    std::vector<std::string> names;
    // The walk ends at an empty wrapper, not at an exception. Neither the root folder nor the
    // solid layer turns up in it.
    for (qe::AEGP::Item item = project.GetFirstProjItem(); !item.IsEmpty(); item = project.GetNextProjItem(item))
        names.push_back(item.GetItemName());
    EXPECT_EQ(names, (std::vector<std::string>{"Main", "Brimlow Models \u00e9\U0001F600"}));
}

TEST_F(WrappersTest, SceneOfTheEffect)
{
    qe::AEGP::Effect effect = Suites().GetEffect();
    qe::AEGP::Layer layer = effect.GetEffectLayer();
    EXPECT_EQ(layer.GetLayerName(), "Splats");
    qe::AEGP::Comp comp = layer.GetLayerParentComp();
    EXPECT_EQ(comp.GetItemFromComp().GetItemDimensions(), std::make_pair(1920, 1080));
    // Only the effect wrapper holds a host handle here; going on to its layer and composition adds
    // none.
    EXPECT_EQ(mCall.GetHost().GetEffectHandles().GetCount(), 1u);
}

TEST_F(WrappersTest, OwningWrappersGiveTheirHandlesBack)
{
    auto& host = mCall.GetHost();
    {
        // The inner block ends the life of these wrappers, so the zero counts after it come from
        // their destructors. They go in reverse order, the stream value before its stream.
        qe::AEGP::Effect effect = Suites().GetEffect();
        qe::AEGP::Layer layer = effect.GetEffectLayer();
        qe::AEGP::Stream stream = layer.GetNewLayerStream(AEGP_LayerStream_POSITION);
        qe::AEGP::StreamValue value = stream.GetNewStreamValue(AEGP_LTimeMode_CompTime, A_Time{0, 1}, false);
        qe::AEGP::LayerRenderOptions options = layer.GetLayerRenderOptions();
        // The step is a thirtieth of a second in whatever scale is used: 1/30 passes, and so does
        // 100/3000.
        EXPECT_EQ(options.GetTimeStep().value * 30, static_cast<A_long>(options.GetTimeStep().scale));
        EXPECT_EQ(host.GetEffectHandles().GetCount(), 1u);
        EXPECT_EQ(host.GetStreamRefs().GetCount(), 1u);
        EXPECT_EQ(host.GetRenderOptions().GetCount(), 1u);
        (void)layer.GetLayerName();
    }
    EXPECT_EQ(host.GetEffectHandles().GetCount(), 0u);
    EXPECT_EQ(host.GetStreamRefs().GetCount(), 0u);
    EXPECT_EQ(host.GetRenderOptions().GetCount(), 0u);
    EXPECT_EQ(host.GetMemHandles().GetLiveCount(), 0u);
}

TEST_F(WrappersTest, MakeUniqueNameLooksAtSourceNames)
{
    // The lowest free number is taken, so a gap is filled: with "Null", "Null 1" and "Null 3"
    // present the answer is "Null 2". "Nullable" shows that a source which merely begins with the
    // base name already rules out the bare name.
    const struct {
        std::vector<std::string> sources;
        std::string expected;
    } cases[] = {
        {{"Null", "Null 1", "Null 3"}, "Null 2"},
        {{"Nullable"}, "Null 1"},
        {{"Other"}, "Null"},
        {{}, "Null"},
    };
    for (const auto& c : cases) {
        // A fresh composition for each row keeps the layers of earlier rows out of the search.
        auto& comp = GetProject().AddComp("Case", 100, 100);
        for (const std::string& source : c.sources)
            GetProject().AddNullLayer(comp, source, 1.0);
        // The headless host's handles are the addresses of its own objects, so a test can wrap an
        // object directly by casting its pointer.
        qe::AEGP::Comp wrapper(Suites(), reinterpret_cast<AEGP_CompH>(&comp));
        EXPECT_EQ(qe::AEGP::MakeUniqueName(wrapper, "Null"), c.expected);
    }
    auto& full = GetProject().AddComp("Full", 100, 100);
    GetProject().AddNullLayer(full, "Null", 1.0);
    // With "Null" and "Null 1" to "Null 999" all in use, the answer is an empty string, not "Null
    // 1000", so callers have to expect one.
    for (int n = 1; n <= 999; ++n)
        GetProject().AddNullLayer(full, "Null " + std::to_string(n), 1.0);
    qe::AEGP::Comp wrapper(Suites(), reinterpret_cast<AEGP_CompH>(&full));
    EXPECT_EQ(qe::AEGP::MakeUniqueName(wrapper, "Null"), "");
}

TEST_F(WrappersTest, NullLayersAreNamedAndAddressable)
{
    qe::AEGP::Comp comp = Suites().GetEffect().GetEffectLayer().GetLayerParentComp();
    qe::AEGP::Layer null = comp.CreateNullInComp("Model 1 Transform Null", nullptr);
    EXPECT_EQ(null.GetLayerName(), "Model 1 Transform Null");
    EXPECT_EQ(null.GetSourceName(), "Model 1 Transform Null");
    // Indices count from 0 at the top, and a new null goes above the effect's layer. With two
    // layers, moving it to 1 puts it last.
    EXPECT_EQ(null.GetLayerIndex(), 0);
    null.ReorderLayer(1);
    EXPECT_EQ(null.GetLayerIndex(), 1);
    // The ID still finds the layer after the move, when its index has changed.
    EXPECT_EQ(comp.GetLayerFromLayerID(null.GetLayerID()).GetHandle(), null.GetHandle());
    null.SetLayerFlag(AEGP_LayerFlag_LAYER_IS_3D, true);
    EXPECT_TRUE(null.GetLayerFlags() & AEGP_LayerFlag_LAYER_IS_3D);
    EXPECT_EQ(comp.GetCompNumLayers(), 2);
}

TEST_F(WrappersTest, ExecuteScriptDropsOneTrailingNul)
{
    auto& settings = mCall.GetHost().GetSettings();
    // Lengths are given outright because a string built from a plain literal would stop at the
    // first null. Two trailing nulls lose just one: 4 bytes of "ab" and two nulls become 3.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::string("abc\0", 4), "abc"},
        {std::string("abc"), "abc"},
        {std::string("ab\0\0", 4), std::string("ab\0", 3)},
        {std::string(""), ""},
    };
    for (const auto& [raw, expected] : cases) {
        settings.rawScriptResult = raw;
        const std::u8string result = Suites().ExecuteScript(u8"1 + 1");
        EXPECT_EQ(std::string(result.begin(), result.end()), expected);
    }
    // A script that gives no result at all yields an empty string as well, not an exception. The
    // live count after it covers the results of the loop too.
    settings.scriptReturnsNoResult = true;
    EXPECT_TRUE(Suites().ExecuteScript(u8"1 + 1").empty());
    EXPECT_EQ(mCall.GetHost().GetMemHandles().GetLiveCount(), 0u);
}

TEST(EscapeJSON, EscapesWhatAScriptStringCannotHold)
{
    const std::pair<std::string, std::string> cases[] = {
        {"say \"hi\"\n", "say \\\"hi\\\"\\n"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
        {"\b\t\f\r\\", "\\b\\t\\f\\r\\\\"},
        {"caf\u00e9 \x7f", "caf\u00e9 \x7f"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(qe::AEGP::Suites::EscapeJSON(text), expected) << text;
}

TEST_F(WrappersTest, CameraLookupAnswersEmptyOrThrowsOnRequest)
{
    qe::AEGP::Effect effect = Suites().GetEffect();
    const A_Time time{0, 30};
    // The same missing camera is either an empty wrapper with a null handle or an exception, as
    // the caller asks.
    EXPECT_EQ(effect.GetEffectCamera(time, qe::AEGP::NotFoundAction::ReturnEmpty).GetHandle(), nullptr);
    EXPECT_THROW(effect.GetEffectCamera(time, qe::AEGP::NotFoundAction::Throw), qe::Exception);
    GetProject().AddCameraLayer(*mComp, "Camera 1", AEGP_CameraType_ORTHOGRAPHIC);
    // The effect wrapper made before the camera existed finds it now, so it does not hold on to
    // the earlier answer.
    qe::AEGP::CameraLayer camera = effect.GetEffectCamera(time, qe::AEGP::NotFoundAction::ReturnEmpty);
    EXPECT_EQ(camera.GetCameraType(), AEGP_CameraType_ORTHOGRAPHIC);
    EXPECT_EQ(camera.GetLayerObjectType(), AEGP_ObjectType_CAMERA);
}

TEST_F(WrappersTest, LayerToWorldBecomesAColumnMajorMatrix)
{
    Layer& light = GetProject().AddLightLayer(*mComp, "Spot", AEGP_LightType_SPOT);
    AEGP_StreamVal2 value{};
    value.three_d = {0, 0, -100};
    light.GetStream(AEGP_LayerStream_POSITION)->SetValue(value);
    // With the anchor point at the origin, the translation is the position alone.
    value.three_d = {0, 0, 0};
    light.GetStream(AEGP_LayerStream_ANCHORPOINT)->SetValue(value);
    qe::AEGP::Layer wrapper(Suites(), reinterpret_cast<AEGP_LayerH>(&light));
    const glm::mat4 matrix = wrapper.GetLayerToWorldXform(A_Time{0, 1});
    // glm indexes columns first, so matrix[3] is the fourth column and matrix[2] the layer's z
    // axis, here not turned.
    EXPECT_EQ(matrix[3], glm::vec4(0, 0, -100, 1)); // translation in the last column
    EXPECT_EQ(matrix[2], glm::vec4(0, 0, 1, 0));    // looking at its point of interest
    EXPECT_EQ(wrapper.GetLightType(), AEGP_LightType_SPOT);
}

TEST_F(WrappersTest, StreamsKeepNamesFlagsValuesAndExpressions)
{
    qe::AEGP::Layer layer(Suites(), reinterpret_cast<AEGP_LayerH>(mEffectLayer));
    qe::AEGP::Stream stream = layer.GetNewLayerStream(AEGP_LayerStream_ROTATION);
    EXPECT_EQ(stream.GetStreamName(), "Z Rotation");
    stream.SetStreamName("Spin");
    EXPECT_EQ(stream.GetStreamName(), "Spin");
    stream.SetDynamicStreamFlag(AEGP_DynStreamFlag_HIDDEN, false, true);
    EXPECT_EQ(stream.GetDynamicStreamFlags() & AEGP_DynStreamFlag_HIDDEN, AEGP_DynStreamFlag_HIDDEN);
    AEGP_StreamVal2 value{};
    value.one_d = 45.0;
    stream.SetStreamVal(value);
    // Reads the value back in two ways: through a stream value wrapper, and straight from the
    // layer without one. Rotation has one dimension, hence one_d.
    EXPECT_EQ(stream.GetNewStreamValue(AEGP_LTimeMode_CompTime, A_Time{0, 1}, false).GetValue().val.one_d, 45.0);
    EXPECT_EQ(layer.GetLayerStreamValue(AEGP_LayerStream_ROTATION, AEGP_LTimeMode_CompTime, A_Time{0, 1}, false).one_d,
              45.0);
    stream.SetExpression("value + 1 // \u00e9");
    stream.SetExpressionState(true);
    EXPECT_EQ(stream.GetExpression(), "value + 1 // \u00e9");
    EXPECT_TRUE(stream.GetExpressionState());
    // An empty expression switches the expression off by itself, with no call to
    // SetExpressionState.
    stream.SetExpression("");
    EXPECT_FALSE(stream.GetExpressionState());
}

TEST_F(WrappersTest, FootageAddedToTheProjectIsNotDisposedAFailedOneIs)
{
    const brimlow::test::TempFolder folder("wrappers-test");
    const std::filesystem::path file = folder.Write("model.ply", "ply\n");
    mCall.GetHost().GetInputModules().LoadImporter(brimlow::test::QuillaryLibrary());
    qe::AEGP::Item root = Suites().GetProjectByIndex(0).GetProjectRootFolder();
    {
        // Once added, the footage belongs to the project, so the end of this block must not
        // dispose it although the wrapper dies here.
        qe::AEGP::Footage footage = Suites().NewFootage(file.string(), nullptr, nullptr, 2);
        qe::AEGP::Item item = root.AddFootageToProject(footage);
        EXPECT_EQ(item.GetItemType(), AEGP_ItemType_FOOTAGE);
        EXPECT_EQ(item.GetMainFootageFromItem().GetFootagePath(0, 0), file.string());
    }
    EXPECT_NE(GetProject().GetItems().back()->GetFootage(), nullptr); // still there
    AEGP_FootageH handle = nullptr;
    {
        qe::AEGP::Footage footage = Suites().NewFootage(file.string(), nullptr, nullptr, 2);
        handle = footage.GetHandle();
        // The last item is the footage item just added; it is no folder, so adding to it fails and
        // the wrapper keeps ownership until its block ends.
        qe::AEGP::Item notAFolder(Suites(), reinterpret_cast<AEGP_ItemH>(GetProject().GetItems().back()));
        EXPECT_THROW(notAFolder.AddFootageToProject(footage), qe::Exception);
        EXPECT_NE(GetProject().FindFootage(handle), nullptr);
    }
    // The handle was copied out of the block and serves only as a key to look up, since what it
    // named is gone.
    EXPECT_EQ(GetProject().FindFootage(handle), nullptr); // disposed with its wrapper
    EXPECT_EQ(GetProject().GetItems().size(), 2u);         // the composition and the one footage item
    EXPECT_THROW(Suites().NewFootage("/no/such/file.ply", nullptr, nullptr, 2), qe::Exception);
}

TEST_F(WrappersTest, FailedHostCallsNameTheCallAndKeepTheHostsCode)
{
    // The code given here is the one expected back, both from GetCode() and at the end of the
    // message.
    mCall.GetHost().FailCalls("AEGP_GetCompNumLayers", 9);
    qe::AEGP::Comp comp(Suites(), reinterpret_cast<AEGP_CompH>(mComp));
    try {
        comp.GetCompNumLayers();
        FAIL() << "no throw";
    } catch (const qe::Exception& e) {
        EXPECT_EQ(e.GetCode(), 9);
        const std::string text = e.what();
        // Only the two ends of the text are compared, so the position inside Comp.cpp may change
        // freely. The text of the failing call is compared in full: renaming mCompHandle or
        // numLayers there means changing this test.
        EXPECT_TRUE(text.starts_with("Comp.cpp(")) << text;
        EXPECT_TRUE(text.ends_with("): Throw in function " + FunctionName("qe::AEGP::Comp::GetCompNumLayers") +
                                   "() with message \"Failed to call "
                                   "GetSuites().LayerSuite8()->AEGP_GetCompNumLayers(mCompHandle, &numLayers)\" "
                                   "and code 9"))
            << text;
    }
}

TEST_F(WrappersTest, DisposalFailuresAreReportedNotThrown)
{
    {
        qe::AEGP::Layer layer(Suites(), reinterpret_cast<AEGP_LayerH>(mEffectLayer));
        qe::AEGP::Stream stream = layer.GetNewLayerStream(AEGP_LayerStream_POSITION);
        // Set only after the stream has been made, so the first call to meet the failure is the
        // disposal at the end of the block. An exception leaving a destructor would normally end
        // the program, so the error has to surface as a shown message.
        mCall.GetHost().FailCalls("AEGP_DisposeStream", 3);
    }
    EXPECT_NE(mCall.GetMessage().find("Failed to call GetSuites().StreamSuite4()->AEGP_DisposeStream(mStreamHandle)"),
              std::string::npos)
        << mCall.GetMessage();
    EXPECT_TRUE(mCall.IsErrorShown());
}

TEST_F(WrappersTest, MissingSuiteThrowsTheHostsCode)
{
    // mSuites already exists when the suite is removed, so the error raised inside
    // GetCompNumLayers shows that the suite is looked up on use.
    mCall.GetHost().GetSuites().Remove(kAEGPLayerSuite, kAEGPLayerSuiteVersion8);
    qe::AEGP::Comp comp(Suites(), reinterpret_cast<AEGP_CompH>(mComp));
    try {
        comp.GetCompNumLayers();
        FAIL() << "no throw";
    } catch (const A_Err code) {
        EXPECT_EQ(code, 516);
    }
}

} // namespace
