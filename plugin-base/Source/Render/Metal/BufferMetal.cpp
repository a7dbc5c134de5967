/*
 * Wraps a Metal buffer whose storage options follow from the heap type and from whether the device
 * has unified memory. Map gives the CPU its contents, and Unmap announces changes to upload
 * buffers.
 */
#include "PluginBase/Render/Metal/BufferMetal.h"

#include "PluginBase/Render/Metal/ConstantsMetal.h"
#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"

#include <algorithm>

namespace qe::render {

BufferMetal::BufferMetal(DeviceMetal& device, std::string name, int32_t size, ResourceHeapType heapType,
                         BufferState state, BufferFlags flags)
    : Buffer(std::move(name), size, heapType, state, flags),
      mDevice(device),
      mNeedsReadbackSynchronization(!device.HasUnifiedMemory())
{
    const MTL::ResourceOptions options = GetBufferResourceOptionsMetal(heapType, device.HasUnifiedMemory());
    // Metal makes no empty buffers: an empty one gets a word nobody reads.
    const auto length = static_cast<NS::UInteger>(std::max(size, int32_t{4}));
    mBuffer = MetalRef<MTL::Buffer>::Adopt(device.GetMetalDevice()->newBuffer(length, options));
    QE_CHECK_METAL_CREATED(mBuffer, "[mDevice.Get() newBufferWithLength:size options:options]", nullptr);
    mBuffer->setLabel(NS::String::string(GetName().c_str(), NS::UTF8StringEncoding));
}

void* BufferMetal::Map(int64_t, int64_t)
{
    // The requested range is ignored: the pointer is to the start of the buffer.
    return mBuffer->contents();
}

void BufferMetal::Unmap()
{
    if (GetHeapType() == ResourceHeapType::Upload)
        mBuffer->didModifyRange(NS::Range::Make(0, mBuffer->length()));
}

} // namespace qe::render
