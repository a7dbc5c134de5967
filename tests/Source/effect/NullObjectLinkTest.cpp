// The "Create" and "Unlink" buttons of a model's transform: a 3D null and host expressions.
#include "EffectInHost.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using brimlow::test::EffectInHost;
using testing::HasSubstr;
using testing::StartsWith;
namespace host = brimlow::host;

// Pressing Create adds a null layer and writes expressions that tie seven transform parameters of
// a model to it; Unlink clears those expressions again. The tests read the result from the
// composition's layers and from the parameters' streams. The expressions refer to the null by its
// layer name, so the exact names matter throughout.
class NullObjectLinkTest : public EffectInHost {
protected:
    // Matches the whole name and returns the first such layer, or nullptr if there is none.
    host::Layer* FindLayer(const std::string& name)
    {
        for (host::Layer* layer : mComp->GetLayers())
            if (layer->GetName() == name)
                return layer;
        return nullptr;
    }

    // All names belong to model 2, so the tests that use this list have to press the buttons of
    // group 2. Position is one stream; scale and rotation have one per axis.
    const std::vector<std::string> kLinked = {"2 Transform Position", "2 Transform X Scale", "2 Transform Y Scale",
                                              "2 Transform Z Scale",  "2 Transform X Rotation",
                                              "2 Transform Y Rotation", "2 Transform Z Rotation"};
};

TEST_F(NullObjectLinkTest, CreateMakesA3DNullBelowTheEffectAndLinksTheTransform)
{
    host::Layer& other = mHost.GetProject().AddSolidLayer(*mComp, "Above");
    static_cast<void>(other);
    const host::CallResult result = Press("Create", 2);
    ASSERT_EQ(result.error, PF_Err_NONE) << result.message;

    host::Layer* null = FindLayer("2 Transform Null");
    ASSERT_NE(null, nullptr);
    EXPECT_NE(null->GetFlags() & AEGP_LayerFlag_LAYER_IS_3D, 0);
    EXPECT_EQ(mComp->GetLayerIndex(*null), mComp->GetLayerIndex(*mEffectLayer) + 1);

    const std::string prefix = "nullLayer = thisComp.layer(\"2 Transform Null\");";
    for (const std::string& name : kLinked) {
        EXPECT_TRUE(ParameterStream(name).IsExpressionEnabled()) << name;
        EXPECT_THAT(ParameterStream(name).GetExpression(), StartsWith(prefix)) << name;
    }
    // Layer scale is in percent, so the factor 0.01 makes a null at 100 leave the parameter's
    // value unchanged.
    EXPECT_EQ(ParameterStream("2 Transform X Scale").GetExpression(),
              prefix + "value * 0.01 * nullLayer.transform.scale[0]");
    // The null stands where the model stands, so the expression adds nothing at first.
    const AEGP_ThreeDVal position = null->GetStream(AEGP_LayerStream_POSITION)->GetValue(0.0).three_d;
    // The null's position at creation is written in as constants. With the null at x = 960 the
    // term is 960 - 960 = 0; moved to 970, it adds 10 to the value.
    EXPECT_EQ(ParameterStream("2 Transform Position").GetExpression(),
              prefix + fmt::format("\npos = nullLayer.toWorld([0,0,0]);\nvalue + [pos[0] - {}, pos[1] - {}, "
                                   "pos[2] - {}];",
                                   position.x, position.y, position.z));
    EXPECT_THAT(ParameterStream("2 Transform Y Rotation").GetExpression(),
                HasSubstr("\nrelValue = value - 0;\nif (length(nullLayer.fromWorldVec([1, 0, 0])) < 0.00001)"));
    // The switch has to be off for the three linked axis scales to take effect separately.
    EXPECT_EQ(Value("2 Transform Uniform Scale").u.bd.value, 0);
}

TEST_F(NullObjectLinkTest, ASecondCreateLinksToASecondNull)
{
    // The first press takes the plain name. The second null needs another, because an expression
    // looking up a shared name could not tell the two apart.
    Press("Create", 2);
    Press("Create", 2);
    EXPECT_NE(FindLayer("2 Transform Null"), nullptr);
    ASSERT_NE(FindLayer("2 Transform Null 1"), nullptr);
    EXPECT_THAT(ParameterStream("2 Transform Position").GetExpression(),
                StartsWith("nullLayer = thisComp.layer(\"2 Transform Null 1\");"));
}

TEST_F(NullObjectLinkTest, UnlinkEmptiesTheExpressionsAndKeepsTheNull)
{
    // Without this press there would be no expressions to clear, and the loop below would prove
    // nothing.
    Press("Create", 2);
    const host::CallResult result = Press("Unlink", 2);
    ASSERT_EQ(result.error, PF_Err_NONE) << result.message;
    for (const std::string& name : kLinked)
        EXPECT_EQ(ParameterStream(name).GetExpression(), "") << name;
    EXPECT_NE(FindLayer("2 Transform Null"), nullptr);
    // Unlink leaves the uniform switch as Create set it.
    EXPECT_EQ(Value("2 Transform Uniform Scale").u.bd.value, 0);
}

} // namespace
