#include "PluginBase/RenderUtils/WaveGetLaneCount.h"
#include "VulkanCore/Device.h"
#include "plugin-base/Render/GpuRenderTest.h"

namespace {

class WaveGetLaneCountTest : public brimlow::test::GpuRenderTest {};

// lavapipe's subgroups follow LP_NATIVE_VECTOR_WIDTH (8 lanes by default); the kernel's value is
// the device's, the same each time.
TEST_F(WaveGetLaneCountTest, MeasuresTheDevicesWaveWidth)
{
    ASSERT_TRUE(GetDevice().GetWaveOperationsSupported());
    const auto lanes = static_cast<int32_t>(vkcore::Device::Shared()->SubgroupSize());
    EXPECT_EQ(qe::WaveGetLaneCount(GetDevice()), lanes);
    EXPECT_EQ(qe::WaveGetLaneCount(GetDevice()), lanes);
}

} // namespace
