/*
 * Keeps one GPU buffer behind a name and a fixed recipe, and replaces it only when a request
 * outgrows it. A size request has to come first, since mapping, unmapping and making views all go
 * through GetBuffer, which throws while there is none. The requested count, not the room
 * allocated, sets the extent of later views.
 */
#include "RenderHelper/Buffer.h"

#include "PluginBase/AE/Exception.h"

#include <algorithm>

using qe::render::BufferFlags;
using qe::render::BufferState;
using qe::render::DescriptorRange;
using qe::render::Device;
using qe::render::ResourceHeapType;

Buffer::Buffer(Device& device, std::string name, int32_t elementSize, ResourceHeapType heapType,
               BufferState initialState, BufferFlags flags)
    : mDevice(device), mName(std::move(name)), mElementSize(elementSize), mHeapType(heapType),
      mInitialState(initialState), mFlags(flags)
{
}

Buffer::~Buffer() = default;

bool Buffer::CreateIfRequred(int64_t count)
{
    const int64_t bytes = count * GetEffectiveElementSize();
    if (count < 0 || bytes > kMaxBytes)
        QE_THROW(qe::kErrInternalStructDamaged,
                 "Failed to create the buffer \"{}\" of {} elements of {} bytes: a buffer holds at most {} bytes",
                 mName, count, GetEffectiveElementSize(), kMaxBytes);
    // Updated even when the old buffer is kept. With 16-byte elements, a request for 10 allocates
    // 160 bytes; one for 4 then keeps them and returns false, but views cover 4 elements. A
    // request for 11 needs 176 bytes and makes a new buffer.
    mCount = static_cast<int32_t>(count);
    // Direct3D 12 refuses buffers of 0 bytes: an empty buffer still holds one element.
    const int64_t allocated = std::max<int64_t>(bytes, GetEffectiveElementSize());
    if (mBuffer && mBuffer->GetSize() >= allocated)
        return false;
    mBuffer = mDevice.CreateBuffer(mName, static_cast<int32_t>(allocated), mHeapType, mInitialState, mFlags);
    return true;
}

bool Buffer::CreateIfRequredWithSizeInBytes(int64_t bytes)
{
    const int64_t size = GetEffectiveElementSize();
    // With 12-byte elements, 25 bytes become (25 + 11) / 12 = 3 elements.
    return CreateIfRequred((bytes + size - 1) / size);
}

void* Buffer::DoMap()
{
    return GetBuffer().Map(0, 0);
}

void Buffer::Unmap()
{
    GetBuffer().Unmap();
}

qe::render::Buffer& Buffer::GetBuffer() const
{
    if (!mBuffer)
        QE_THROW(qe::kErrInternalStructDamaged, "Failed to use the buffer \"{}\" before its first request", mName);
    return *mBuffer;
}

void Buffer::DoCreateBufferView(DescriptorRange& range, int32_t index, BufferType type)
{
    switch (type) {
    case BufferType::ConstantBufferView:
        if (mElementSize <= 0)
            QE_THROW(qe::kErrInternalStructDamaged,
                     "Failed to create an constant buffer view because of wrong structure stride value {}", mElementSize);
        // The product fits in 32 bits because CreateIfRequred has already held it to kMaxBytes.
        mDevice.CreateConstantBufferView(range, index, GetBuffer(), 0, mCount * mElementSize);
        break;
    case BufferType::ShaderResourceView:
        // A raw buffer passes its element size of 0 on, with the count in 4-byte units.
        mDevice.CreateShaderResourceBufferView(range, index, GetBuffer(), 0, mCount, mElementSize);
        break;
    case BufferType::UnorderedAccessView:
        if (mFlags != BufferFlags::AllowUnorderedAccess)
            QE_THROW(qe::kErrInternalStructDamaged,
                     "Failed to create an UA buffer view because of missing flag BufferFlags::AllowUnorderedAccess");
        mDevice.CreateUnorderedAccessBufferView(range, index, GetBuffer(), 0, mCount, mElementSize);
        break;
    }
}
