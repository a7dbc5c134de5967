#pragma once

#include "PluginBase/Render/Render.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace brimlow::test {

// An upload-heap buffer holding a copy of `size` bytes, ready to be copied from on the GPU.
inline qe::UniquePtr<qe::render::Buffer> MakeUploadBuffer(qe::render::Device& device, const std::string& name,
                                                          const void* bytes, size_t size)
{
    qe::UniquePtr<qe::render::Buffer> buffer =
        device.CreateBuffer(name, static_cast<int32_t>(size), qe::render::ResourceHeapType::Upload,
                            qe::render::BufferState::GenericRead, qe::render::BufferFlags::None);
    std::memcpy(buffer->Map(0, 0), bytes, size);
    buffer->Unmap();
    return buffer;
}

} // namespace brimlow::test
