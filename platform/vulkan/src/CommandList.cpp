/*
 * Records one primary command buffer: the constructor begins it, the other methods append to it,
 * and End closes it for submission. Methods that record a use of a buffer, image, sampler or
 * pipeline also take a shared reference to it, held by the list, so callers may drop theirs before
 * the GPU has run the commands. Images are used in the general layout throughout, so no layout
 * transitions are recorded here. Copies, draws and dispatches add no barriers of their own: the
 * caller orders dependent work with FullBarrier.
 */
#include "VulkanCore/CommandList.h"

#include "VulkanCore/Format.h"
#include "VulkanCore/StorageBlocks.h"

#include <algorithm>
#include <cstring>

namespace vkcore {

// Each list has its own pool, because Vulkan forbids recording from one pool on two threads at
// once; separate lists can therefore be recorded in parallel without a lock.
CommandList::CommandList(std::shared_ptr<Device> device)
    : mDevice(std::move(device))
{
    const VkDevice handle = mDevice->Handle();
    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool.queueFamilyIndex = mDevice->QueueFamily();
    VKCORE_CHECK(vkCreateCommandPool(handle, &pool, nullptr, &mPool));
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = mPool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult result = vkAllocateCommandBuffers(handle, &allocate, &mCommands);
    if (result >= 0)
        result = vkBeginCommandBuffer(mCommands, &begin);
    // The destructor does not run when the constructor throws, so the pool is destroyed here,
    // which frees a command buffer already allocated from it.
    if (result < 0) {
        vkDestroyCommandPool(handle, mPool, nullptr);
        ThrowFailedCall("vkBeginCommandBuffer(...)", result);
    }
}

CommandList::~CommandList()
{
    // Frees mCommands along with its pool. The GPU must have finished with the commands by now; a
    // submitted list is held by the queue until then.
    vkDestroyCommandPool(mDevice->Handle(), mPool, nullptr);
}

// The pointer to const void holds an object of whatever type and still destroys it properly.
// Repeats are not looked for: a buffer bound ten times is held ten times.
void CommandList::Keep(std::shared_ptr<const void> object)
{
    mKept.push_back(std::move(object));
}

// Hands out space from the last chunk, front to back, and starts a new chunk when the rest is too
// small; the room left in the old one is not used again. With an alignment of 16 and 20 bytes
// used, 10 bytes with 64 reserved go to offset 32, followed by 54 zeros, and mChunkUsed becomes
// 96. The slice points to the chunk without owning it, so it must not outlive the list.
UploadSlice CommandList::Upload(const void* data, uint64_t size, uint64_t reserved)
{
    const VkPhysicalDeviceLimits& limits = mDevice->Limits();
    // The slice may be bound as a uniform or a storage buffer, so its offset satisfies the limits
    // of both.
    const uint64_t alignment = std::max<uint64_t>({16, limits.minUniformBufferOffsetAlignment,
                                                   limits.minStorageBufferOffsetAlignment});
    // At least 4 bytes, so that an empty upload still gives a range that can be bound.
    const uint64_t length = std::max<uint64_t>({size, reserved, 4});
    uint64_t offset = (mChunkUsed + alignment - 1) / alignment * alignment;
    if (mChunks.empty() || offset + length > mChunks.back()->Size()) {
        // Data larger than kChunkSize gets a chunk of its own length.
        mChunks.push_back(std::make_shared<Buffer>(mDevice, std::max(kChunkSize, length), true));
        offset = 0;
    }
    Buffer& chunk = *mChunks.back();
    std::memcpy(chunk.Mapped() + offset, data, size);
    // A shader that reads past the data, up to the reserved size, finds zeros instead of undefined
    // memory.
    std::memset(chunk.Mapped() + offset + size, 0, length - size);
    mChunkUsed = offset + length;
    return {&chunk, offset};
}

// Makes everything written by earlier commands visible to all later ones. Only writes are named as
// the source: a write after a read needs just the order of execution, which the stage masks give.
// Record it outside BeginRendering and EndRendering, where Vulkan does not accept such a barrier.
void CommandList::FullBarrier()
{
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(mCommands, &dependency);
}

// An attachment without an image still takes its place, with a null view, so that the ones after
// it keep the indices the fragment shader writes to: with images at 0 and 2 only, output 2 still
// reaches the second image.
void CommandList::BeginRendering(std::span<const ColorAttachment> attachments, VkExtent2D area)
{
    std::vector<VkRenderingAttachmentInfo> infos;
    for (const ColorAttachment& attachment : attachments) {
        VkRenderingAttachmentInfo info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        if (attachment.mImage) {
            info.imageView = attachment.mImage->AttachmentView(attachment.mLevel, attachment.mLayer);
            info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            info.loadOp = attachment.mLoad;
            info.storeOp = attachment.mStore;
            info.clearValue.color = attachment.mClear;
            Keep(attachment.mImage->shared_from_this());
        }
        infos.push_back(info);
    }
    VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
    rendering.renderArea = {{0, 0}, area};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = static_cast<uint32_t>(infos.size());
    rendering.pColorAttachments = infos.data();
    vkCmdBeginRendering(mCommands, &rendering);
    // A new command buffer has no values for dynamic state, so each rendering starts from these
    // defaults. They also replace whatever was set before BeginRendering; a caller sets its own
    // values after it.
    SetViewport({0, 0, static_cast<float>(area.width), static_cast<float>(area.height), 0, 1});
    SetScissor({{0, 0}, area});
    SetCullMode(VK_CULL_MODE_NONE);
    SetFrontFace(VK_FRONT_FACE_CLOCKWISE);
    SetTopology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
}

void CommandList::EndRendering()
{
    vkCmdEndRendering(mCommands);
}

// Topology and polygon mode only choose the pipeline variant here. The dynamic topology stays as
// BeginRendering or SetTopology left it, so a caller that changes one has to change the other.
void CommandList::BindGraphicsPipeline(GraphicsPipeline& pipeline, VkPrimitiveTopology topology, VkPolygonMode polygonMode)
{
    vkCmdBindPipeline(mCommands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.Variant(topology, polygonMode));
    Keep(pipeline.shared_from_this());
}

void CommandList::BindComputePipeline(ComputePipeline& pipeline)
{
    vkCmdBindPipeline(mCommands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.Handle());
    Keep(pipeline.shared_from_this());
}

// Writes the descriptors straight into the command buffer, as set 0 of the pipeline's layout. A
// write with a buffer is a buffer binding; otherwise it carries an image, a sampler or both.
void CommandList::PushDescriptors(const Pipeline& pipeline, std::span<const DescriptorWrite> writes)
{
    std::vector<VkWriteDescriptorSet> sets(writes.size());
    // Sized in full beforehand, since the sets keep pointers into these arrays, which growing
    // would invalidate.
    std::vector<VkDescriptorBufferInfo> buffers(writes.size());
    std::vector<VkDescriptorImageInfo> images(writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        const DescriptorWrite& write = writes[i];
        VkWriteDescriptorSet& set = sets[i];
        set = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        set.dstBinding = write.mBinding;
        set.descriptorCount = 1;
        // The shaders' uniform blocks may have been made storage blocks, so the type is translated
        // to the one the module declares.
        set.descriptorType = BoundDescriptorType(write.mType);
        if (write.mBuffer) {
            buffers[i] = {write.mBuffer->Handle(), write.mOffset, write.mRange};
            set.pBufferInfo = &buffers[i];
            Keep(write.mBuffer->shared_from_this());
        } else {
            images[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            if (write.mImage) {
                // The MAX_ENUM value means that no view type was asked for, which selects the
                // image's default view.
                images[i].imageView = write.mViewType == VK_IMAGE_VIEW_TYPE_MAX_ENUM
                                          ? write.mImage->ShaderView()
                                          : write.mImage->ShaderView(write.mViewType);
                Keep(write.mImage->shared_from_this());
            }
            if (write.mSampler) {
                images[i].sampler = write.mSampler->Handle();
                Keep(write.mSampler->shared_from_this());
            }
            set.pImageInfo = &images[i];
        }
    }
    // Vulkan does not allow a push of zero descriptors.
    if (!sets.empty())
        mDevice->mCmdPushDescriptorSet(mCommands, pipeline.BindPoint(), pipeline.Layout(), 0,
                                       static_cast<uint32_t>(sets.size()), sets.data());
}

// Flips the picture, because Vulkan's clip space has y pointing down where Metal's and Direct3D's
// points up. A viewport with y 0 and height 100 becomes y 100 and height -100, so clip y of 1
// lands on row 0, the top.
void CommandList::SetViewport(const Viewport& viewport)
{
    const VkViewport flipped{viewport.mX, viewport.mY + viewport.mHeight, viewport.mWidth, -viewport.mHeight,
                             viewport.mMinDepth, viewport.mMaxDepth};
    vkCmdSetViewport(mCommands, 0, 1, &flipped);
}

// Needs no flip, unlike the viewport: the rectangle is already in pixels counted from the top
// left.
void CommandList::SetScissor(const VkRect2D& scissor)
{
    vkCmdSetScissor(mCommands, 0, 1, &scissor);
}

void CommandList::SetCullMode(VkCullModeFlags mode)
{
    vkCmdSetCullMode(mCommands, mode);
}

void CommandList::SetFrontFace(VkFrontFace face)
{
    vkCmdSetFrontFace(mCommands, face);
}

void CommandList::SetTopology(VkPrimitiveTopology topology)
{
    vkCmdSetPrimitiveTopology(mCommands, topology);
}

void CommandList::BindVertexBuffer(uint32_t binding, Buffer& buffer, uint64_t offset)
{
    const VkBuffer handle = buffer.Handle();
    vkCmdBindVertexBuffers(mCommands, binding, 1, &handle, &offset);
    Keep(buffer.shared_from_this());
}

void CommandList::BindIndexBuffer(Buffer& buffer, uint64_t offset, VkIndexType type)
{
    vkCmdBindIndexBuffer(mCommands, buffer.Handle(), offset, type);
    Keep(buffer.shared_from_this());
}

void CommandList::Draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance)
{
    vkCmdDraw(mCommands, vertexCount, instanceCount, firstVertex, firstInstance);
}

void CommandList::DrawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                              uint32_t firstInstance)
{
    vkCmdDrawIndexed(mCommands, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance);
}

// Counts are in thread groups, not threads: with groups of 8 by 8 threads, 2 by 2 groups cover 16
// by 16.
void CommandList::Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    vkCmdDispatch(mCommands, groupsX, groupsY, groupsZ);
}

void CommandList::CopyBuffer(Buffer& source, uint64_t sourceOffset, Buffer& destination, uint64_t destinationOffset,
                             uint64_t size)
{
    // Vulkan refuses a copy region of no bytes.
    if (size == 0)
        return;
    const VkBufferCopy region{sourceOffset, destinationOffset, size};
    vkCmdCopyBuffer(mCommands, source.Handle(), destination.Handle(), 1, &region);
    Keep(source.shared_from_this());
    Keep(destination.shared_from_this());
}

namespace {

// Describes one layer of one level. Row length and image height are in texels, not bytes, and 0
// means that the rows or slices are tightly packed.
VkBufferImageCopy ToVulkan(const Image& image, const BufferImageCopy& region)
{
    VkBufferImageCopy copy{};
    copy.bufferOffset = region.mBufferOffset;
    copy.bufferRowLength = region.mRowLength;
    copy.bufferImageHeight = region.mImageHeight;
    // Buffer copies of depth-stencil images take one aspect; the depth one is the one kept.
    const VkImageAspectFlags aspect = image.Aspect() & VK_IMAGE_ASPECT_DEPTH_BIT ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} : image.Aspect();
    copy.imageSubresource = {aspect, region.mLevel, region.mLayer, 1};
    copy.imageOffset = region.mOrigin;
    copy.imageExtent = region.mExtent;
    return copy;
}

} // namespace

void CommandList::CopyBufferToImage(Buffer& source, Image& destination, const BufferImageCopy& region)
{
    const VkBufferImageCopy copy = ToVulkan(destination, region);
    vkCmdCopyBufferToImage(mCommands, source.Handle(), destination.Handle(), VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    Keep(source.shared_from_this());
    Keep(destination.shared_from_this());
}

void CommandList::CopyImageToBuffer(Image& source, Buffer& destination, const BufferImageCopy& region)
{
    const VkBufferImageCopy copy = ToVulkan(source, region);
    vkCmdCopyImageToBuffer(mCommands, source.Handle(), VK_IMAGE_LAYOUT_GENERAL, destination.Handle(), 1, &copy);
    Keep(source.shared_from_this());
    Keep(destination.shared_from_this());
}

// Takes all aspects of the image, so depth and stencil are copied together, unlike in the copies
// to and from buffers.
void CommandList::CopyImage(Image& source, uint32_t sourceLevel, uint32_t sourceLayer, VkOffset3D sourceOrigin,
                            Image& destination, uint32_t destinationLevel, uint32_t destinationLayer,
                            VkOffset3D destinationOrigin, VkExtent3D extent)
{
    VkImageCopy copy{};
    copy.srcSubresource = {source.Aspect(), sourceLevel, sourceLayer, 1};
    copy.srcOffset = sourceOrigin;
    copy.dstSubresource = {destination.Aspect(), destinationLevel, destinationLayer, 1};
    copy.dstOffset = destinationOrigin;
    copy.extent = extent;
    vkCmdCopyImage(mCommands, source.Handle(), VK_IMAGE_LAYOUT_GENERAL, destination.Handle(), VK_IMAGE_LAYOUT_GENERAL,
                   1, &copy);
    Keep(source.shared_from_this());
    Keep(destination.shared_from_this());
}

// Closes the list; further calls do nothing. mEnded is set last, so it stays false when Vulkan
// reports a failure.
void CommandList::End()
{
    if (mEnded)
        return;
    // Waiting for the submission does not by itself make the GPU's writes visible to the CPU, even
    // in coherent memory. This barrier does, so mapped buffers can be read once the wait is over.
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(mCommands, &dependency);
    VKCORE_CHECK(vkEndCommandBuffer(mCommands));
    mEnded = true;
}

} // namespace vkcore
