#pragma once

#include "PluginBase/Render/Device.h"

#include <map>
#include <string>

namespace qe::render {

// One graphics pipeline description, built on first use for each format of the first colour
// target. Belongs to one thread's cache; takes no lock.
class MultiformatGraphicsPipelineState {
public:
    MultiformatGraphicsPipelineState(Device& device, std::string name, const GraphicsPipelineDescription& description);

    // The pipeline for targets of the format, made once ("{name}_{format number}"). A failure
    // stores nothing, so the next call tries again.
    GraphicsPipelineState& CrateIfRequired(Format format);

    const std::string& GetName() const { return mName; }

private:
    Device& mDevice;
    std::string mName;
    GraphicsPipelineDescription mDescription;
    std::map<Format, UniquePtr<GraphicsPipelineState>> mPipelines;
};

} // namespace qe::render
