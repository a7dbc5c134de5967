#pragma once

#include "PluginBase/Render/Descriptors.h"
#include "PluginBase/Render/Resources.h"
#include "PluginBase/Render/General/RootSignatureGeneral.h"

#include <Metal/Metal.hpp>

#include <cstdint>

namespace qe::render {

// One function's argument tables (a vertex, fragment or compute function) with the index of a
// root parameter in them.
class ArgumentTableMetal {
public:
    virtual ~ArgumentTableMetal() = default;
    virtual void SetBuffer(const MTL::Buffer* buffer, NS::UInteger offset, NS::UInteger index) = 0;
    virtual void SetBytes(const void* bytes, NS::UInteger length, NS::UInteger index) = 0;
    virtual void SetTexture(const MTL::Texture* texture, NS::UInteger index) = 0;
    virtual void SetSampler(const MTL::SamplerState* sampler, NS::UInteger index) = 0;
};

struct ArgumentTarget {
    ArgumentTableMetal* mTable = nullptr;
    int32_t mIndex = 0;
};

// The functions a root parameter is bound for: at most two (vertex and fragment).
struct ArgumentTargets {
    ArgumentTarget mTargets[2];
    int32_t mCount = 0;
};

// Throws "Root signature is not set" for null, or the message when parameter `index` is not of
// the type.
const RootSignatureGeneral& CheckRootParameter(const RootSignatureGeneral* rootSignature, int32_t index,
                                               RootSignatureGeneral::Type type, const char* message);

// Binds the table's descriptors from the offset on, one by one at the targets' index + i.
void BindDescriptorTableMetal(const ArgumentTargets& targets, int32_t count, const DescriptorRange& range,
                              int32_t offsetInDescriptors);
void BindBytesMetal(const ArgumentTargets& targets, const void* bytes, NS::UInteger length);
// `buffer` is down-cast as "buffer".
void BindBufferMetal(const ArgumentTargets& targets, Buffer& buffer, int32_t offset);

} // namespace qe::render
