// The factory of the effect's plug-in object, in a file of its own: a test plug-in links the
// effect without it and makes its own object.
#include "Plugin.h"

#include "PluginBase/Identity.h"

namespace qe {

UniquePtr<PluginBase> CreatePlugin()
{
    return MakeUnique<Plugin>();
}

} // namespace qe
