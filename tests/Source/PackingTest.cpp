// The effect's 51 packs filled through its two embedded scripts, compared with the pack formulas
// computed here from the parameter values.
#include "EffectPacksFixture.h"

#include "PluginBase/Misc/TextFileLoader.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"

#include <gtest/gtest.h>


namespace {

using namespace qe;
using namespace qe::test;
using Type = PluginStatePart::Type;

// Sets fake parameter values, lets the fixture pack them into a plug-in state, and compares
// members of the packs, found by pack name and byte offset, with values worked out in C++. The
// setters must run before Pack(), since the packs are read from the state it returns. The offsets
// follow the packed layouts, so a moved member breaks a test here even when its value is right.
// The last test sends a whole state through JSON text and compares the bytes.
class EffectPacking : public EffectPacksFixture {
protected:
    // Values in the plug-in's units: percent sliders as fractions.
    void SetDouble(const std::string& fullId, double value) { mValues.mDoubles[Desc(fullId).mUniqueID] = value; }
    void SetInt(const std::string& fullId, int32_t value) { mValues.mInts[Desc(fullId).mUniqueID] = value; }
    void SetBool(const std::string& fullId, bool value) { mValues.mBools[Desc(fullId).mUniqueID] = value; }
    // The getter looks up by description index, while the fake's maps are keyed by unique id; both
    // come from the same description.
    double Read(const std::string& fullId) const { return mGetter.GetDouble(Desc(fullId).mDescriptionIndex); }
};

TEST_F(EffectPacking, PartHoldsTheFiftyOnePacksAtTheirOffsets)
{
    const PluginState state = Pack();
    const PluginStatePart part = state.MakeUnpacker().MakePart(Type::PackedParameters);
    // 2204 bytes come before the first pack; then CommonCpp takes 256 and each model 45824: 2204 +
    // 256 + 10 * 45824 = 460700.
    EXPECT_EQ(part.mSize, 460700u);
    const PackedParameters packed(part);
    ASSERT_EQ(packed.GetNames().size(), 51u);
    EXPECT_EQ(packed.GetNames().front(), "CommonCpp");
    // Packs are grouped by kind, not by model: CommonCpp, then ten ModelConstants, so ModelCpp1 is
    // at 1 + 10 = 11.
    EXPECT_EQ(packed.GetNames()[11], "ModelCpp1");
    EXPECT_EQ(packed.GetNames().back(), "Gradients10");
    // The subtraction is valid only because a PackedParameters made from a part points into the
    // part's own bytes, which must stay alive while packs are read.
    EXPECT_EQ(packed.GetStructInfoByName("CommonCpp").mData - part.mData, 2204);
    EXPECT_EQ(packed.GetStructInfoByName("ModelConstants1").mData - part.mData, 2460);
    EXPECT_EQ(packed.GetStructInfoByName("Ramps1").mSize, 28672u);
    EXPECT_EQ(packed.GetStructInfoByName("Gradients10").mSize, 16384u);
    // The debug group has no host parameters: its members are 0, not the described -1.
    EXPECT_EQ(packed.GetStructInfoByName("CommonCpp").ReadAt<int32_t>(28), 0);
}

TEST_F(EffectPacking, ModelScriptHalvesShapesAndRaisesTheOpacityMaximum)
{
    // Model 1 has its minimum above its maximum, so 0.6 and 0.4 pack as 0.6 and 0.6; model 2's 0.4
    // and 0.6 are in order and stay.
    const std::pair<double, double> opacities[] = {{0.6, 0.4}, {0.4, 0.6}};
    for (int model = 1; model <= 2; ++model) {
        const std::string prefix = "Model" + std::to_string(model) + "_";
        SetDouble(prefix + "effects_splatOpacity_minValue", opacities[model - 1].first);
        SetDouble(prefix + "effects_splatOpacity_maxValue", opacities[model - 1].second);
        SetDouble(prefix + "crop_shape_size", 400.0 * model);
        SetDouble(prefix + "crop_shape_xScale", 0.5);
        SetDouble(prefix + "crop_shape_yScale", 1.0);
        SetDouble(prefix + "crop_shape_zScale", 3.0);
        SetDouble(prefix + "effects_splatScale_shape_size", 1000.0);
        SetDouble(prefix + "effects_splatScale_shape_xScale", 1.0);
        SetBool(prefix + "showModel", model == 1);
        SetInt(prefix + "crop_shape_type", 1);
    }
    const PluginState state = Pack();
    const PackedParameters packed(state.MakeUnpacker().MakePart(Type::PackedParameters));
    for (int model = 1; model <= 2; ++model) {
        const std::string prefix = "Model" + std::to_string(model) + "_";
        const auto pack = packed.GetStructInfoByName("ModelConstants" + std::to_string(model));
        const double size = Read(prefix + "crop_shape_size");
        // The pack holds half sizes: model 1 gives 0.5 * 400 * (0.5, 1, 3) = (100, 200, 600), and
        // model 2 twice that.
        const glm::vec4 crop(0.5 * size * Read(prefix + "crop_shape_xScale"), 0.5 * size * Read(prefix + "crop_shape_yScale"),
                             0.5 * size * Read(prefix + "crop_shape_zScale"), 0.0);
        EXPECT_EQ(pack.ReadAt<glm::vec4>(0), crop) << model;
        EXPECT_FLOAT_EQ(pack.ReadAt<float>(48), 0.5f * static_cast<float>(Read(prefix + "effects_splatScale_shape_size")));
        EXPECT_EQ(pack.ReadAt<int32_t>(64), model == 1 ? 1 : 0);
        EXPECT_EQ(pack.ReadAt<int32_t>(76), 1);
        EXPECT_EQ(pack.ReadAt<float>(168), model == 1 ? 0.6f : 0.4f);
        EXPECT_EQ(pack.ReadAt<float>(172), 0.6f) << "the maximum is raised to the minimum, never lowered";
    }
}

TEST_F(EffectPacking, NoiseScriptScalesAmplitudeSeedAndDisplacement)
{
    for (int model = 1; model <= 2; ++model) {
        const std::string prefix = "Model" + std::to_string(model) + "_effects_";
        SetBool(prefix + "splatDisplacement_uniformScale", model == 1);
        // Model 1 is uniform, so its 1.5 goes to all three axes and the axis scales below are
        // ignored; model 2 packs 1.0 * (0.5, 1, 2).
        SetDouble(prefix + "splatDisplacement_scale", model == 1 ? 1.5 : 1.0);
        SetDouble(prefix + "splatDisplacement_xScale", 0.5);
        SetDouble(prefix + "splatDisplacement_yScale", 1.0);
        SetDouble(prefix + "splatDisplacement_zScale", 2.0);
        SetInt(prefix + "noise_settings_seed", 7);
        SetDouble(prefix + "noise_settings_scale", 2.0);
        SetDouble(prefix + "noise_settings_xScale", 0.5);
        SetDouble(prefix + "noise_settings_yScale", 0.25);
        SetDouble(prefix + "noise_amplitude", 30.0);
        SetDouble(prefix + "noise_xAmplitudeScale", 0.1);
    }
    const PluginState state = Pack();
    const PackedParameters packed(state.MakeUnpacker().MakePart(Type::PackedParameters));
    const glm::vec4 displacement[] = {{1.5f, 1.5f, 1.5f, 0.0f}, {0.5f, 1.0f, 2.0f, 0.0f}};
    for (int model = 1; model <= 2; ++model) {
        const std::string prefix = "Model" + std::to_string(model) + "_effects_";
        const auto pack = packed.GetStructInfoByName("NoiseConstants" + std::to_string(model));
        EXPECT_EQ(pack.ReadAt<float>(0), 7.0f);
        // 30 * 0.1 is about 3; 0.1 has no exact binary form, so the product is compared with a
        // tolerance.
        const float amplitude = static_cast<float>(Read(prefix + "noise_amplitude"));
        EXPECT_FLOAT_EQ(pack.ReadAt<float>(16), amplitude * static_cast<float>(Read(prefix + "noise_xAmplitudeScale")));
        // The overall scale 2 times 0.5 and 0.25 gives 1 and 0.5; z is 0 because
        // noise_settings_zScale is not set and the fake has no default.
        EXPECT_EQ(pack.ReadAt<glm::vec4>(32), glm::vec4(1.0f, 0.5f, 0.0f, 2.0f))
            << "w is the overall scale, unscaled by any axis";
        EXPECT_EQ(pack.ReadAt<glm::vec4>(64), displacement[model - 1]) << model;
    }
}

TEST_F(EffectPacking, RampsAndGradientsAreSampledIntoTheirArrays)
{
    const PluginState state = Pack();
    const PackedParameters packed(state.MakeUnpacker().MakePart(Type::PackedParameters));
    const auto ramps = packed.GetStructInfoByName("Ramps3");
    for (int ramp = 0; ramp < 7; ++ramp) {
        EXPECT_EQ(ramps.ReadAt<float>(4096 * ramp), 1.0f) << "the default ramp starts at 1";
        // Each ramp is 1024 floats, 4096 bytes, so its last sample is at 4092.
        EXPECT_EQ(ramps.ReadAt<float>(4096 * ramp + 4092), 0.0f) << "and ends at 0";
    }
    const auto gradients = packed.GetStructInfoByName("Gradients3");
    EXPECT_EQ(gradients.ReadAt<glm::vec4>(0), glm::vec4(1.0f));
    // A gradient is 1024 colours of 16 bytes; the last starts at 16384 - 16 = 16368.
    EXPECT_EQ(gradients.ReadAt<glm::vec4>(16368), glm::vec4(1.0f));
}

TEST_F(EffectPacking, FullStateDumpReplaysToTheSameBytes)
{
    SetDouble("Model4_crop_yPlane_altitude", 12.5);
    SetDouble("Model4_effects_noise_settings_evolution", 3.25);
    PluginState state = Pack();
    const json dump = state.MakeUnpacker().DumpJson(*sPacker);
    EXPECT_EQ(dump.at("PackedParameters").size(), 51u);
    // The dump goes to text and back, so the formatting of numbers is covered as well as the JSON
    // structure.
    const PluginState replay = MakePluginStateFromJson(json::parse(dump.dump()), *sPacker);
    const PluginStatePart original = state.MakeUnpacker().MakePart(Type::PackedParameters);
    const PluginStatePart replayed = replay.MakeUnpacker().MakePart(Type::PackedParameters);
    // The sizes must match first, as memcmp reads original.mSize bytes from both buffers.
    ASSERT_EQ(original.mSize, replayed.mSize);
    EXPECT_EQ(std::memcmp(original.mData, replayed.mData, original.mSize), 0);
}

} // namespace
