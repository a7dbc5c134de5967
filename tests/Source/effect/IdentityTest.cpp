// The effect's factory of custom values: the framework's Ramp and Gradient, by type name.
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Identity.h"
#include "PluginBase/Parameters/Custom/CustomBase.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Ramp.h"

#include <gtest/gtest.h>

namespace {

TEST(Identity, CustomValuesByTypeNameAreTheFrameworksDefaults)
{
    for (const char* type : {"Ramp", "Gradient"}) {
        // Made through the effect's factory, then compared with a fresh value from the framework's
        // own.
        const qe::UniquePtr<qe::CustomBase> value = qe::CreateCustomByType(type);
        EXPECT_EQ(value->GetType(), type);
        EXPECT_TRUE(value->IsEqual(*qe::CreatePluginBaseCustomByType(type)));
    }
    // The type name alone would not prove the class, so the cast checks it. The temporary owner
    // lives until the end of the statement, long enough for the pointer.
    EXPECT_NE(dynamic_cast<const qe::Ramp*>(qe::CreateCustomByType("Ramp").get()), nullptr);
    EXPECT_NE(dynamic_cast<const qe::Gradient*>(qe::CreateCustomByType("Gradient").get()), nullptr);
    // An unknown name must throw, not return null.
    EXPECT_THROW(qe::CreateCustomByType("Curve"), qe::Exception);
}

} // namespace
