#pragma once

#include "PluginBase/MakeUnique.h"

namespace qe {

class PluginBase;

// The effect's identity and factory; defined by the effect, not by the framework.
const char* GetPluginName() noexcept;               // display name, static text
const char* GetPluginMatchName() noexcept;          // unique name in projects
const char* GetPluginCategory() noexcept;           // effect menu category
const char* GetPluginNameWithoutSpaces() noexcept;  // display name without blanks

// The effect's new plug-in object, with every member empty. Called once, at global setup.
UniquePtr<PluginBase> CreatePlugin();

} // namespace qe
