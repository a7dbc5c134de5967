/*
 * Wraps one compute shader so that callers bind its arguments by shader register and not by root
 * parameter index. The DoAdd methods append parameters to the root signature and note the index
 * each register received; the DoSet methods look that index up and forward the value to the
 * encoder. The pipeline is made on the first GetPipelineState, so all parameters must be declared
 * before that. Library, shader, root signature and pipeline share the program's name.
 */
#include "RenderHelper/ComputeProgram.h"

#include "PluginBase/AE/Exception.h"

using qe::render::ComputePipelineState;
using qe::render::DescriptorRange;
using qe::render::DescriptorRangeType;
using qe::render::Device;
using qe::render::ShaderType;
using qe::render::ShaderVisibility;

// The library is looked up by mName because name has been moved from by then. Members are
// initialised in declaration order, so mName must stay declared ahead of mLibrary, and mLibrary
// ahead of mShader.
ComputeProgram::ComputeProgram(Device& device, std::string name, int32_t maxThreadsPerThreadgroup)
    : mDevice(device), mName(std::move(name)), mLibrary(device.CreateShaderLibraryWithName(mName)),
      mShader(mLibrary->GetShader(ShaderType::Compute)), mRootSignature(device.CreateRootSignature(mName)),
      mMaxThreadsPerThreadgroup(maxThreadsPerThreadgroup)
{
}

void ComputeProgram::Map(int32_t shaderRegister)
{
    // Must run exactly once after each parameter added, or the counter no longer matches the
    // position in the root signature. Counting from 0, registers 0 and then 3 map to indices 0 and
    // 1. The key is the number alone, so registers of different kinds in one program need
    // different numbers.
    mRegisterMap[shaderRegister] = mNextRootIndex++;
}

void ComputeProgram::DoAddConstants(int32_t count, int32_t shaderRegister)
{
    mRootSignature->AddConstants(count, shaderRegister, ShaderVisibility::All);
    Map(shaderRegister);
}

void ComputeProgram::DoAddConstantBufferView(int32_t shaderRegister)
{
    mRootSignature->AddConstantBufferView(shaderRegister, ShaderVisibility::All);
    Map(shaderRegister);
}

void ComputeProgram::DoAddShaderResourceBufferView(int32_t shaderRegister)
{
    mRootSignature->AddShaderResourceBufferView(shaderRegister, ShaderVisibility::All);
    Map(shaderRegister);
}

void ComputeProgram::DoAddUnorderedAccessBufferView(int32_t shaderRegister)
{
    mRootSignature->AddUnorderedAccessBufferView(shaderRegister, ShaderVisibility::All);
    Map(shaderRegister);
}

void ComputeProgram::DoAddDescriptorTable(DescriptorRangeType type, int32_t count, int32_t shaderRegister)
{
    // The whole table is one root parameter however many descriptors it spans, so it uses up a
    // single index.
    mRootSignature->AddDescriptorTable({{type, count, shaderRegister}}, ShaderVisibility::All);
    Map(shaderRegister);
}

int32_t ComputeProgram::GetParameterIndex(int32_t shaderRegister) const
{
    // Uses find so that asking for an undeclared register adds no entry and ends in the exception
    // below.
    const auto found = mRegisterMap.find(shaderRegister);
    if (found == mRegisterMap.end())
        QE_THROW(qe::kErrInternalStructDamaged, "Failed to get the parameter index by register index of {}", shaderRegister);
    return found->second;
}

void ComputeProgram::DoSetRootDescriptorTable(Encoder& encoder, int32_t shaderRegister, const DescriptorRange& range,
                                              int32_t offset) const
{
    encoder.SetRootDescriptorTable(GetParameterIndex(shaderRegister), range, offset);
}

void ComputeProgram::DoSetRoot32BitConstant(Encoder& encoder, int32_t shaderRegister, uint32_t value) const
{
    encoder.SetRoot32BitConstant(GetParameterIndex(shaderRegister), value);
}

void ComputeProgram::DoSetRoot32BitConstants(Encoder& encoder, int32_t shaderRegister, int32_t count,
                                             const void* values) const
{
    // The count must stay within what DoAddConstants declared for this register.
    encoder.SetRoot32BitConstants(GetParameterIndex(shaderRegister), count, values);
}

void ComputeProgram::DoSetRootConstantBufferView(Encoder& encoder, int32_t shaderRegister, qe::render::Buffer& buffer,
                                                 int32_t offset) const
{
    encoder.SetRootConstantBufferView(GetParameterIndex(shaderRegister), buffer, offset);
}

void ComputeProgram::DoSetRootShaderResourceBufferView(Encoder& encoder, int32_t shaderRegister,
                                                       qe::render::Buffer& buffer, int32_t offset) const
{
    encoder.SetRootShaderResourceBufferView(GetParameterIndex(shaderRegister), buffer, offset);
}

void ComputeProgram::DoSetRootUnorderedAccessBufferView(Encoder& encoder, int32_t shaderRegister,
                                                        qe::render::Buffer& buffer, int32_t offset) const
{
    encoder.SetRootUnorderedAccessBufferView(GetParameterIndex(shaderRegister), buffer, offset);
}

ComputePipelineState& ComputeProgram::GetPipelineState()
{
    // Made once and then kept: a parameter added later would not reach this pipeline.
    if (!mPipeline)
        mPipeline = mDevice.CreateComputePipelineState(mName, {mRootSignature.get(), mShader.get(), mMaxThreadsPerThreadgroup});
    return *mPipeline;
}
