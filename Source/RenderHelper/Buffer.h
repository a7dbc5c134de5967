#pragma once

#include "PluginBase/Render/Device.h"

#include <cstdint>
#include <string>

enum class BufferType : int32_t { ConstantBufferView = 0, ShaderResourceView = 1, UnorderedAccessView = 2 };

// A named GPU buffer that remembers how it is made and makes (or replaces) its GPU resource only
// when a request needs more room than it has. Buffers never shrink and replacements do not keep
// the old contents: callers rewrite what they read. A replaced resource is released at once, so
// a request must come before anything of the current command list uses the buffer.
class Buffer {
public:
    // A GPU buffer holds at most this many bytes (its size is a signed 32-bit count).
    static constexpr int64_t kMaxBytes = INT32_MAX;

    // elementSize 0: a raw buffer counted in 4-byte units.
    Buffer(qe::render::Device& device, std::string name, int32_t elementSize, qe::render::ResourceHeapType heapType,
           qe::render::BufferState initialState, qe::render::BufferFlags flags);
    virtual ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Makes sure the buffer holds `count` elements; true when it made a new GPU buffer. A count
    // whose bytes exceed kMaxBytes is refused with qe::Exception 512 before anything is made.
    bool CreateIfRequred(int64_t count);
    // The same request in bytes, rounded up to whole elements.
    bool CreateIfRequredWithSizeInBytes(int64_t bytes);

    void* DoMap();
    void Unmap();
    // Writes a view of the held buffer (count elements from element 0) into slot index of range.
    void DoCreateBufferView(qe::render::DescriptorRange& range, int32_t index, BufferType type);

    qe::render::Buffer& GetBuffer() const;
    bool HasBuffer() const { return mBuffer != nullptr; }
    int32_t GetCount() const { return mCount; }
    int32_t GetElementSize() const { return mElementSize; }
    int32_t GetEffectiveElementSize() const { return mElementSize > 0 ? mElementSize : 4; }
    const std::string& GetName() const { return mName; }

private:
    qe::render::Device& mDevice;
    std::string mName;
    int32_t mElementSize;
    qe::render::ResourceHeapType mHeapType;
    qe::render::BufferState mInitialState;
    qe::render::BufferFlags mFlags;
    qe::UniquePtr<qe::render::Buffer> mBuffer;
    int32_t mCount = 0;
};

// A buffer of one GPU record type: the element size is the record's, and a mapping is an array
// of records.
template <typename T>
class StructuredBuffer : public Buffer {
public:
    StructuredBuffer(qe::render::Device& device, std::string name, qe::render::ResourceHeapType heapType,
                     qe::render::BufferState initialState, qe::render::BufferFlags flags)
        : Buffer(device, std::move(name), static_cast<int32_t>(sizeof(T)), heapType, initialState, flags)
    {
    }

    T* Map() { return static_cast<T*>(DoMap()); }
};

// A constant record padded to the 256-byte multiple that constant-buffer offsets need.
template <typename T, size_t Size = (sizeof(T) + 255) / 256 * 256>
struct AddPadding : T {
    unsigned char mPadding[Size - sizeof(T)];
};
