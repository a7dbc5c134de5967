#include "PluginBase/Identity.h"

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

} // namespace qe
