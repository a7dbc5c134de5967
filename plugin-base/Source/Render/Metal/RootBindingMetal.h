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

// The message for a root parameter that is not the buffer view of `type` (a "{}" takes its index).
const char* BufferViewMismatchMessage(RootSignatureGeneral::Type type);

// Binds the table's descriptors from the offset on, one by one at the targets' index + i.
void BindDescriptorTableMetal(const ArgumentTargets& targets, int32_t count, const DescriptorRange& range,
                              int32_t offsetInDescriptors);
void BindBytesMetal(const ArgumentTargets& targets, const void* bytes, NS::UInteger length);
// `buffer` is down-cast as "buffer".
void BindBufferMetal(const ArgumentTargets& targets, Buffer& buffer, int32_t offset);

// The root-parameter setters that the compute and graphics encoders share. `Binder` is the
// encoder's own record of the functions (and argument indices) a parameter is bound for.
template <class Binder, class Encoder>
struct RootParametersMetal {
    using Type = RootSignatureGeneral::Type;

    static void SetDescriptorTable(const RootSignatureGeneral* signature, Encoder* encoder, int32_t parameterIndex,
                                   const DescriptorRange& range, int32_t offsetInDescriptors)
    {
        const RootSignatureGeneral& rootSignature = CheckRootParameter(
            signature, parameterIndex, Type::DescriptorTable, "Root parameter #{} is not of type DescriptorTable");
        const Binder binder(rootSignature, parameterIndex, encoder);
        BindDescriptorTableMetal(binder.mTargets, rootSignature.GetDescriptorRangeNumDescriptors(parameterIndex),
                                 range, offsetInDescriptors);
    }

    static void SetConstants(const RootSignatureGeneral* signature, Encoder* encoder, int32_t parameterIndex,
                             int32_t count, const void* data)
    {
        const RootSignatureGeneral& rootSignature =
            CheckRootParameter(signature, parameterIndex, Type::Constants, "Root parameter #{} is not of type Constants");
        BindBytesMetal(Binder(rootSignature, parameterIndex, encoder).mTargets, data,
                       static_cast<NS::UInteger>(count) * 4);
    }

    static void SetBufferView(const RootSignatureGeneral* signature, Encoder* encoder, int32_t parameterIndex,
                              Type type, Buffer& buffer, int32_t offset)
    {
        const RootSignatureGeneral& rootSignature =
            CheckRootParameter(signature, parameterIndex, type, BufferViewMismatchMessage(type));
        BindBufferMetal(Binder(rootSignature, parameterIndex, encoder).mTargets, buffer, offset);
    }
};

} // namespace qe::render
