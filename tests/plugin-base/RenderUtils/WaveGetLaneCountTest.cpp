#include "PluginBase/RenderUtils/WaveGetLaneCount.h"
#include "plugin-base/Render/Metal/RenderMetalTestBase.h"

namespace {

class WaveGetLaneCountTest : public brimlow::test::RenderMetalTest {};

// lavapipe runs subgroups of 8 lanes; the kernel's value comes back unchanged, the same each time.
TEST_F(WaveGetLaneCountTest, MeasuresTheDevicesWaveWidth)
{
    ASSERT_TRUE(GetDevice().GetWaveOperationsSupported());
    EXPECT_EQ(qe::WaveGetLaneCount(GetDevice()), 8);
    EXPECT_EQ(qe::WaveGetLaneCount(GetDevice()), 8);
}

} // namespace
