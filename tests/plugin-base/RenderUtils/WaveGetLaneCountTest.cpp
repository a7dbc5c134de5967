#include "PluginBase/RenderUtils/WaveGetLaneCount.h"
#include "VulkanCore/Device.h"
#include "plugin-base/Render/GpuRenderTest.h"

#include <cstdlib>

namespace {

class WaveGetLaneCountTest : public brimlow::test::GpuRenderTest {};

// The kernel's value is the device's subgroup size, the same each time. lavapipe's follows
// LP_NATIVE_VECTOR_WIDTH (one lane per 32 bits), which the lane-count variants of this test set.
TEST_F(WaveGetLaneCountTest, MeasuresTheDevicesWaveWidth)
{
    ASSERT_TRUE(GetDevice().GetWaveOperationsSupported());
    const auto lanes = static_cast<int32_t>(vkcore::Device::Shared()->SubgroupSize());
    if (const char* width = std::getenv("LP_NATIVE_VECTOR_WIDTH")) {
        ASSERT_EQ(lanes, std::atoi(width) / 32);
    }
    EXPECT_EQ(qe::WaveGetLaneCount(GetDevice()), lanes);
    EXPECT_EQ(qe::WaveGetLaneCount(GetDevice()), lanes);
}

} // namespace
