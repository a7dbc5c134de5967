#pragma once

#include "PluginBase/MakeUnique.h"

#include <string_view>

namespace qe {

struct DrawInfo;

namespace render {
class CommandList;
class Device;
class Texture;
} // namespace render

// A command list, not yet executed, that writes `text` over `target` (left in the render-target
// state) in light red with the thread's "Courier" font at 36 pixels, from (20, 40) and wrapped at
// the draw's output width minus 40: how a frame shows a shader that failed to compile. The font
// and the target's view are kept in the thread's framework cache of the device.
UniquePtr<render::CommandList> DrawShaderCompilationError(render::Device& device, const DrawInfo& drawInfo,
                                                          render::Texture& target, std::string_view text);

} // namespace qe
