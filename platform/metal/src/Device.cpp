/*
 * Implements the Metal device on top of a Vulkan device core and environment settings. The two
 * entry points at global level build a DeviceImpl and turn a failed construction into an empty
 * array or null. The MTL::Device methods then reach that object through Impl(), answering
 * capability queries from its core limits and settings, and making buffers, queues and libraries.
 * The objects made here keep a reference to the device, so it outlives them. Failures come back as
 * null, with a printed line or an NS::Error in many cases.
 */
#include "Internal.h"

#include <StandInFiles/PrintedLines.h>

#include <fmt/format.h>

#include <cstring>

namespace metal_standin {

NS::Error* MakeError(const char* domain, NS::Integer code, const std::string& description)
{
    return NS::Error::error(NS::MakeConstantString(domain), code, description.c_str());
}

void ReportStandIn(const std::string& text)
{
    standin::PrintLine("Metal stand-in: " + text);
}

DeviceImpl::DeviceImpl()
    : mCore(vkcore::Device::Shared())
    , mSettings(vkcore::Settings::FromEnvironment())
    , mName(Ref<NS::String>::Adopt(NS::String::alloc()->init(mCore->Name().c_str(), NS::UTF8StringEncoding)))
{
}

// The cast is unchecked, so it holds only while every MTL::Device in use is a DeviceImpl.
DeviceImpl& Impl(MTL::Device* device)
{
    return static_cast<DeviceImpl&>(*device);
}

namespace {

const DeviceImpl& Impl(const MTL::Device* device)
{
    return static_cast<const DeviceImpl&>(*device);
}

// The setting can lower the Vulkan limit but not raise it, and 0 means no override. With a device
// limit of 16384, a setting of 8192 gives 8192 and one of 32768 gives 16384.
uint32_t MaxTextureSize(const DeviceImpl& device)
{
    const uint32_t own = device.mCore->Limits().maxImageDimension2D;
    return device.mSettings.mMaxTextureSize ? std::min(own, device.mSettings.mMaxTextureSize) : own;
}

} // namespace

} // namespace metal_standin

using namespace metal_standin;

NS::Array* MTL::CopyAllDevices()
{
    try {
        DeviceImpl* device = new DeviceImpl();
        NS::Array* array = NS::Array::MakeOwned({device});
        // Drops the reference from new once the array holds the device, leaving the array as its
        // owner.
        device->release();
        return array;
    } catch (const std::exception& error) {
        // No usable Vulkan device: Metal reports no GPU.
        ReportStandIn(error.what());
        return NS::Array::MakeOwned({});
    }
}

MTL::Device* MTL::CreateSystemDefaultDevice()
{
    try {
        return new DeviceImpl();
    } catch (const std::exception& error) {
        ReportStandIn(error.what());
        return nullptr;
    }
}

NS::String* MTL::Device::name() const
{
    return Impl(this).mName.get();
}

uint64_t MTL::Device::registryID() const
{
    return Impl(this).mCore->Id();
}

bool MTL::Device::supportsFamily(GPUFamily gpuFamily) const
{
    switch (gpuFamily) {
    case GPUFamilyApple1:
    case GPUFamilyApple2:
    case GPUFamilyMac1:
    case GPUFamilyMac2:
    case GPUFamilyCommon1:
    case GPUFamilyCommon2:
    case GPUFamilyCommon3:
        return true;
    // With the limit lowered to 8192 this family is refused, while the ones listed above are still
    // reported.
    case GPUFamilyApple3:
        // Apple3 and later take textures of 16384 texels per edge; a lower stand-in limit
        // reports a GPU below it.
        return MaxTextureSize(Impl(this)) >= 16384;
    case GPUFamilyApple4:
        return false;
    }
    return false;
}

bool MTL::Device::supportsFeatureSet(FeatureSet featureSet) const
{
    // SIMD-group (wave) operations: the Vulkan device's subgroups.
    return featureSet != FeatureSet_macOS_GPUFamily2_v1 && Impl(this).mCore->SubgroupSize() > 0;
}

// The same setting also decides in newBuffer() whether a managed buffer gets a second, CPU-side
// buffer.
bool MTL::Device::hasUnifiedMemory() const
{
    return Impl(this).mSettings.mUnifiedMemory;
}

bool MTL::Device::isLowPower() const
{
    return Impl(this).mSettings.mUnifiedMemory;
}

bool MTL::Device::isHeadless() const
{
    return true;
}

NS::UInteger MTL::Device::maxThreadgroupMemoryLength() const
{
    return Impl(this).mCore->Limits().maxComputeSharedMemorySize;
}

NS::UInteger MTL::Device::maxBufferLength() const
{
    // 2147483648 bytes. The shift is done in NS::UInteger because a plain int cannot hold the
    // result. newBuffer() accepts this exact length and refuses anything above it.
    return NS::UInteger{1} << 31;
}

bool MTL::Device::RespondsTo(const char* selector) const
{
    // Selectors are compared whole, including the colon: "supportsFamily:" matches and
    // "supportsFamily" does not.
    return std::strcmp(selector, "hasUnifiedMemory") == 0 || std::strcmp(selector, "isLowPower") == 0 ||
           std::strcmp(selector, "registryID") == 0 || std::strcmp(selector, "supportsFamily:") == 0;
}

MTL::Buffer* MTL::Device::newBuffer(NS::UInteger length, ResourceOptions options)
{
    DeviceImpl& device = Impl(this);
    // The storage mode sits in bits 4 to 7 of the options. For options 0x20, shifting by 4 and
    // masking gives 2, which is private storage.
    const auto storage = static_cast<StorageMode>((options >> 4) & 0xF);
    if (length == 0) {
        ReportValidationError(device, "newBuffer of length 0: Metal makes no empty buffers");
        return nullptr;
    }
    if (storage == StorageModeMemoryless || storage > StorageModeMemoryless || length > maxBufferLength())
        return nullptr;
    try {
        auto* buffer = new BufferImpl(device.mCore);
        buffer->mDevice = Ref<DeviceImpl>::Retain(&device);
        buffer->mOptions = options;
        buffer->mGpu = std::make_shared<vkcore::Buffer>(device.mCore, length, storage != StorageModePrivate);
        // Only managed storage without unified memory gets a separate CPU copy.
        if (storage == StorageModeManaged && !device.mSettings.mUnifiedMemory)
            buffer->mCpuCopy = std::make_shared<vkcore::Buffer>(device.mCore, length, true);
        return buffer;
    } catch (const vkcore::Error& error) {
        ReportStandIn(std::string("newBuffer: ") + error.what());
        return nullptr;
    }
}

MTL::Buffer* MTL::Device::newBuffer(const void* pointer, NS::UInteger length, ResourceOptions options)
{
    // Checked before allocating, since the bytes are written through contents().
    if (((options >> 4) & 0xF) == StorageModePrivate)
        return nullptr; // Metal: private buffers cannot be made from bytes
    Buffer* buffer = newBuffer(length, options);
    if (buffer && length) {
        std::memcpy(buffer->contents(), pointer, length);
        // Must follow the memcpy: it announces the whole range as changed by the CPU, which
        // managed storage needs for the GPU to see the bytes.
        buffer->didModifyRange(NS::Range::Make(0, length));
    }
    return buffer;
}

MTL::CommandQueue* MTL::Device::newCommandQueue()
{
    DeviceImpl& device = Impl(this);
    try {
        // The Vulkan queue is made first, so if that throws no CommandQueueImpl has been allocated
        // yet.
        auto core = std::make_shared<vkcore::Queue>(device.mCore);
        auto* queue = new CommandQueueImpl();
        queue->mDevice = Ref<DeviceImpl>::Retain(&device);
        queue->mQueue = std::move(core);
        return queue;
    } catch (const std::exception& error) { // Metal answers nil: no memory, or no thread for the queue
        ReportStandIn(std::string("newCommandQueue: ") + error.what());
        return nullptr;
    }
}

MTL::Library* MTL::Device::newLibrary(dispatch_data_t data, NS::Error** error)
{
    std::string reason;
    // An empty optional covers both missing data and a failed parse, and reason then carries the
    // text for the NS::Error. Callers may pass a null error pointer and rely on the null result
    // alone.
    std::optional<std::vector<FunctionRecord>> functions =
        data ? ParseLibrary(DispatchDataBytes(data), reason) : std::nullopt;
    if (!data)
        reason = "Invalid library file: no data";
    if (!functions) {
        if (error)
            *error = MakeError("MTLLibraryErrorDomain", 1, reason);
        return nullptr;
    }
    auto* library = new LibraryImpl();
    library->mDevice = Ref<DeviceImpl>::Retain(&Impl(this));
    library->mFunctions = std::move(*functions);
    return library;
}

// Source text is never compiled: the call ignores its source and options and fails each time,
// filling in the error if one was asked for.
MTL::Library* MTL::Device::newLibrary(const NS::String*, const CompileOptions*, NS::Error** error)
{
    if (error)
        *error = MakeError("MTLLibraryErrorDomain", 3,
                           "Compiling Metal shading language is not available on this machine: libraries come "
                           "precompiled with the plug-in");
    return nullptr;
}
