#include "VulkanCore/Device.h"

#include "VulkanCore/AddressSpace.h"
#include "VulkanCore/DriverThreadWatch.h"
#include "VulkanCore/Threads.h"

#include <StandInFiles/PrintedLines.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

namespace vkcore {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Invalid usage the stand-ins commit on purpose because Metal and Direct3D 12 allow it and
// lavapipe honours it: buffer bindings at offsets below the device's alignment, and storage
// buffer ranges above its maximum (whole buffers bound as root views).
constexpr const char* kLeniencies[] = {
    "VUID-VkWriteDescriptorSet-descriptorType-00327",
    "VUID-VkWriteDescriptorSet-descriptorType-00328",
    "VUID-VkWriteDescriptorSet-descriptorType-00332",
    "VUID-VkWriteDescriptorSet-descriptorType-00333",
};

std::mutex gMessagesLock;
std::vector<std::string> gMessages;

void Record(std::string message)
{
    standin::PrintLine("GPU validation: " + message);
    const std::lock_guard lock(gMessagesLock);
    gMessages.push_back(std::move(message));
}

VKAPI_ATTR VkBool32 VKAPI_CALL OnValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    constexpr VkDebugUtilsMessageSeverityFlagsEXT kRecorded =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    if (!(severity & kRecorded))
        return VK_FALSE;
    const char* id = data->pMessageIdName ? data->pMessageIdName : "";
    for (const char* lenient : kLeniencies) {
        if (std::strcmp(id, lenient) == 0)
            return VK_FALSE;
    }
    Record(data->pMessage);
    return VK_FALSE;
}

bool HasLayer(const char* name)
{
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [&](const VkLayerProperties& layer) { return std::strcmp(layer.layerName, name) == 0; });
}

bool HasDeviceExtension(VkPhysicalDevice device, const char* name)
{
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data());
    return std::any_of(extensions.begin(), extensions.end(), [&](const VkExtensionProperties& extension) {
        return std::strcmp(extension.extensionName, name) == 0;
    });
}

// What provides a driver the stand-ins can draw through, for the messages that find none.
constexpr const char* kDriverHint = "Mesa's lavapipe (Debian package mesa-vulkan-drivers, which `make setup` "
                                    "installs) is one";

// The loader answers VK_ERROR_INCOMPATIBLE_DRIVER when it finds no driver at all: none installed,
// or none where VK_ICD_FILENAMES or VK_DRIVER_FILES sends it.
std::string NoDriverText()
{
    std::string sent;
    for (const char* variable : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES"})
        if (const char* files = std::getenv(variable); files != nullptr && *files != '\0')
            sent += fmt::format(" where {} ({}) sends the loader", variable, files);
    return fmt::format("No Vulkan driver was found{}: the GPU stand-ins draw through a Vulkan 1.3 driver; {}", sent,
                       kDriverHint);
}

// A call that makes the device failed: for want of memory (VK_ERROR_OUT_OF_HOST_MEMORY) the text says
// so, as the limit's refusal does (OutOfMemory); otherwise as any failed call.
[[noreturn]] void ThrowFailedMaking(const char* call, VkResult result)
{
    if (result == VK_ERROR_OUT_OF_HOST_MEMORY)
        throw OutOfMemory(fmt::format("The Vulkan device cannot be made for want of memory: {} failed with {} ({})",
                                      call, ResultName(result), static_cast<int>(result)));
    ThrowFailedCall(call, result);
}

#define VKCORE_CHECK_MAKING(call)                                                  \
    do {                                                                           \
        if (const VkResult vkcoreResult = (call); vkcoreResult < 0) [[unlikely]]   \
            ThrowFailedMaking(#call, vkcoreResult);                                \
    } while (false)

// Whether the last device this process tried to make could not be made for want of memory.
std::atomic<bool> gWantedMemory{false};

// The driver's threads, and `others` started with them, cannot all be started: `failure` says why.
Error DriverThreadsError(std::string_view others, const std::string& failure)
{
    return Error(fmt::format("The Vulkan driver's {} threads{} cannot be started: {}", DriverThreads(), others, failure),
                 VK_ERROR_OUT_OF_HOST_MEMORY);
}

VkDebugUtilsMessengerCreateInfoEXT MessengerInfo()
{
    VkDebugUtilsMessengerCreateInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT;
    info.pfnUserCallback = OnValidationMessage;
    return info;
}

} // namespace

void Device::ReportValidationError(std::string message) const
{
    if (mSettings.mValidation)
        Record(std::move(message));
    else
        standin::PrintLine("GPU validation: " + message);
}

std::vector<std::string> TakeValidationMessages()
{
    const std::lock_guard lock(gMessagesLock);
    return std::exchange(gMessages, {});
}

std::shared_ptr<Device> Device::Shared()
{
    static std::mutex lock;
    static std::weak_ptr<Device> shared;
    const std::lock_guard guard(lock);
    if (auto device = shared.lock())
        return device;
    try {
        auto device = std::make_shared<Device>(Settings::FromEnvironment());
        shared = device;
        return device;
    } catch (const std::bad_alloc&) {
        gWantedMemory = true;
        throw OutOfMemory("The Vulkan device cannot be made for want of memory");
    }
}

Device::Device(const Settings& settings)
    : mSettings(settings)
{
    try {
        // Before the driver's first call, which loads its libraries and allocates without checking:
        // a limit that leaves less room than a device needs is named here, where the driver would
        // fail with VK_ERROR_INITIALIZATION_FAILED or end the process.
        CheckRoomForDevice();
        CreateInstance();
        PickPhysicalDevice();
        CreateDevice();
        gWantedMemory = false;
    } catch (const OutOfMemory&) {
        Release();
        gWantedMemory = true;
        throw;
    } catch (...) {
        Release();
        gWantedMemory = false;
        throw;
    }
}

bool Device::WantedMemory()
{
    return gWantedMemory;
}

Device::~Device()
{
    Release();
}

void Device::Release()
{
    if (mDevice) {
        vkDeviceWaitIdle(mDevice);
        if (mNowPool)
            vkDestroyCommandPool(mDevice, mNowPool, nullptr);
        vkDestroyDevice(mDevice, nullptr);
        mDevice = VK_NULL_HANDLE;
    }
    if (mMessenger) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(mInstance, "vkDestroyDebugUtilsMessengerEXT"));
        destroy(mInstance, mMessenger, nullptr);
        mMessenger = VK_NULL_HANDLE;
    }
    if (mInstance) {
        vkDestroyInstance(mInstance, nullptr);
        mInstance = VK_NULL_HANDLE;
    }
}

void Device::CreateInstance()
{
    VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    application.pApplicationName = "Brimlow GPU stand-in";
    application.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &application;
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    const VkDebugUtilsMessengerCreateInfoEXT messenger = MessengerInfo();
    // Hazards between commands that are not ordered by a barrier, a semaphore or a fence.
    const VkValidationFeatureEnableEXT enabled[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    VkValidationFeaturesEXT features{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT, &messenger};
    features.enabledValidationFeatureCount = 1;
    features.pEnabledValidationFeatures = enabled;
    if (mSettings.mValidation) {
        if (!HasLayer(kValidationLayer))
            throw Error(fmt::format("BRIMLOW_GPU_VALIDATION is set but the layer {} is not installed "
                                    "(Debian package vulkan-validationlayers)", kValidationLayer));
        layers.push_back(kValidationLayer);
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
        info.pNext = &features;
    }
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    const VkResult created = vkCreateInstance(&info, nullptr, &mInstance);
    if (created == VK_ERROR_INCOMPATIBLE_DRIVER)
        throw Error(NoDriverText(), created);
    if (created < 0)
        ThrowFailedMaking("vkCreateInstance(&info, nullptr, &mInstance)", created);
    if (mSettings.mValidation) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(mInstance, "vkCreateDebugUtilsMessengerEXT"));
        VKCORE_CHECK_MAKING(create(mInstance, &messenger, nullptr, &mMessenger));
    }
}

void Device::PickPhysicalDevice()
{
    uint32_t count = 0;
    VKCORE_CHECK_MAKING(vkEnumeratePhysicalDevices(mInstance, &count, nullptr));
    std::vector<VkPhysicalDevice> devices(count);
    VKCORE_CHECK_MAKING(vkEnumeratePhysicalDevices(mInstance, &count, devices.data()));
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        if (properties.apiVersion < VK_API_VERSION_1_3 || !HasDeviceExtension(device, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME))
            continue;
        uint32_t familyCount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
        for (uint32_t family = 0; family < familyCount; ++family) {
            constexpr VkQueueFlags kNeeded = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
            if ((families[family].queueFlags & kNeeded) == kNeeded) {
                mPhysical = device;
                mQueueFamily = family;
                break;
            }
        }
        if (mPhysical)
            break;
    }
    if (!mPhysical)
        throw Error(fmt::format("No Vulkan 1.3 device with push descriptors and a graphics and compute queue was "
                                "found; {}",
                                kDriverHint),
                    VK_ERROR_INCOMPATIBLE_DRIVER);
    VkPhysicalDevicePushDescriptorPropertiesKHR push{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR};
    VkPhysicalDeviceSubgroupProperties subgroup{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES, &push};
    mProperties = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &subgroup};
    vkGetPhysicalDeviceProperties2(mPhysical, &mProperties);
    mProperties.pNext = nullptr;
    mSubgroupSize = subgroup.subgroupSize;
    mMaxPushDescriptors = push.maxPushDescriptors;
    vkGetPhysicalDeviceMemoryProperties(mPhysical, &mMemory);
}

void Device::CreateDevice()
{
    CheckRoomForDevice(); // the driver would end the process when its threads or memory pass the limit
    VkPhysicalDeviceFeatures supported;
    vkGetPhysicalDeviceFeatures(mPhysical, &supported);
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    features13.dynamicRendering = VK_TRUE;
    features13.synchronization2 = VK_TRUE;
    VkPhysicalDeviceVulkan12Features features12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &features13};
    features12.timelineSemaphore = VK_TRUE;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &features12};
    mFillModeNonSolid = supported.fillModeNonSolid;
    mSamplerAnisotropy = supported.samplerAnisotropy;
    features.features.fillModeNonSolid = supported.fillModeNonSolid;
    features.features.samplerAnisotropy = supported.samplerAnisotropy;
    features.features.independentBlend = supported.independentBlend;
    features.features.fragmentStoresAndAtomics = supported.fragmentStoresAndAtomics;
    features.features.vertexPipelineStoresAndAtomics = supported.vertexPipelineStoresAndAtomics;
    features.features.shaderStorageImageWriteWithoutFormat = supported.shaderStorageImageWriteWithoutFormat;
    features.features.shaderStorageImageReadWithoutFormat = supported.shaderStorageImageReadWithoutFormat;
    features.features.shaderInt16 = supported.shaderInt16;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = mQueueFamily;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    const char* extensions[] = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    ReserveQueueThread();
    CheckThreadsForDriver();
    CreateDriverDevice(info);
    vkGetDeviceQueue(mDevice, mQueueFamily, 0, &mQueue);
    mCmdPushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(mDevice, "vkCmdPushDescriptorSetKHR"));
    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool.queueFamilyIndex = mQueueFamily;
    VKCORE_CHECK_MAKING(vkCreateCommandPool(mDevice, &pool, nullptr, &mNowPool));
    StartValidationLayerThread();
}

// Started before the driver's threads: lavapipe starts as many as it can get, so under a limit of
// processes (ulimit -u) a queue made after the device would find no thread for its completions.
void Device::ReserveQueueThread()
{
    try {
        mQueueThread = std::make_unique<ReservedThread>();
    } catch (const std::system_error& error) {
        throw Error(fmt::format("The Vulkan device's queue thread cannot be started: {}",
                                ThreadStartFailure(error.code().value())),
                    VK_ERROR_OUT_OF_HOST_MEMORY);
    }
}

// lavapipe makes a device when some of its threads cannot be started, and that device never
// finishes work (or fails without a word when its first cannot): the driver's threads, and the
// validation layer's when it runs, are tried before the driver starts its own, so that a device
// short of room is refused before the driver makes it.
void Device::CheckThreadsForDriver()
{
    const unsigned layer = ValidationLayerThreads(mSettings);
    if (const auto failure = TryStartingThreads(DriverThreads() + layer))
        throw DriverThreadsError(layer ? " and the validation layer's" : "", *failure);
}

// Another program of the user may take the room tried for the driver's threads before the driver
// starts them, all in vkCreateDevice: the watch tells whether it got every one, and a device short
// of any is refused. Such a device has run no work, and lavapipe joins only the threads it started:
// destroying it (Release) ends.
void Device::CreateDriverDevice(const VkDeviceCreateInfo& info)
{
    const DriverThreadWatch watch;
    VkDevice device = VK_NULL_HANDLE;
    const VkResult created = vkCreateDevice(mPhysical, &info, nullptr, &device);
    if (created >= 0)
        mDevice = device;
    if (const auto failure = watch.Failure())
        throw DriverThreadsError("", ThreadStartFailure(*failure));
    if (created < 0)
        ThrowFailedMaking("vkCreateDevice(mPhysical, &info, nullptr, &mDevice)", created);
}

// The validation layer starts a thread for a queue at the queue's first submission, and lets the
// start's exception through vkQueueSubmit when it cannot: it is started here, by an empty
// submission, while the room tried for it is still free (the host's pool takes what is left).
void Device::StartValidationLayerThread()
{
    if (!ValidationLayerThreads(mSettings))
        return;
    try {
        RunNow([](VkCommandBuffer) {});
    } catch (const std::system_error& error) {
        throw Error(fmt::format("The Vulkan validation layer's queue thread cannot be started: {}",
                                ThreadStartFailure(error.code().value())),
                    VK_ERROR_OUT_OF_HOST_MEMORY);
    }
}

std::thread Device::StartQueueThread(std::function<void()> work)
{
    if (std::thread reserved = mQueueThread->Run(work); reserved.joinable())
        return reserved;
    return std::thread(std::move(work));
}

uint64_t Device::Id() const
{
    return (uint64_t{mProperties.properties.vendorID} << 32) | mProperties.properties.deviceID;
}

uint32_t Device::MaxImageDimension2D() const
{
    const uint32_t own = Limits().maxImageDimension2D;
    return mSettings.mMaxTextureSize ? std::min(own, mSettings.mMaxTextureSize) : own;
}

VkFormatFeatureFlags Device::FormatFeatures(VkFormat format) const
{
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(mPhysical, format, &properties);
    return properties.optimalTilingFeatures;
}

uint32_t Device::FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) const
{
    int fallback = -1;
    for (uint32_t i = 0; i < mMemory.memoryTypeCount; ++i) {
        const VkMemoryPropertyFlags flags = mMemory.memoryTypes[i].propertyFlags;
        if (!(typeBits & (1u << i)) || (flags & required) != required)
            continue;
        if ((flags & preferred) == preferred)
            return i;
        if (fallback < 0)
            fallback = static_cast<int>(i);
    }
    if (fallback < 0)
        throw Error("No Vulkan memory type fits the resource", VK_ERROR_OUT_OF_DEVICE_MEMORY);
    return static_cast<uint32_t>(fallback);
}

void Device::RunNow(const std::function<void(VkCommandBuffer)>& record)
{
    const std::lock_guard lock(mSubmitLock);
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = mNowPool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VKCORE_CHECK(vkAllocateCommandBuffers(mDevice, &allocate, &commands));
    VkFence fence = VK_NULL_HANDLE;
    try {
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        VKCORE_CHECK(vkBeginCommandBuffer(commands, &begin));
        record(commands);
        VKCORE_CHECK(vkEndCommandBuffer(commands));
        VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        VKCORE_CHECK(vkCreateFence(mDevice, &fenceInfo, nullptr, &fence));
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        VKCORE_CHECK(vkQueueSubmit(mQueue, 1, &submit, fence));
        VKCORE_CHECK(vkWaitForFences(mDevice, 1, &fence, VK_TRUE, UINT64_MAX));
    } catch (...) {
        if (fence)
            vkDestroyFence(mDevice, fence, nullptr);
        vkFreeCommandBuffers(mDevice, mNowPool, 1, &commands);
        throw;
    }
    vkDestroyFence(mDevice, fence, nullptr);
    vkFreeCommandBuffers(mDevice, mNowPool, 1, &commands);
}

} // namespace vkcore
