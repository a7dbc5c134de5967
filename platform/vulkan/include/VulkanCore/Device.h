#pragma once

#include "VulkanCore/Error.h"
#include "VulkanCore/Settings.h"

#include <vulkan/vulkan.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vkcore {

class ReservedThread;

// The Vulkan instance and device the stand-ins run on: the first physical device that has
// Vulkan 1.3 and push descriptors (lavapipe here), one queue that does graphics, compute and
// copies. One device per process, shared by everything made while it is alive (Shared()).
// Thread-safe: submissions to the one VkQueue go through SubmitLock().
class Device : public std::enable_shared_from_this<Device> {
public:
    // The process's device, made on first use (with the settings of that moment) and destroyed
    // when the last holder lets it go. Throws vkcore::Error when no usable device exists,
    // vkcore::OutOfMemory when one cannot be made for want of memory.
    static std::shared_ptr<Device> Shared();

    // Throws vkcore::OutOfMemory when the device cannot be made for want of memory (the room the
    // address-space limit leaves, checked before the driver is first called and again before it
    // makes the device; the driver's VK_ERROR_OUT_OF_HOST_MEMORY), vkcore::Error for any other
    // reason.
    explicit Device(const Settings& settings);

    // Whether the last device this process tried to make could not be made for want of memory. The
    // platforms the stand-ins stand in for answer only that they have no device, for whatever
    // reason; a program that runs the stand-ins asks here to name a shortage as one.
    static bool WantedMemory();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    VkDevice Handle() const { return mDevice; }
    VkPhysicalDevice Physical() const { return mPhysical; }
    VkQueue Queue() const { return mQueue; }
    uint32_t QueueFamily() const { return mQueueFamily; }
    std::mutex& SubmitLock() { return mSubmitLock; }

    const Settings& GetSettings() const { return mSettings; }
    const VkPhysicalDeviceLimits& Limits() const { return mProperties.properties.limits; }
    std::string Name() const { return mProperties.properties.deviceName; }
    uint64_t Id() const;               // vendor and device id
    bool IsCpu() const { return mProperties.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU; }
    uint32_t SubgroupSize() const { return mSubgroupSize; }
    uint32_t MaxPushDescriptors() const { return mMaxPushDescriptors; }
    uint32_t MaxImageDimension2D() const; // lowered by Settings::mMaxTextureSize
    bool HasFillModeNonSolid() const { return mFillModeNonSolid; }
    bool HasSamplerAnisotropy() const { return mSamplerAnisotropy; }

    VkFormatFeatureFlags FormatFeatures(VkFormat format) const;
    // A memory type index; `required` must be present, `preferred` is taken when possible.
    uint32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) const;

    // An error that the stand-ins' own validation found (as Metal's or Direct3D 12's API
    // validation would): recorded with the layer's messages when validation is on, and
    // written to stderr.
    void ReportValidationError(std::string message) const;

    // Records `record` into a one-time command buffer, submits it and waits for it.
    void RunNow(const std::function<void(VkCommandBuffer)>& record);

    // A thread running `work`, for a queue's completions: the first queue's was started with the
    // device, before the driver's threads; later ones start now. Throws std::system_error when
    // no thread can be started.
    std::thread StartQueueThread(std::function<void()> work);

    PFN_vkCmdPushDescriptorSetKHR mCmdPushDescriptorSet = nullptr;

private:
    void CreateInstance();
    void PickPhysicalDevice();
    void CreateDevice();
    void ReserveQueueThread();
    void CheckThreadsForDriver();
    void CreateDriverDevice(const VkDeviceCreateInfo& info);
    void StartValidationLayerThread();
    void Release();

    Settings mSettings;
    VkInstance mInstance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT mMessenger = VK_NULL_HANDLE;
    VkPhysicalDevice mPhysical = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties2 mProperties{};
    VkPhysicalDeviceMemoryProperties mMemory{};
    uint32_t mSubgroupSize = 0;
    uint32_t mMaxPushDescriptors = 0;
    uint32_t mQueueFamily = 0;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkQueue mQueue = VK_NULL_HANDLE;
    VkCommandPool mNowPool = VK_NULL_HANDLE;
    std::unique_ptr<ReservedThread> mQueueThread; // the first queue's, until it takes it
    bool mFillModeNonSolid = false;
    bool mSamplerAnisotropy = false;
    std::mutex mSubmitLock;
};

// Errors and warnings the validation layer (with its synchronisation checks) and the stand-ins
// reported since the last call (every device, every thread), in order; empty without
// BRIMLOW_GPU_VALIDATION. The leniencies the stand-ins rely on on purpose
// (buffer offsets below the device's alignment, storage ranges above its maximum, both honoured
// by lavapipe) are not recorded.
std::vector<std::string> TakeValidationMessages();

} // namespace vkcore
