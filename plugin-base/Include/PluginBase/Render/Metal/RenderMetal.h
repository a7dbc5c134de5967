#pragma once

#include "PluginBase/Render/Render.h"

namespace qe::render {

// The render of the macOS build: one DeviceMetal per Metal device of the machine, keyed by its
// registry id.
class RenderMetal final : public Render {
public:
    RenderMetal();
    ~RenderMetal() override;

    // "QE_API_AE", "QE_GAPI_METAL".
    std::vector<std::string> GetCommonShaderDefines() const override;
    // One line per device: its name and its highest common feature set;
    // "No suitable render device was found." without devices.
    std::string GetDescription() const override;
};

} // namespace qe::render
