#pragma once

#include "Foundation/Foundation.hpp"
#include "Metal/MTLComputePipeline.hpp"
#include "Metal/MTLResource.hpp"

#include <dispatch/dispatch.h>

#include <cstdint>

namespace MTL {

class Buffer;
class CommandQueue;
class CompileOptions;
class Library;
class RenderPipelineDescriptor;
class RenderPipelineState;
class SamplerDescriptor;
class SamplerState;
class Texture;
class TextureDescriptor;

enum GPUFamily : NS::Integer {
    GPUFamilyApple1 = 1001,
    GPUFamilyApple2 = 1002,
    GPUFamilyApple3 = 1003,
    GPUFamilyApple4 = 1004,
    GPUFamilyMac1 = 2001,
    GPUFamilyMac2 = 2002,
    GPUFamilyCommon1 = 3001,
    GPUFamilyCommon2 = 3002,
    GPUFamilyCommon3 = 3003,
};

enum FeatureSet : NS::UInteger {
    FeatureSet_macOS_GPUFamily1_v1 = 10000,
    FeatureSet_macOS_GPUFamily1_v2 = 10001,
    FeatureSet_macOS_GPUFamily1_v3 = 10003,
    FeatureSet_macOS_GPUFamily1_v4 = 10004,
    FeatureSet_macOS_GPUFamily2_v1 = 10005,
};

// A GPU. Here: the Vulkan device of the stand-in (lavapipe), reported as a GPU with wave
// operations (SIMD groups of the device's subgroup size), the Apple3 family when the largest
// texture edge is 16384, and unified memory unless BRIMLOW_GPU_UNIFIED_MEMORY=0.
class Device : public NS::Referencing<Device> {
public:
    NS::String* name() const;
    uint64_t registryID() const;
    bool supportsFamily(GPUFamily gpuFamily) const;
    bool supportsFeatureSet(FeatureSet featureSet) const;
    bool hasUnifiedMemory() const;
    bool isLowPower() const;
    bool isHeadless() const;
    NS::UInteger maxThreadgroupMemoryLength() const;
    NS::UInteger maxBufferLength() const;

    // Every new... call returns +1, or null on failure (with *error set where there is one).
    Buffer* newBuffer(NS::UInteger length, ResourceOptions options);
    Buffer* newBuffer(const void* pointer, NS::UInteger length, ResourceOptions options);
    Texture* newTexture(const TextureDescriptor* descriptor);
    SamplerState* newSamplerState(const SamplerDescriptor* descriptor);
    CommandQueue* newCommandQueue();
    Library* newLibrary(dispatch_data_t data, NS::Error** error);
    // No Metal compiler runs here: always null with an error.
    Library* newLibrary(const NS::String* source, const CompileOptions* options, NS::Error** error);
    RenderPipelineState* newRenderPipelineState(const RenderPipelineDescriptor* descriptor, NS::Error** error);
    ComputePipelineState* newComputePipelineState(const ComputePipelineDescriptor* descriptor, PipelineOption options,
                                                  AutoreleasedComputePipelineReflection* reflection, NS::Error** error);
    ComputePipelineState* newComputePipelineState(const Function* computeFunction, NS::Error** error);

protected:
    bool RespondsTo(const char* selector) const override;
};

// +1; an array of every GPU of the machine (one here).
NS::Array* CopyAllDevices();
// +1; the default GPU.
Device* CreateSystemDefaultDevice();

} // namespace MTL
