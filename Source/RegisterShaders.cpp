#include "PluginBase/Render/Render.h"

namespace qe::render {

// The effect's own precompiled shader libraries, registered before the framework's. The effect's
// shader folder (Shaders/) adds its table here once its libraries exist; their names must stay
// distinct from the framework's.
void RegisterShaders(Render&)
{
}

} // namespace qe::render
