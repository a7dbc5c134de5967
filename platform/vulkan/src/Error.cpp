/*
 * Reports failed Vulkan calls as exceptions. ThrowFailedCall builds a message from the call, the
 * name ResultName finds and the raw number, and the Error it throws also keeps the VkResult, so
 * that a handler can decide by code instead of by text.
 */
#include "VulkanCore/Error.h"

#include <fmt/format.h>

namespace vkcore {

Error::Error(std::string message, VkResult result)
    : std::runtime_error(std::move(message))
    , mResult(result)
{
}

// The result is fixed to the host-memory code, so a handler that catches plain Error can still
// tell this case by its result.
OutOfMemory::OutOfMemory(std::string message)
    : Error(std::move(message), VK_ERROR_OUT_OF_HOST_MEMORY)
{
}

const char* ResultName(VkResult result)
{
    switch (result) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    // Codes without a case share this text; the number ThrowFailedCall adds tells them apart, as
    // in "failed with VkResult (-10)".
    default: return "VkResult";
    }
}

void ThrowFailedCall(const char* call, VkResult result)
{
    throw Error(fmt::format("{} failed with {} ({})", call, ResultName(result), static_cast<int>(result)), result);
}

} // namespace vkcore
