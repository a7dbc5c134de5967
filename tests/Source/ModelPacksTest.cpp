// A model slot's packs read by member name through the packer's layouts.
#include "../plugin-base/Render/ExpectThrow.h"
#include "EffectPacksFixture.h"

#include "ModelPacks.h"

#include "PluginBase/Parameters/PackedParameters.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace qe;
using namespace qe::test;

// Fills chosen parameters of model slots through the fixture's fake values, packs them into a
// plug-in state, and reads the packs back as ModelCppPack and the shown flag. The second test
// gives the reader a hand-built set of packs instead, to pin its error messages.
class ModelPacksTest : public EffectPacksFixture {
protected:
    static int32_t Id(const std::string& fullId) { return Desc(fullId).mUniqueID; }
};

TEST_F(ModelPacksTest, TheSlotsOwnMembersAreRead)
{
    // The fakes hand values over as they stand: no defaults, no percent conversion.
    mValues.mBools[Id("Model2_showModel")] = true;
    mValues.mBools[Id("Model2_transform_uniformScale")] = true;
    mValues.mDoubles[Id("Model2_transform_scale")] = 1.5;
    // With uniform scale on, the axis values are ignored: slot 2 gives 1.5 on all three axes
    // although its x scale is 4.
    mValues.mDoubles[Id("Model2_transform_xScale")] = 4.0;
    mValues.mDoubles[Id("Model3_transform_scale")] = 2.0;
    mValues.mDoubles[Id("Model3_transform_xScale")] = 0.5;
    mValues.mDoubles[Id("Model3_transform_yScale")] = 1.0;
    mValues.mDoubles[Id("Model3_transform_zScale")] = 3.0;
    const PluginState state = Pack();
    const PackedParameters packed(state.MakeUnpacker().MakePart(PluginStatePart::Type::PackedParameters));

    EXPECT_FALSE(IsModelShown(*sPacker, packed, 3));
    EXPECT_TRUE(IsModelShown(*sPacker, packed, 2));
    const ModelCppPack three = ModelCppPack::Read(*sPacker, packed, 3);
    EXPECT_FALSE(three.mUniformScale);
    // 2.0 times the axis scales 0.5, 1.0 and 3.0, as slot 3's uniform scale is unset and so off.
    EXPECT_EQ(three.GetScaleVector(), glm::vec3(1.0f, 2.0f, 6.0f));
    const ModelCppPack two = ModelCppPack::Read(*sPacker, packed, 2);
    EXPECT_TRUE(two.mUniformScale);
    EXPECT_EQ(two.GetScaleVector(), glm::vec3(1.5f));
}

TEST_F(ModelPacksTest, AMissingOrShortPackIsRefused)
{
    const std::array<uint8_t, 256> bytes{};
    PackedParameters packed;
    // Half of the 256 bytes the reader expects, so the size is refused; slot 2 has no pack at all.
    packed.AddStruct("ModelCpp1", {bytes.data(), 128});
    const struct {
        int32_t model;
        const char* text;
    } cases[] = {
        {1, "Packed struct of 128 bytes is read as 256 bytes"},
        {2, "Packed struct \"ModelCpp2\" not found"},
    };
    for (const auto& c : cases)
        EXPECT_THROW_512(ModelCppPack::Read(*sPacker, packed, c.model), c.text);
}

} // namespace
