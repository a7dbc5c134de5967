#include "PluginBase/Render/EmbeddedShaderTable.h"
#include "PluginBase/Render/Render.h"

namespace qe::render {

// The effect's 22 precompiled shader libraries (Shaders/), registered before the framework's.
void RegisterShaders(Render& render)
{
    RegisterShaderTable(render, GetEffectShaderTable());
}

} // namespace qe::render
