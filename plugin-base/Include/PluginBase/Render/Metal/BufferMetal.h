#pragma once

#include "PluginBase/Render/Metal/MetalRef.h"
#include "PluginBase/Render/Resources.h"

#include <Metal/Metal.hpp>

namespace qe::render {

class DeviceMetal;

// Storage by heap type: default private (0x20), upload managed write-combined (0x11), readback
// shared (0) with unified memory or managed (0x10) without, anything else shared (0).
class BufferMetal final : public Buffer {
public:
    BufferMetal(DeviceMetal& device, std::string name, int32_t size, ResourceHeapType heapType, BufferState state,
                BufferFlags flags);

    // The buffer's first byte whatever the range (callers add their offset); null for default
    // buffers, which have no CPU address.
    void* Map(int64_t begin, int64_t end) override;
    // Upload buffers: the whole buffer is marked modified, so the GPU sees the CPU's writes.
    void Unmap() override;

    MTL::Buffer* GetMetalBuffer() const { return mBuffer.Get(); }
    // A readback buffer in managed memory: copies into it end with a synchronisation.
    bool NeedsReadbackSynchronization() const { return mNeedsReadbackSynchronization; }

private:
    DeviceMetal& mDevice;
    MetalRef<MTL::Buffer> mBuffer;
    bool mNeedsReadbackSynchronization;
};

} // namespace qe::render
