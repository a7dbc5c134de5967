#pragma once

#include "PluginBase/PluginBase.h"

namespace qe {

// The content of the host handle kept as the effect's global data: the owning pointer to the
// plug-in object. The handle lives from global setup to global setdown; its size is fixed at
// 64 bytes.
struct GlobalData {
    UniquePtr<PluginBase> mPlugin;
    char mReserved[64 - sizeof(UniquePtr<PluginBase>)];
};

static_assert(sizeof(GlobalData) == 64);

} // namespace qe
