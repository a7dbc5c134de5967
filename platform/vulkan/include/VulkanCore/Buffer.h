#pragma once

#include "VulkanCore/Device.h"

#include <memory>

namespace vkcore {

// A buffer in one block of device memory. Every buffer usage is enabled: Metal and Direct3D
// 12 let any buffer be copied, bound as constants, shader storage, vertices or indices. A size
// of 0 is allowed (Vulkan refuses empty buffers: there are always 4 bytes more behind the end). Held by shared_ptr: command
// lists keep the buffers they use alive until the GPU has finished with them.
class Buffer : public std::enable_shared_from_this<Buffer> {
public:
    // Host-visible buffers stay mapped for their whole life (Mapped()).
    Buffer(std::shared_ptr<Device> device, uint64_t size, bool hostVisible);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    VkBuffer Handle() const { return mBuffer; }
    uint64_t Size() const { return mSize; }   // the size asked for
    uint8_t* Mapped() const { return mMapped; } // null unless host-visible
    Device& GetDevice() const { return *mDevice; }

private:
    std::shared_ptr<Device> mDevice;
    uint64_t mSize;
    VkBuffer mBuffer = VK_NULL_HANDLE;
    VkDeviceMemory mMemory = VK_NULL_HANDLE;
    uint8_t* mMapped = nullptr;
};

} // namespace vkcore
