#pragma once

#include <string>
#include <vector>

#if BRIMLOW_FLAVOUR_DX12
#include <D3D12StandIn.h>
#endif

namespace brimlow::test {

// The GPU platform's own error messages since the last call: the Direct3D 12 stand-in's debug
// layer's (a missing or wrong barrier, a resource released while in use); Metal's stand-in has
// none of its own. The Vulkan validation layer's are vkcore::TakeValidationMessages().
inline std::vector<std::string> TakePlatformMessages()
{
#if BRIMLOW_FLAVOUR_DX12
    return d3d12_standin::TakeDebugMessages();
#else
    return {};
#endif
}

} // namespace brimlow::test
