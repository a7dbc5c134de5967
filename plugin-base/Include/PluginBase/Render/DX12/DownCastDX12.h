#pragma once

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/DownCast.h"
#include "PluginBase/Render/Resources.h"

#include <string_view>

namespace qe::render {

class BufferDX12;
class CommandListDX12;
class ComputePipelineStateDX12;
class DescriptorHeapDX12;
class DescriptorRangeDX12;
class DeviceDX12;
class GraphicsPipelineStateDX12;
class RootSignatureDX12;
class ShaderDX12;
class TextureDX12;

// The Direct3D 12 family's table of framework class to Direct3D 12 class. Samplers are the
// framework's own. A conversion needs the Direct3D 12 class's header where it is made.
template <class Base>
struct DX12Class;

#define QE_DX12_CLASS(Base, DX12)                                                    \
    template <>                                                                      \
    struct DX12Class<Base> {                                                         \
        using Type = DX12;                                                           \
        static constexpr std::string_view kNames[2] = {#Base, #DX12};                \
    }
QE_DX12_CLASS(Buffer, BufferDX12);
QE_DX12_CLASS(CommandList, CommandListDX12);
QE_DX12_CLASS(ComputePipelineState, ComputePipelineStateDX12);
QE_DX12_CLASS(DescriptorHeap, DescriptorHeapDX12);
QE_DX12_CLASS(DescriptorRange, DescriptorRangeDX12);
QE_DX12_CLASS(Device, DeviceDX12);
QE_DX12_CLASS(GraphicsPipelineState, GraphicsPipelineStateDX12);
QE_DX12_CLASS(RootSignature, RootSignatureDX12);
QE_DX12_CLASS(Shader, ShaderDX12);
QE_DX12_CLASS(Texture, TextureDX12);
#undef QE_DX12_CLASS

template <class Base>
auto& DownCastDX12(const char* file, int line, const char* function, std::string_view expression, Base& object)
{
    return DownCastChecked<DX12Class>(file, line, function, expression, object);
}

} // namespace qe::render

// A refusal names the argument as written here.
#define QE_DOWN_CAST_DX12(object) ::qe::render::DownCastDX12(QE_HERE, #object, object)
