/*
 * Acts as the factory for the Metal backend: it holds a reference to one Metal device, reads its
 * capabilities once, and creates queues, resources, shaders and pipelines that are each handed
 * this object. Root signatures and descriptor heaps come from the general implementation and are
 * made without the device. The view methods create no object but fill one slot of a descriptor
 * range. A pair of methods starts and stops a GPU capture for the developer tools.
 */
#include "PluginBase/Render/Metal/DeviceMetal.h"

#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Render/General/DownCastGeneral.h"
#include "PluginBase/Render/Metal/BufferMetal.h"
#include "PluginBase/Render/Metal/CommandQueueMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"
#include "PluginBase/Render/Metal/PipelineStatesMetal.h"
#include "PluginBase/Render/Metal/RenderMetal.h"
#include "PluginBase/Render/Metal/SamplerMetal.h"
#include "PluginBase/Render/Metal/ShaderLibraryMetal.h"
#include "PluginBase/Render/Metal/TextureMetal.h"

namespace qe::render {

// Retain takes a reference of its own, so the caller keeps and still has to release the one it
// holds. The selector is tested before hasUnifiedMemory is called, because sending a message the
// object does not implement raises an exception.
DeviceMetal::DeviceMetal(std::string name, RenderMetal& render, MTL::Device* device)
    : Device(std::move(name), render), mDevice(MetalRef<MTL::Device>::Retain(device))
{
    mMaxTextureSize = device->supportsFamily(MTL::GPUFamilyApple3) ? 16384 : 8192;
    mWaveOperationsSupported = device->supportsFeatureSet(MTL::FeatureSet_macOS_GPUFamily1_v2);
    // Older systems lack hasUnifiedMemory; a low-power GPU is taken to share the CPU's memory.
    mUnifiedMemory = device->respondsToSelector(sel_registerName("hasUnifiedMemory")) ? device->hasUnifiedMemory()
                                                                                      : device->isLowPower();
}

DeviceMetal::~DeviceMetal()
{
    try {
        // Releasing here, and not in the member's own destructor, puts it inside the try block. An
        // exception that left the destructor would end the program, so it is written out as a
        // message instead.
        mDevice.Reset();
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

// Takes no device: the signature is a description that the encoders read when they bind root
// arguments.
UniquePtr<RootSignature> DeviceMetal::CreateRootSignature(const std::string& name)
{
    return MakeUnique<RootSignatureGeneral>(name);
}

UniquePtr<Buffer> DeviceMetal::CreateBuffer(const std::string& name, int32_t size, ResourceHeapType heapType,
                                            BufferState state, BufferFlags flags)
{
    return MakeUnique<BufferMetal>(*this, name, size, heapType, state, flags);
}

UniquePtr<Texture> DeviceMetal::CreateTexture(const std::string& name, const TextureDescription& description,
                                              ResourceHeapType heapType, TextureState state)
{
    return MakeUnique<TextureMetal>(*this, name, heapType, description, state);
}

UniquePtr<Sampler> DeviceMetal::CreateSampler(const std::string& name, const SamplerDescription& description)
{
    return MakeUnique<SamplerMetal>(*this, name, description);
}

// The options are given per shader type, so one source can be compiled with different settings for
// different stages.
UniquePtr<ShaderLibrary> DeviceMetal::CreateShaderLibraryFromSource(const std::string& name, const std::string& source,
                                                                    const std::map<ShaderType, ShaderCompileOptions>& options)
{
    return MakeUnique<ShaderLibraryFromHLSLSourceMetal>(*this, name, source, options);
}

UniquePtr<ShaderLibrary> DeviceMetal::CreateShaderLibraryWithName(const std::string& name)
{
    // The render object looks up the shader data by name, so the same name both finds the data and
    // labels the library.
    return MakeUnique<ShaderLibraryFromEmbeddedDataMetal>(*this, name, GetRender().GetEmbeddedShaderData(name));
}

UniquePtr<DescriptorHeap> DeviceMetal::CreateDescriptorHeap(const std::string& name, DescriptorHeapType type,
                                                            int32_t count)
{
    return MakeUnique<DescriptorHeapGeneral>(name, type, count);
}

// Like the other view methods below, this writes into the caller's range at the given index and
// uses no state of the device. The range must come from the general implementation, as the down
// cast expects that type.
void DeviceMetal::CreateConstantBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer, int32_t offset,
                                           int32_t size)
{
    QE_DOWN_CAST_GENERAL(dstRange).InitConstantBufferView(index, buffer, offset, size);
}

// The view is given in elements, not bytes: with a stride of 16, firstElement 4 lies 64 bytes into
// the buffer.
void DeviceMetal::CreateShaderResourceBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer,
                                                 int32_t firstElement, int32_t numElements, int32_t stride)
{
    QE_DOWN_CAST_GENERAL(dstRange).InitShaderResourceBufferView(index, buffer, firstElement, numElements, stride);
}

void DeviceMetal::CreateUnorderedAccessBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer,
                                                  int32_t firstElement, int32_t numElements, int32_t stride)
{
    QE_DOWN_CAST_GENERAL(dstRange).InitUnorderedAccessBufferView(index, buffer, firstElement, numElements, stride);
}

void DeviceMetal::CreateTextureView(DescriptorRange& descriptorRange, int32_t index, Texture& texture)
{
    QE_DOWN_CAST_GENERAL(descriptorRange).InitTextureView(index, texture);
}

void DeviceMetal::CreateUnorderedAccessTextureView(DescriptorRange& descriptorRange, int32_t index, Texture& texture)
{
    QE_DOWN_CAST_GENERAL(descriptorRange).InitUnorderedAccessTextureView(index, texture);
}

void DeviceMetal::CreateSamplerView(DescriptorRange& descriptorRange, int32_t index, Sampler& sampler)
{
    QE_DOWN_CAST_GENERAL(descriptorRange).InitSamplerView(index, sampler);
}

void DeviceMetal::CreateRenderTargetView(DescriptorRange& descriptorRange, int32_t index, Texture& texture)
{
    QE_DOWN_CAST_GENERAL(descriptorRange).InitRenderTargetView(index, texture);
}

UniquePtr<GraphicsPipelineState> DeviceMetal::CreateGraphicsPipelineState(const std::string& name,
                                                                          const GraphicsPipelineDescription& description)
{
    return MakeUnique<GraphicsPipelineStateMetal>(*this, name, description);
}

UniquePtr<ComputePipelineState> DeviceMetal::CreateComputePipelineState(const std::string& name,
                                                                        const ComputePipelineDescription& description)
{
    return MakeUnique<ComputePipelineStateMetal>(*this, name, description);
}

// True only when the developer tools can receive a capture, which depends on how the process was
// started, so StartCapturing and EndCapturing both ask each time.
bool DeviceMetal::CapturingAvailable() const
{
    return MTL::CaptureManager::sharedCaptureManager()->supportsDestination(MTL::CaptureDestinationDeveloperTools);
}

void DeviceMetal::StartCapturing()
{
    // Without the tools a capture request is silently ignored, so callers need not check first.
    if (!CapturingAvailable())
        return;
    // alloc and init return an object the caller owns, so Adopt takes that reference over without
    // adding another.
    MetalRef<MTL::CaptureDescriptor> descriptor = MetalRef<MTL::CaptureDescriptor>::Adopt(MTL::CaptureDescriptor::alloc()->init());
    descriptor->setDestination(MTL::CaptureDestinationDeveloperTools);
    // Capturing the device takes in the work of all its queues, not of one queue only.
    descriptor->setCaptureObject(mDevice.Get());
    MTL::CaptureManager* manager = MTL::CaptureManager::sharedCaptureManager();
    // Starting fails while another capture is running, so one that was left open is ended first.
    manager->stopCapture();
    NS::Error* error = nullptr;
    // Metal reports failure by returning false and filling in error, which is turned into an
    // exception here.
    if (!manager->startCapture(descriptor.Get(), &error))
        ThrowFailedCreationMetal(QE_HERE, error, "",
                                 "[MTLCaptureManager.sharedCaptureManager startCaptureWithDescriptor:...]");
}

// The capture manager is shared by the whole process, so this stops whatever capture is running,
// even one that StartCapturing did not begin.
void DeviceMetal::EndCapturing()
{
    if (CapturingAvailable())
        MTL::CaptureManager::sharedCaptureManager()->stopCapture();
}

// The queue is given a reference to this device and creates its Metal queue from it, so the device
// should outlive its queues.
UniquePtr<CommandQueue> DeviceMetal::CreateCommandQueue(const std::string& name)
{
    return MakeUnique<CommandQueueMetal>(*this, name);
}

} // namespace qe::render
