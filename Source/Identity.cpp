/*
 * Gives the framework the effect's names, category and id as string literals, so the returned
 * pointers stay valid throughout, and leaves the creation of custom values to the framework's own
 * factory.
 */
#include "PluginBase/Identity.h"

#include "PluginBase/Parameters/Custom/CustomBase.h"

namespace qe {

const char* GetPluginName() noexcept
{
    return "Brimlow";
}

const char* GetPluginMatchName() noexcept
{
    return "vantorel Brimlow";
}

const char* GetPluginCategory() noexcept
{
    return "vantorel";
}

const char* GetPluginNameWithoutSpaces() noexcept
{
    return "Brimlow";
}

const char* GetPluginID() noexcept
{
    return "com.vantorel.brimlow";
}

// The effect's custom values are the framework's own.
UniquePtr<CustomBase> CreateCustomByType(std::string_view typeName)
{
    return CreatePluginBaseCustomByType(typeName);
}

} // namespace qe
