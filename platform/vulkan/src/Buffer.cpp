/*
 * Creates a VkBuffer with a memory allocation of its own, bound at offset 0, and frees both
 * together. A host-visible buffer is mapped once, when it is made, and stays mapped until its
 * memory is freed.
 */
#include "VulkanCore/Buffer.h"

namespace vkcore {

// mSize keeps the size asked for, while the VkBuffer is larger: a size of 5 makes 12 bytes, and 0
// makes 4, where Vulkan would refuse a buffer of no bytes.
Buffer::Buffer(std::shared_ptr<Device> device, uint64_t size, bool hostVisible)
    : mDevice(std::move(device))
    , mSize(size)
{
    const VkDevice handle = mDevice->Handle();
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Rounded up to whole words, plus one: a binding at the buffer's end (an empty range, which
    // Metal and Direct3D 12 allow) still has the 4 bytes Vulkan asks for.
    info.size = ((size + 3) & ~uint64_t{3}) + 4;
    // The constructor is not told what the buffer is for, so it allows each of these uses.
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                 VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VKCORE_CHECK(vkCreateBuffer(handle, &info, nullptr, &mBuffer));
    try {
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(handle, mBuffer, &requirements);
        VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocate.allocationSize = requirements.size;
        // Coherent memory is required for the CPU's side, so writes through the mapping need no
        // flush; cached memory, which makes reading back faster, is only preferred.
        allocate.memoryTypeIndex = hostVisible
            ? mDevice->FindMemoryType(requirements.memoryTypeBits,
                                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                      VK_MEMORY_PROPERTY_HOST_CACHED_BIT)
            : mDevice->FindMemoryType(requirements.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        VKCORE_CHECK(vkAllocateMemory(handle, &allocate, nullptr, &mMemory));
        VKCORE_CHECK(vkBindBufferMemory(handle, mBuffer, mMemory, 0));
        if (hostVisible) {
            void* mapped = nullptr;
            VKCORE_CHECK(vkMapMemory(handle, mMemory, 0, VK_WHOLE_SIZE, 0, &mapped));
            mMapped = static_cast<uint8_t*>(mapped);
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so whatever was made so far goes
        // here.
        vkDestroyBuffer(handle, mBuffer, nullptr);
        if (mMemory)
            vkFreeMemory(handle, mMemory, nullptr);
        throw;
    }
}

Buffer::~Buffer()
{
    // Freeing the memory also ends its mapping.
    vkDestroyBuffer(mDevice->Handle(), mBuffer, nullptr);
    vkFreeMemory(mDevice->Handle(), mMemory, nullptr);
}

} // namespace vkcore
