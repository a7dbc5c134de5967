#pragma once

#include "ae/AEGPSuites.h"

namespace quillary {

// The id the host's plug-in registry gave the module: the owner of every memory handle the module
// makes. Written once by the entry point, before the host calls any callback.
AEGP_PluginID GetPluginId();
void SetPluginId(AEGP_PluginID id);

} // namespace quillary
