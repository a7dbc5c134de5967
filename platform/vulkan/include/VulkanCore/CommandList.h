#pragma once

#include "VulkanCore/Buffer.h"
#include "VulkanCore/ComputePipeline.h"
#include "VulkanCore/GraphicsPipeline.h"
#include "VulkanCore/Image.h"
#include "VulkanCore/Sampler.h"

#include <memory>
#include <span>
#include <vector>

namespace vkcore {

// One descriptor of a draw's or dispatch's push-descriptor set.
struct DescriptorWrite {
    uint32_t mBinding = 0;
    VkDescriptorType mType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    Buffer* mBuffer = nullptr; // buffers: bound at mOffset for mRange bytes
    uint64_t mOffset = 0;
    uint64_t mRange = 0;
    Image* mImage = nullptr;   // sampled and storage images: their shader view
    VkImageViewType mViewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM; // of that view; MAX_ENUM: the image's own
    Sampler* mSampler = nullptr;
};

// Bytes copied into a command list's upload ring: where they are.
struct UploadSlice {
    Buffer* mBuffer;
    uint64_t mOffset;
};

struct ColorAttachment {
    Image* mImage = nullptr;
    uint32_t mLevel = 0;
    uint32_t mLayer = 0;
    VkAttachmentLoadOp mLoad = VK_ATTACHMENT_LOAD_OP_LOAD;
    VkAttachmentStoreOp mStore = VK_ATTACHMENT_STORE_OP_STORE;
    VkClearColorValue mClear{};
};

// A viewport as Metal and Direct3D 12 give it: origin at the top left, y down in the target,
// normalised y up. It is flipped into Vulkan's convention (negative height).
struct Viewport {
    float mX = 0, mY = 0, mWidth = 0, mHeight = 0, mMinDepth = 0, mMaxDepth = 1;
};

// Rows and images in texels, as Vulkan copies count them.
struct BufferImageCopy {
    uint64_t mBufferOffset = 0;
    uint32_t mRowLength = 0;   // texels per row in the buffer (0: tight)
    uint32_t mImageHeight = 0; // rows per image in the buffer (0: tight)
    uint32_t mLevel = 0;
    uint32_t mLayer = 0;
    VkOffset3D mOrigin{};
    VkExtent3D mExtent{1, 1, 1};
};

// One primary command buffer being recorded, with its own pool and upload ring. It keeps every
// resource and pipeline it records alive until it is destroyed, which the queue does after the
// GPU has finished it. Used by one thread at a time.
class CommandList {
public:
    explicit CommandList(std::shared_ptr<Device> device);
    ~CommandList();
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    VkCommandBuffer Handle() const { return mCommands; }
    bool IsEnded() const { return mEnded; }
    void Keep(std::shared_ptr<const void> object);

    // Copies `size` bytes into the ring (zero-filled up to `reserved` bytes, for shaders that
    // read a larger block), aligned for uniform and storage bindings.
    UploadSlice Upload(const void* data, uint64_t size, uint64_t reserved = 0);

    // Makes every earlier write visible to every later command (Metal's hazard tracking).
    void FullBarrier();

    void BeginRendering(std::span<const ColorAttachment> attachments, VkExtent2D area);
    void EndRendering();
    void BindGraphicsPipeline(GraphicsPipeline& pipeline, VkPrimitiveTopology topology, VkPolygonMode polygonMode);
    void BindComputePipeline(ComputePipeline& pipeline);
    void PushDescriptors(const Pipeline& pipeline, std::span<const DescriptorWrite> writes);
    void SetViewport(const Viewport& viewport);
    void SetScissor(const VkRect2D& scissor);
    void SetCullMode(VkCullModeFlags mode);
    void SetFrontFace(VkFrontFace face);
    void SetTopology(VkPrimitiveTopology topology);
    void BindVertexBuffer(uint32_t binding, Buffer& buffer, uint64_t offset);
    void BindIndexBuffer(Buffer& buffer, uint64_t offset, VkIndexType type);
    void Draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance);
    void DrawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                     uint32_t firstInstance);
    void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);

    void CopyBuffer(Buffer& source, uint64_t sourceOffset, Buffer& destination, uint64_t destinationOffset, uint64_t size);
    void CopyBufferToImage(Buffer& source, Image& destination, const BufferImageCopy& region);
    void CopyImageToBuffer(Image& source, Buffer& destination, const BufferImageCopy& region);
    void CopyImage(Image& source, uint32_t sourceLevel, uint32_t sourceLayer, VkOffset3D sourceOrigin, Image& destination,
                   uint32_t destinationLevel, uint32_t destinationLayer, VkOffset3D destinationOrigin, VkExtent3D extent);

    // Ends recording, after a barrier that makes the GPU's writes visible to mapped memory.
    void End();

private:
    static constexpr uint64_t kChunkSize = 64 * 1024;

    std::shared_ptr<Device> mDevice;
    VkCommandPool mPool = VK_NULL_HANDLE;
    VkCommandBuffer mCommands = VK_NULL_HANDLE;
    bool mEnded = false;
    std::vector<std::shared_ptr<const void>> mKept;
    std::vector<std::shared_ptr<Buffer>> mChunks;
    uint64_t mChunkUsed = 0;
};

} // namespace vkcore
