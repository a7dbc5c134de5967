#pragma once

#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "plugin-base/Render/GpuRenderTest.h"

namespace brimlow::test {

// The render of the metal flavour (Metal on the Vulkan stand-in) under the Vulkan validation
// layer, with its device as the Metal back end's class.
class RenderMetalTest : public GpuRenderTest {
protected:
    qe::render::DeviceMetal& GetDeviceMetal() const;
};

} // namespace brimlow::test
