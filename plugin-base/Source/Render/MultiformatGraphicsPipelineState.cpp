/*
 * Keeps one graphics pipeline per render target format, built on first request from a shared
 * description and reused afterwards.
 */
#include "PluginBase/Render/MultiformatGraphicsPipelineState.h"

#include <fmt/format.h>

namespace qe::render {

MultiformatGraphicsPipelineState::MultiformatGraphicsPipelineState(Device& device, std::string name,
                                                                   const GraphicsPipelineDescription& description)
    : mDevice(device), mName(std::move(name)), mDescription(description)
{
}

GraphicsPipelineState& MultiformatGraphicsPipelineState::CrateIfRequired(Format format)
{
    if (const auto it = mPipelines.find(format); it != mPipelines.end())
        return *it->second;
    // Works on a copy so the stored description stays unchanged; just color target 0 gets the new
    // format.
    GraphicsPipelineDescription description = mDescription;
    description.mRenderTargets.mColorTargets[0].mFormat = format;
    // The format's number is appended to the name, so "Fill" with format value 10 becomes
    // "Fill_10". If creation throws, nothing is cached.
    UniquePtr<GraphicsPipelineState> pipeline =
        mDevice.CreateGraphicsPipelineState(fmt::format("{}_{}", mName, static_cast<int32_t>(format)), description);
    return *mPipelines.emplace(format, std::move(pipeline)).first->second;
}

} // namespace qe::render
