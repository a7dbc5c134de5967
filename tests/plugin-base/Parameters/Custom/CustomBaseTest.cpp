/*
 * Checks what ramps and gradients share as custom parameter values: creation by type name,
 * comparison, interpolation and cloning through the base class, and storage as text. The factory
 * hands out base pointers, so the tests cast to the concrete class to read a value. The last test
 * sends a ramp through a setter into stored text and back through a typed getter.
 */
#include "../ParameterFakes.h"

#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Ramp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeinfo>

namespace qe::test {
namespace {

using testing::HasSubstr;

TEST(CustomBase, TheFactoryMakesDefaultsByTypeName)
{
    const auto ramp = CreatePluginBaseCustomByType("Ramp");
    EXPECT_EQ(ramp->GetType(), "Ramp");
    for (float x : {0.0f, 0.4f, 1.0f})
        EXPECT_EQ(dynamic_cast<const Ramp&>(*ramp).GetValueAt(x), 1.0f);
    const auto gradient = CreatePluginBaseCustomByType("Gradient");
    EXPECT_EQ(gradient->GetType(), "Gradient");
    EXPECT_EQ(dynamic_cast<const Gradient&>(*gradient).GetValueAt(0.6f), glm::vec3(1.0f));
    try {
        // Type names are case-sensitive.
        CreatePluginBaseCustomByType("ramp");
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to create a cutom parameter value of type ramp"));
        EXPECT_EQ(exception.GetCode(), kErrInternalStructDamaged);
    }
}

TEST(CustomBase, ValuesOfDifferentClassesCannotBeCompared)
{
    const auto ramp = CreatePluginBaseCustomByType("Ramp");
    const auto gradient = CreatePluginBaseCustomByType("Gradient");
    EXPECT_THROW(ramp->IsEqual(*gradient), std::bad_cast);
    EXPECT_THROW(gradient->Interpolate(*ramp, 0.5), std::bad_cast);
    EXPECT_TRUE(ramp->Clone()->IsEqual(*ramp));
}

TEST(CustomBase, TypedAccessThroughGettersAndSetters)
{
    const auto manager = TestManager::Make(json::array(
        {Entry("Custom", 1, {{"valueType", "Ramp"}, {"default", json::object()}, {"showControlIndex", 0}})}));
    FakeValues values;
    Ramp ramp(Ramp::RampType::LinearOrHold, 0.25f, 0.75f);
    // 0.25 and 0.75 are exact in binary, so they print without rounding and the stored text can be
    // compared literally.
    FakeSetter(*manager, values).SetCustom(0, ramp);
    // The setter is called with description index 0, but the value is stored under the parameter's
    // id, 1.
    EXPECT_EQ(values.mWrites, std::vector<std::string>{"custom Ramp 1"});
    EXPECT_EQ(values.mCustoms.at(1), R"({"interpolation":1,"keys":[[0.0,0.25],[1.0,0.75]],"type":1})");
    const auto read = ParameterCurrentValueGetter::CustomGetter<Ramp>::Get(FakeGetter(*manager, values), 0);
    EXPECT_TRUE(*read == ramp);
}

} // namespace
} // namespace qe::test
