#pragma once

#include "PluginBase/Render/Render.h"

namespace qe::render {

// The Windows build's render: one device, on the first hardware adapter in DXGI's
// high-performance order that makes a feature-level 11_0 device.
class RenderDX12 final : public Render {
public:
    // Throws qe::Exception 512 "Failed to get compatible DX12 hardware adapter." when no adapter
    // fits, and the checked-call message when DXGI or the device fails.
    RenderDX12();
    ~RenderDX12() override;

    // The base defines and "QE_GAPI_DX12".
    std::vector<std::string> GetCommonShaderDefines() const override;
    // The device names, one a line.
    std::string GetDescription() const override;

private:
    void Init();
};

} // namespace qe::render
