#pragma once

#include "PluginBase/Render/Descriptors.h"
#include "PluginBase/Render/EmbeddedShaderData.h"
#include "PluginBase/Render/Resources.h"
#include "PluginBase/Render/ShaderCompiler.h"

#include <d3d12.h>
#include <wrl/client.h>

#include <list>
#include <map>
#include <vector>

namespace qe::render {

class RenderDX12;

// Root parameters recorded as Direct3D 12 root parameters; serialised and created on the first
// CompileAndGet, in version 1.1 or, on a driver without it, in the 1.0 form.
class RootSignatureDX12 final : public RootSignature {
public:
    RootSignatureDX12(ID3D12Device& device, D3D_ROOT_SIGNATURE_VERSION version, std::string name);

    void AddDescriptorTable(const std::vector<DescriptorRangeDescription>& ranges, ShaderVisibility visibility) override;
    void AddConstants(int32_t num32BitValues, int32_t shaderRegister, ShaderVisibility visibility) override;
    void AddConstantBufferView(int32_t shaderRegister, ShaderVisibility visibility) override;
    void AddShaderResourceBufferView(int32_t shaderRegister, ShaderVisibility visibility) override;
    void AddUnorderedAccessBufferView(int32_t shaderRegister, ShaderVisibility visibility) override;

    // The native root signature, made on the first call (later parameters never reach it).
    // Throws qe::Exception 512 with the serialiser's text when it refuses the parameters.
    ID3D12RootSignature* CompileAndGet();

    const std::vector<D3D12_ROOT_PARAMETER1>& GetParameters() const { return mParameters; }
    // Throws "Root parameter #{} is not of type {kind}" when the parameter is of another kind.
    void CheckParameterType(int32_t index, D3D12_ROOT_PARAMETER_TYPE type, const char* kind) const;

private:
    void AddRootDescriptor(D3D12_ROOT_PARAMETER_TYPE type, int32_t shaderRegister, ShaderVisibility visibility);
    Microsoft::WRL::ComPtr<ID3DBlob> Serialize() const;

    ID3D12Device& mDevice;
    D3D_ROOT_SIGNATURE_VERSION mVersion;
    std::list<std::vector<D3D12_DESCRIPTOR_RANGE1>> mRanges;
    std::vector<D3D12_ROOT_PARAMETER1> mParameters;
    Microsoft::WRL::ComPtr<ID3D12RootSignature> mRootSignature;
};

class GraphicsPipelineStateDX12 final : public GraphicsPipelineState {
public:
    GraphicsPipelineStateDX12(ID3D12Device& device, std::string name, const GraphicsPipelineDescription& description);
    ID3D12PipelineState* GetNativePipelineState() const { return mPipelineState.Get(); }

private:
    void Init();

    ID3D12Device& mDevice;
    Microsoft::WRL::ComPtr<ID3D12PipelineState> mPipelineState;
};

class ComputePipelineStateDX12 final : public ComputePipelineState {
public:
    ComputePipelineStateDX12(ID3D12Device& device, std::string name, const ComputePipelineDescription& description);
    ID3D12PipelineState* GetNativePipelineState() const { return mPipelineState.Get(); }

private:
    void Init();

    ID3D12Device& mDevice;
    Microsoft::WRL::ComPtr<ID3D12PipelineState> mPipelineState;
};

// One stage's bytecode; it owns the bytes only when they were compiled.
class ShaderDX12 final : public Shader {
public:
    struct Data {
        DXCompiler::Bytecode mBytecode;
    };

    ShaderDX12(D3D12_SHADER_BYTECODE bytecode, UniquePtr<Data> data) : mBytecode(bytecode), mData(std::move(data)) {}
    const D3D12_SHADER_BYTECODE& GetBytecode() const { return mBytecode; }

private:
    D3D12_SHADER_BYTECODE mBytecode;
    UniquePtr<Data> mData;
};

// The precompiled containers of one embedded library; a stage it lacks gives empty bytecode.
class ShaderLibraryFromEmbeddedDataDX12 final : public ShaderLibrary {
public:
    ShaderLibraryFromEmbeddedDataDX12(std::string name, const EmbeddedShaderData& data);
    // Throws "Unexpected shader type of {}" for a type other than 0, 1 and 2.
    UniquePtr<Shader> GetShader(ShaderType type) override;

private:
    EmbeddedShaderData mData;
};

// A library compiled from HLSL source, which this system cannot do: GetShader throws the
// compiler's "Shader compiling unavailable" (or the options' own errors first).
class ShaderLibraryFromSourceDX12 final : public ShaderLibrary {
public:
    ShaderLibraryFromSourceDX12(RenderDX12& render, std::string name, std::string source,
                                const std::map<ShaderType, ShaderCompileOptions>& options);
    UniquePtr<Shader> GetShader(ShaderType type) override;

private:
    RenderDX12& mRender;
    std::string mSource;
    const std::map<ShaderType, ShaderCompileOptions>& mOptions;
};

} // namespace qe::render
