/*
 * Holds the plug-in id in one variable shared by all callbacks.
 */
#include "PluginId.h"

namespace quillary {

namespace {

// Stays 0 until Register succeeds.
AEGP_PluginID gPluginId = 0;

} // namespace

AEGP_PluginID GetPluginId()
{
    return gPluginId;
}

void SetPluginId(AEGP_PluginID id)
{
    gPluginId = id;
}

} // namespace quillary
