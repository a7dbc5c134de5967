/*
 * Gives the Metal tests their device as its Metal class, and a render created while the
 * environment reports memory that is not unified.
 */
#include "RenderMetalTestBase.h"

#include "PluginBase/Render/Metal/DownCastMetal.h"

#include <cstdlib>

namespace brimlow::test {

qe::render::DeviceMetal& RenderMetalTest::GetDeviceMetal() const
{
    return QE_DOWN_CAST_METAL(GetDevice());
}

qe::UniquePtr<qe::render::Render> RenderMetalTest::MakeRenderWithoutUnifiedMemory()
{
    setenv("BRIMLOW_GPU_UNIFIED_MEMORY", "0", 1);
    qe::UniquePtr<qe::render::Render> render = qe::render::Render::Create(qe::render::GAPI::Default);
    // Removes the variable rather than restoring an earlier value; the render made above keeps
    // what it read.
    unsetenv("BRIMLOW_GPU_UNIFIED_MEMORY");
    return render;
}

} // namespace brimlow::test
