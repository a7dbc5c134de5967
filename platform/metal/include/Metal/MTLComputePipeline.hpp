/*
 * Covers both ends of building a compute pipeline: a mutable descriptor with the kernel function,
 * a label and a threadgroup limit, and the finished state. A caller makes the descriptor with
 * alloc() and init(), fills it in and passes it to Device::newComputePipelineState. The state has
 * getters only, so a different function or limit means building another one.
 */
#pragma once

#include "Metal/MTLLibrary.hpp"

namespace MTL {

class Device;

using PipelineOption = NS::UInteger;
constexpr PipelineOption PipelineOptionNone = 0;
// Each option is one bit, so they combine with |: 1 | 2 = 3 asks for both.
constexpr PipelineOption PipelineOptionArgumentInfo = 1;
constexpr PipelineOption PipelineOptionBufferTypeInfo = 2;

// Left incomplete, which is enough for the pointer alias below.
class ComputePipelineReflection;
using AutoreleasedComputePipelineReflection = ComputePipelineReflection*;
class RenderPipelineReflection;
using AutoreleasedRenderPipelineReflection = RenderPipelineReflection*;

class ComputePipelineDescriptor : public NS::Referencing<ComputePipelineDescriptor> {
public:
    static ComputePipelineDescriptor* alloc();
    ComputePipelineDescriptor* init();

    NS::String* label() const { return mLabel; }
    void setLabel(const NS::String* label);
    Function* computeFunction() const { return mComputeFunction; }
    void setComputeFunction(const Function* function);
    NS::UInteger maxTotalThreadsPerThreadgroup() const { return mMaxTotalThreadsPerThreadgroup; }
    void setMaxTotalThreadsPerThreadgroup(NS::UInteger value) { mMaxTotalThreadsPerThreadgroup = value; }

protected:
    ComputePipelineDescriptor() = default;
    ~ComputePipelineDescriptor() override;

private:
    NS::String* mLabel = nullptr;
    Function* mComputeFunction = nullptr;
    NS::UInteger mMaxTotalThreadsPerThreadgroup = 0;
};

class ComputePipelineState : public NS::Referencing<ComputePipelineState> {
public:
    NS::String* label() const;
    Device* device() const;
    NS::UInteger maxTotalThreadsPerThreadgroup() const;
    NS::UInteger threadExecutionWidth() const;
};

} // namespace MTL
