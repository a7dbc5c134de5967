#pragma once

#include "PluginBase/Render/Device.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// One compute kernel ready to dispatch: its precompiled library (found by registry name), its
// root signature built parameter by parameter, and its pipeline, made on first use. Root
// parameters are addressed by their shader register number; the program maps each to its root
// index. Every parameter is visible to all stages.
//
// One dispatch: encoder.SetRootSignature(GetRootSignature()), the setters, SetPipelineState(
// GetPipelineState()), Dispatch.
class ComputeProgram {
public:
    // maxThreadsPerThreadgroup 0: no limit.
    ComputeProgram(qe::render::Device& device, std::string name, int32_t maxThreadsPerThreadgroup);

    void DoAddConstants(int32_t count, int32_t shaderRegister);
    void DoAddConstantBufferView(int32_t shaderRegister);
    void DoAddShaderResourceBufferView(int32_t shaderRegister);
    void DoAddUnorderedAccessBufferView(int32_t shaderRegister);
    void DoAddDescriptorTable(qe::render::DescriptorRangeType type, int32_t count, int32_t shaderRegister);

    // Throws qe::Exception 512 for a register no parameter was added for.
    int32_t GetParameterIndex(int32_t shaderRegister) const;

    using Encoder = qe::render::ComputeCommandEncoder;
    void DoSetRootDescriptorTable(Encoder& encoder, int32_t shaderRegister, const qe::render::DescriptorRange& range,
                                  int32_t offset) const;
    void DoSetRoot32BitConstant(Encoder& encoder, int32_t shaderRegister, uint32_t value) const;
    void DoSetRoot32BitConstants(Encoder& encoder, int32_t shaderRegister, int32_t count, const void* values) const;
    void DoSetRootConstantBufferView(Encoder& encoder, int32_t shaderRegister, qe::render::Buffer& buffer,
                                     int32_t offset) const;
    void DoSetRootShaderResourceBufferView(Encoder& encoder, int32_t shaderRegister, qe::render::Buffer& buffer,
                                           int32_t offset) const;
    void DoSetRootUnorderedAccessBufferView(Encoder& encoder, int32_t shaderRegister, qe::render::Buffer& buffer,
                                            int32_t offset) const;

    qe::render::RootSignature& GetRootSignature() const { return *mRootSignature; }
    qe::render::ComputePipelineState& GetPipelineState();
    const std::string& GetName() const { return mName; }

private:
    void Map(int32_t shaderRegister);

    qe::render::Device& mDevice;
    std::string mName;
    qe::UniquePtr<qe::render::ShaderLibrary> mLibrary;
    qe::UniquePtr<qe::render::Shader> mShader;
    qe::UniquePtr<qe::render::RootSignature> mRootSignature;
    qe::UniquePtr<qe::render::ComputePipelineState> mPipeline;
    int32_t mMaxThreadsPerThreadgroup;
    int32_t mNextRootIndex = 0;
    std::unordered_map<int32_t, int32_t> mRegisterMap;
};
