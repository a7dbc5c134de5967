#include "PluginBase/Render/Render.h"

namespace qe::render {

namespace {

// The render of the Windows build until its Direct3D 12 back end exists: the registry and the
// heap sizes as everywhere, and no device, so asking for one fails with the layer's own error.
class RenderDX12 final : public Render {
public:
    std::string GetDescription() const override { return "No suitable render device was found."; }
};

} // namespace

UniquePtr<Render> CreatePlatformRender()
{
    return MakeUnique<RenderDX12>();
}

} // namespace qe::render
