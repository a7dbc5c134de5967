#pragma once

#include "PluginBase/AE/PluginBaseAE.h"

namespace qe {

// The plug-in base of this build's host; the effect's Plugin derives from it.
class PluginBase : public PluginBaseAE {};

// The plug-in object of the current host call (kept in the host's global data). Only valid inside
// a host call made after global setup.
PluginBase& GetPluginBase();

} // namespace qe
