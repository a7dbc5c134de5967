#pragma once

#include "PluginBase/MakeUnique.h"

#include <string_view>

namespace qe {

class PluginBase;
class CustomBase;

// The effect's identity and factory; defined by the effect, not by the framework.
const char* GetPluginName() noexcept;               // display name, static text
const char* GetPluginMatchName() noexcept;          // unique name in projects
const char* GetPluginCategory() noexcept;           // effect menu category
const char* GetPluginNameWithoutSpaces() noexcept;  // display name without blanks
const char* GetPluginID() noexcept;                 // reverse-domain bundle identifier

// The effect's new plug-in object, with every member empty. Called once, at global setup.
UniquePtr<PluginBase> CreatePlugin();

// A custom value of the effect's by its type name ("Ramp", "Gradient"); throws for another name.
UniquePtr<CustomBase> CreateCustomByType(std::string_view typeName);

} // namespace qe
