#pragma once

#include <vulkan/vulkan.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vkcore {

// A failed Vulkan call or a request the device cannot serve. The text names the call as
// written and the VkResult ("vkCreateBuffer(...) failed with VK_ERROR_OUT_OF_DEVICE_MEMORY").
class Error : public std::runtime_error {
public:
    Error(std::string message, VkResult result = VK_ERROR_UNKNOWN);
    VkResult GetResult() const noexcept { return mResult; }

private:
    VkResult mResult;
};

// A device that cannot be made for want of memory: the room an address-space limit leaves, or the
// driver's VK_ERROR_OUT_OF_HOST_MEMORY. Its text says so.
class OutOfMemory : public Error {
public:
    explicit OutOfMemory(std::string message);
};

const char* ResultName(VkResult result);

[[noreturn]] void ThrowFailedCall(const char* call, VkResult result);

} // namespace vkcore

#define VKCORE_CHECK(call)                                                   \
    do {                                                                     \
        if (const VkResult vkcoreResult = (call); vkcoreResult < 0) [[unlikely]] \
            ::vkcore::ThrowFailedCall(#call, vkcoreResult);                   \
    } while (false)
