/*
 * Turns a reference to a framework class into a reference to its Metal counterpart, with the pairs
 * fixed at compile time in a table of MetalClass specialisations. QE_DOWN_CAST_METAL adds the call
 * site and the argument's text, DownCastMetal deduces the framework class, and DownCastChecked
 * does the conversion using the table.
 */
#pragma once

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/DownCast.h"
#include "PluginBase/Render/Resources.h"

#include <string_view>

namespace qe::render {

class DeviceMetal;
class GraphicsPipelineStateMetal;
class ComputePipelineStateMetal;
class CommandQueueMetal;
class CommandListMetal;
class GraphicsCommandEncoderMetal;
class ComputeCommandEncoderMetal;
class CopyCommandEncoderMetal;
class BufferMetal;
class TextureMetal;
class SamplerMetal;
class ShaderMetal;

// The Metal family's table of framework class to Metal class. A conversion needs the Metal
// class's header where it is made.
template <class Base>
struct MetalClass;

// QE_METAL_CLASS(Buffer, BufferMetal) gives MetalClass<Buffer> the Type BufferMetal and the names
// "Buffer" and "BufferMetal". The closing semicolon comes from each use.
#define QE_METAL_CLASS(Base, Metal)                                                  \
    template <>                                                                      \
    struct MetalClass<Base> {                                                        \
        using Type = Metal;                                                          \
        static constexpr std::string_view kNames[2] = {#Base, #Metal};               \
    }
// The primary template has no definition, so a class without a row, such as RootSignature or
// ShaderLibrary, has no Type to convert to.
QE_METAL_CLASS(Device, DeviceMetal);
QE_METAL_CLASS(GraphicsPipelineState, GraphicsPipelineStateMetal);
QE_METAL_CLASS(ComputePipelineState, ComputePipelineStateMetal);
QE_METAL_CLASS(CommandQueue, CommandQueueMetal);
QE_METAL_CLASS(CommandList, CommandListMetal);
QE_METAL_CLASS(GraphicsCommandEncoder, GraphicsCommandEncoderMetal);
QE_METAL_CLASS(ComputeCommandEncoder, ComputeCommandEncoderMetal);
QE_METAL_CLASS(CopyCommandEncoder, CopyCommandEncoderMetal);
QE_METAL_CLASS(Buffer, BufferMetal);
QE_METAL_CLASS(Texture, TextureMetal);
QE_METAL_CLASS(Sampler, SamplerMetal);
QE_METAL_CLASS(Shader, ShaderMetal);
#undef QE_METAL_CLASS

template <class Base>
auto& DownCastMetal(const char* file, int line, const char* function, std::string_view expression, Base& object)
{
    // Passes the template itself, not one specialisation, so the shared helper can serve other
    // back ends' tables too.
    return DownCastChecked<MetalClass>(file, line, function, expression, object);
}

} // namespace qe::render

// A refusal names the argument as written here.
#define QE_DOWN_CAST_METAL(object) ::qe::render::DownCastMetal(QE_HERE, #object, object)
