/*
 * Wraps one native Direct3D 12 device behind the Device interface: the factory methods hand their
 * objects to the caller, while the view methods return nothing and fill slots of a descriptor
 * range instead. A shader-visible view takes the path heap, range from that heap, view written at
 * an index, then binding through an encoder's SetRootDescriptorTable. Queues, command lists and
 * heaps hold the native device by plain reference, so they should be destroyed before this object.
 */
#pragma once

#include "PluginBase/Render/Device.h"

#include <d3d12.h>
#include <wrl/client.h>

namespace qe::render {

class RenderDX12;

// The Direct3D 12 device and the factory of every Direct3D 12 object of the back end. Views are
// written straight into the native descriptor heaps. Samplers are the framework's own; there is
// no capturing.
class DeviceDX12 final : public Device {
public:
    DeviceDX12(std::string name, RenderDX12& render, Microsoft::WRL::ComPtr<ID3D12Device> device);
    ~DeviceDX12() override;

    UniquePtr<RootSignature> CreateRootSignature(const std::string& name) override;
    // Barriers compare against the tracked state and are skipped when it already matches, so a
    // wrong starting state can suppress a transition that is needed.
    UniquePtr<Buffer> CreateBuffer(const std::string& name, int32_t size, ResourceHeapType heapType, BufferState state,
                                   BufferFlags flags) override;
    UniquePtr<Texture> CreateTexture(const std::string& name, const TextureDescription& description,
                                     ResourceHeapType heapType, TextureState state) override;
    UniquePtr<ShaderLibrary> CreateShaderLibraryFromSource(const std::string& name, const std::string& source,
                                                           const std::map<ShaderType, ShaderCompileOptions>& options) override;
    UniquePtr<ShaderLibrary> CreateShaderLibraryWithName(const std::string& name) override;
    // A range needs one contiguous run: free runs of 3 and 3 cannot serve a request for 4. Ranges
    // refer back to their heap, which must outlive them.
    UniquePtr<DescriptorHeap> CreateDescriptorHeap(const std::string& name, DescriptorHeapType type,
                                                   int32_t count) override;
    void CreateConstantBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer, int32_t offset,
                                  int32_t size) override;
    // Positions count in elements: firstElement 4 with a stride of 16 starts at byte 64.
    void CreateShaderResourceBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer, int32_t firstElement,
                                        int32_t numElements, int32_t stride) override;
    void CreateUnorderedAccessBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer,
                                         int32_t firstElement, int32_t numElements, int32_t stride) override;
    void CreateTextureView(DescriptorRange& descriptorRange, int32_t index, Texture& texture) override;
    void CreateUnorderedAccessTextureView(DescriptorRange& descriptorRange, int32_t index, Texture& texture) override;
    void CreateSamplerView(DescriptorRange& descriptorRange, int32_t index, Sampler& sampler) override;
    void CreateRenderTargetView(DescriptorRange& descriptorRange, int32_t index, Texture& texture) override;
    UniquePtr<GraphicsPipelineState> CreateGraphicsPipelineState(const std::string& name,
                                                                 const GraphicsPipelineDescription& description) override;
    UniquePtr<ComputePipelineState> CreateComputePipelineState(const std::string& name,
                                                               const ComputePipelineDescription& description) override;
    UniquePtr<CommandQueue> CreateCommandQueue(const std::string& name) override;

    // Dereferences without a check and adds no COM reference.
    ID3D12Device& GetNativeDevice() const { return *mDevice.Get(); }
    D3D_ROOT_SIGNATURE_VERSION GetRootSignatureVersion() const { return mRootSignatureVersion; }

private:
    RenderDX12& mRender;
    Microsoft::WRL::ComPtr<ID3D12Device> mDevice;
    // Version 1.0 is the baseline; 1.1 needs the device's confirmation through
    // CheckFeatureSupport.
    D3D_ROOT_SIGNATURE_VERSION mRootSignatureVersion = D3D_ROOT_SIGNATURE_VERSION_1_0;
};

} // namespace qe::render
