/*
 * Implements the framework's Device on top of one MTL::Device, which it holds through a MetalRef
 * for as long as it lives. The Create calls that return a UniquePtr hand ownership to the caller,
 * while the view calls return nothing and write into a slot of a descriptor range the caller
 * supplies. Textures, samplers, pipelines and shader libraries of this back end keep a plain
 * reference to their DeviceMetal, so the device must be destroyed after them.
 */
#pragma once

#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/Metal/MetalRef.h"

#include <Metal/Metal.hpp>

namespace qe::render {

class RenderMetal;

// One Metal device and the factory of every Metal-backed object. Root signatures, descriptor
// heaps and ranges are the General ones.
class DeviceMetal final : public Device {
public:
    // Retains the device.
    DeviceMetal(std::string name, RenderMetal& render, MTL::Device* device);
    ~DeviceMetal() override;

    UniquePtr<RootSignature> CreateRootSignature(const std::string& name) override;
    UniquePtr<Buffer> CreateBuffer(const std::string& name, int32_t size, ResourceHeapType heapType, BufferState state,
                                   BufferFlags flags) override;
    UniquePtr<Texture> CreateTexture(const std::string& name, const TextureDescription& description,
                                     ResourceHeapType heapType, TextureState state) override;
    UniquePtr<Sampler> CreateSampler(const std::string& name, const SamplerDescription& description) override;
    // Yields no usable shader in this build, because both compile calls of DXCompiler throw
    // "Shader compiling unavailable"; libraries ship precompiled.
    UniquePtr<ShaderLibrary> CreateShaderLibraryFromSource(const std::string& name, const std::string& source,
                                                           const std::map<ShaderType, ShaderCompileOptions>& options) override;
    UniquePtr<ShaderLibrary> CreateShaderLibraryWithName(const std::string& name) override;
    UniquePtr<DescriptorHeap> CreateDescriptorHeap(const std::string& name, DescriptorHeapType type,
                                                   int32_t count) override;
    void CreateConstantBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer, int32_t offset,
                                  int32_t size) override;
    void CreateShaderResourceBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer, int32_t firstElement,
                                        int32_t numElements, int32_t stride) override;
    void CreateUnorderedAccessBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer,
                                         int32_t firstElement, int32_t numElements, int32_t stride) override;
    void CreateTextureView(DescriptorRange& descriptorRange, int32_t index, Texture& texture) override;
    void CreateUnorderedAccessTextureView(DescriptorRange& descriptorRange, int32_t index, Texture& texture) override;
    void CreateSamplerView(DescriptorRange& descriptorRange, int32_t index, Sampler& sampler) override;
    // Must be written before the render pass begins: a pass takes view i of its colour range as
    // colour target i.
    void CreateRenderTargetView(DescriptorRange& descriptorRange, int32_t index, Texture& texture) override;
    // The pipeline state's base class copies the description along with its raw shader and root
    // signature pointers, so these must stay alive during the call and may dangle in
    // GetDescription() once their owners free them.
    UniquePtr<GraphicsPipelineState> CreateGraphicsPipelineState(const std::string& name,
                                                                 const GraphicsPipelineDescription& description) override;
    UniquePtr<ComputePipelineState> CreateComputePipelineState(const std::string& name,
                                                               const ComputePipelineDescription& description) override;
    bool CapturingAvailable() const override;
    void StartCapturing() override;
    void EndCapturing() override;
    UniquePtr<CommandQueue> CreateCommandQueue(const std::string& name) override;

    // Borrowed: no reference is added, so a caller must not release it, and must retain it to keep
    // it beyond this object.
    MTL::Device* GetMetalDevice() const { return mDevice.Get(); }
    // Supplies what GetBufferResourceOptionsMetal takes as unifiedMemory, next to the heap type.
    bool HasUnifiedMemory() const { return mUnifiedMemory; }

private:
    MetalRef<MTL::Device> mDevice;
    bool mUnifiedMemory = false;
};

} // namespace qe::render
