#include "RenderMetalTestBase.h"

#include "PluginBase/Render/Metal/DownCastMetal.h"

namespace brimlow::test {

qe::render::DeviceMetal& RenderMetalTest::GetDeviceMetal() const
{
    return QE_DOWN_CAST_METAL(GetDevice());
}

} // namespace brimlow::test
