// The effect's parameter set, its manager, typed view and show/hide rules.
#include "../plugin-base/Parameters/ParameterFakes.h"

#include "Parameters.h"
#include "ParametersDescription.h"
#include "ParametersManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using namespace qe;
using namespace qe::test;
using testing::ElementsAre;
using testing::HasSubstr;

// Checks the described parameter set against the numbers other code uses to find its entries: host
// indices, description indices, numeric ids and the typed view's handles. One manager is built for
// the suite and shared, so the tests keep changing values in fakes of their own. The show and hide
// rules and the group dump run through fake getters, setters and properties that record calls, and
// the expected counts are taken from those records.
class EffectParameters : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Built once for all tests of the suite, before any fixture object exists, hence the
        // static pointer, which TearDownTestSuite frees.
        sManager = new ParametersManager();
        sManager->Init();
    }
    static void TearDownTestSuite()
    {
        delete sManager;
        sManager = nullptr;
    }

    static const ParameterDescription& ByFullId(const std::string& fullId)
    {
        // A linear search; an unknown name throws with that name, so a renamed parameter fails its
        // test with a readable reason.
        for (const auto& description : sManager->GetDescriptions())
            if (description.mScriptName == fullId)
                return description;
        throw std::out_of_range(fullId);
    }

    static ParametersManager* sManager;
};

ParametersManager* EffectParameters::sManager = nullptr;

TEST_F(EffectParameters, TheHostGets1481ParametersAfterItsInputLayer)
{
    const auto& descriptions = sManager->GetDescriptions();
    ASSERT_EQ(descriptions.size(), 1532u);
    EXPECT_EQ(descriptions[0].mControl, ControlType::SourceClip);
    EXPECT_EQ(descriptions[0].mParameterIndex, 0);
    EXPECT_EQ(descriptions[1].mParameterIndex, 1);
    // Host indices 0 to 1481 are the input layer and 1481 parameters; the other 1532 - 1482 = 50
    // descriptions have index -1.
    EXPECT_EQ(sManager->GetNextParameterIndex(), 1482);

    // Every host index from 0 to 1481 belongs to exactly one description, in description order.
    int32_t previous = -1;
    for (const auto& description : descriptions) {
        if (description.mParameterIndex == -1)
            continue;
        // Strictly rising indices mean that none appears twice; the lookup loop below then shows
        // that none is missing.
        EXPECT_GT(description.mParameterIndex, previous) << description.mScriptName;
        previous = description.mParameterIndex;
    }
    for (int32_t hostIndex = 0; hostIndex < 1482; ++hostIndex)
        EXPECT_NO_THROW(sManager->GetDescriptionByParameterIndex(hostIndex)) << hostIndex;
}

TEST_F(EffectParameters, EntriesAreWhereTheEffectLooksForThem)
{
    const auto& seed = ByFullId("Model7_effects_noise_settings_seed");
    // Offsets count within a model's group, and the groups lie 150 entries apart, so the same
    // offset serves all ten models.
    EXPECT_EQ(seed.mDescriptionIndex, ModelGroupIndex(7, ModelOffset::effects_noise_settings_seed));
    EXPECT_EQ(seed.mFullName, "7 Noise Seed");
    EXPECT_EQ(seed.mControl, ControlType::IntSlider);
    EXPECT_EQ(seed.GetSettings<ParameterIntSliderSettings>().mDisplayMax, 100);

    const auto& position = ByFullId("Model2_transform_position");
    EXPECT_EQ(sManager->GetDefaultValuesGetter().GetRawVec3(position.mDescriptionIndex), glm::vec3(0.5f, 0.5f, 0.0f));

    const auto& harmonics = ByFullId("RenderSettings_maxSphericalHarmonics");
    EXPECT_EQ(harmonics.mDescriptionIndex, ParameterIndex::RenderSettings_maxSphericalHarmonics);
    EXPECT_NE(harmonics.mParameterIndex, -1);
    const auto& range = harmonics.GetSettings<ParameterIntSliderSettings>();
    EXPECT_EQ(std::make_pair(range.mValidMin, range.mValidMax), std::make_pair(0, 3));
    EXPECT_EQ(sManager->GetDefaultValuesGetter().GetInt(harmonics.mDescriptionIndex), 3);

    // The editing aids of a group point at that group's own entries.
    const auto& ramp = ByFullId("Model3_effects_splatColor_ramp");
    EXPECT_EQ(ramp.mInteractInfo->mHeight, 140);
    EXPECT_EQ(ramp.GetSettings<ParameterCustomSettings>().mTypeName, "Ramp");
    // Numeric ids are a numbering of their own: 2136 is beyond the 1532 descriptions. Dumps name
    // their values by these ids, so changing one would break the reading of stored dumps.
    EXPECT_EQ(sManager->GetDescriptionByNumId(876).mScriptName, "Model6");
    EXPECT_EQ(sManager->GetDescriptionByNumId(1024).mScriptName, "Model7");
    EXPECT_EQ(sManager->GetDescriptionByNumId(2136).mScriptName, "Model10_transform_position");
}

TEST_F(EffectParameters, TheHostSeesNeitherCameraNorEditingAids)
{
    for (const auto& description : sManager->GetDescriptions()) {
        const std::string& id = description.mScriptName;
        // The comparison below works both ways: a name matched here must have index -1, and any
        // other name must have a host index. A new entry without a host parameter therefore needs
        // its name covered here.
        const bool hidden = id.starts_with("Camera") || id.starts_with("Debug") || id == "RenderSettings_depth" ||
                            id.ends_with("_gradientColor") || id.find("_edit") != std::string::npos;
        EXPECT_EQ(description.mParameterIndex == -1, hidden) << id;
    }
    std::set<std::vector<std::string>> popupItems;
    for (const auto& description : sManager->GetDescriptions())
        if (description.mControl == ControlType::Popup)
            popupItems.insert(description.GetSettings<ParameterPopupSettings>().mNames);
    // The set drops repeats across the models and sorts the lists, so "Normal" comes before
    // "Sphere" whatever the order of the descriptions.
    EXPECT_THAT(popupItems, ElementsAre(std::vector<std::string>{"Normal", "Add", "Multiply"},
                                        std::vector<std::string>{"Sphere", "Box"}));
}

TEST_F(EffectParameters, TheDescriptionTextIsTheEmbeddedDocument)
{
    EXPECT_EQ(sManager->GetJsonDescription(), GetParametersJsonDescription());
    const auto document = json::parse(GetParametersJsonDescription());
    EXPECT_EQ(document.at("packJSFilenames"), json({"Script/ProcessParameters.js", "Script/PackedParameters.js"}));
    EXPECT_TRUE(document.at("packs").is_array());
}

TEST_F(EffectParameters, TheTypedViewBindsEveryHandleToItsEntry)
{
    FakeValues values;
    const FakeGetter current(*sManager, values);
    const FakeTemporalGetter temporal(*sManager, values);
    Parameters view = MakeParameters(current, temporal);
    const std::pair<const ParameterBase*, const char*> cases[] = {
        {&view.Model1.model, "Model1_model"},
        {&view.Model1.align.anchorPoint, "Model1_align_anchorPoint"},
        {&view.Model3.crop.shape.center, "Model3_crop_shape_center"},
        {&view.Model10.effects.splatColor.shape_center, "Model10_effects_splatColor_shape_center"},
        {&view.Model2.effects.noise.settings.seed, "Model2_effects_noise_settings_seed"},
        {&view.Model9.transform.rotation, "Model9_transform_rotation"},
        {&view.Camera.target, "Camera_target"},
        {&view.RenderSettings.drawZDepth.zDepthNear, "RenderSettings_drawZDepth_zDepthNear"},
        {&view.Debug.splatsCount, "Debug_splatsCount"},
    };
    for (const auto& [handle, fullId] : cases)
        EXPECT_EQ(sManager->GetDescriptions().at(handle->GetDescriptionIndex()).mScriptName, fullId);

    values.mPaths[ByFullId("Model4_model").mUniqueID] = "/models/a.ply";
    EXPECT_EQ(view.Model4.model.Get(), "/models/a.ply");
    // A handle keeps its first value: the second Get() still returns the old path though the fake
    // has changed, and mReads shows a single read.
    values.mPaths[ByFullId("Model4_model").mUniqueID] = "/models/b.ply";
    EXPECT_EQ(view.Model4.model.Get(), "/models/a.ply");
    EXPECT_EQ(current.mReads.size(), 1u);

    Parameters unbound;
    try {
        // A view made without MakeParameters has no getters, so Get() must throw; ADD_FAILURE is
        // reached only if it does not.
        unbound.Model1.model.Get();
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to get the current value getter."));
    }
}

TEST_F(EffectParameters, AxisScalesShowOnlyWhileUniformScaleIsOff)
{
    FakeValues values;
    for (int32_t model = 1; model <= kModelCount; ++model) {
        const auto uniform = [model](int32_t offset) {
            return sManager->GetDescriptions()[ModelGroupIndex(model, offset)].mUniqueID;
        };
        // The two checkboxes get opposite settings, so a rule tied to the wrong one would show the
        // wrong sliders.
        values.mBools[uniform(ModelOffset::effects_splatDisplacement_uniformScale)] = true;
        values.mBools[uniform(ModelOffset::transform_uniformScale)] = false;
    }
    const FakeGetter getter(*sManager, values);
    FakeProperties properties(*sManager);
    sManager->UpdateUI(getter, properties);
    // The indices follow from the 150-entry stride: 75 + 9 * 150 = 1425 and 139 + 9 * 150 = 1489.
    // The three entries after each checkbox are its axis sliders.
    const auto& descriptions = sManager->GetDescriptions();
    // Model 10's checkboxes are at 1425 and 1489, model 1's at 75 and 139.
    for (int32_t index : {1426, 1427, 1428, 76, 77, 78})
        EXPECT_FALSE(properties.IsVisible(descriptions[index])) << index;
    for (int32_t index : {1490, 1491, 1492, 140, 142, 1425, 1489})
        EXPECT_TRUE(properties.IsVisible(descriptions[index])) << index;
    EXPECT_EQ(properties.mCalls.size(), 60u) << "six sliders of each model, and nothing for the camera";
    // The camera's "Use Target" has no host parameter here: its value is not even read.
    EXPECT_EQ(std::count(getter.mReads.begin(), getter.mReads.end(), ByFullId("Camera_useTarget").mUniqueID), 0);
    // One read for each of the two checkboxes of ten models; the sliders' own values are not read.
    EXPECT_EQ(getter.mReads.size(), 20u);
}

TEST_F(EffectParameters, AGroupDumpHoldsThatModelsValuesOnly)
{
    const json dump = sManager->DumpJson(sManager->GetDefaultValuesGetter(), ModelGroupIndex(2, ModelOffset::group));
    // 150 entries less 24 openers, closers and buttons, 9 editing aids and the Point3 and
    // Angle3D entries' parts: 105 values, those of the typed view's ModelParameters.
    EXPECT_EQ(dump.size(), 105u);
    for (const auto& element : dump) {
        const auto& description = sManager->GetDescriptionByNumId(element.at("id").get<int32_t>());
        EXPECT_TRUE(description.mScriptName.starts_with("Model2_")) << description.mScriptName;
    }
    FakeValues loaded;
    sManager->LoadJson(FakeSetter(*sManager, loaded), dump);
    // Loading makes 111 writes, six more than the dump has elements, so the two counts must not be
    // expected to match.
    EXPECT_EQ(loaded.mWrites.size(), 105u + 2 * 3);
}

} // namespace
