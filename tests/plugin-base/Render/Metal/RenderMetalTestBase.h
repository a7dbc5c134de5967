#pragma once

#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "plugin-base/Render/GpuRenderTest.h"

namespace brimlow::test {

// The render of the metal flavour (Metal on the Vulkan stand-in) under the Vulkan validation
// layer, with its device as the Metal back end's class.
class RenderMetalTest : public GpuRenderTest {
protected:
    qe::render::DeviceMetal& GetDeviceMetal() const;
    // A render of its own whose device reports memory not shared by the CPU and the GPU, so
    // that managed buffers keep a CPU copy (synchronised by didModifyRange and
    // synchronizeResource).
    static qe::UniquePtr<qe::render::Render> MakeRenderWithoutUnifiedMemory();
};

} // namespace brimlow::test
