#pragma once

#include "Brimlow/SplatPasses.h"

// Draws a source texture over the whole of a target: the depth output's intermediate target
// into the output, with the far value behind the splats.
class FillBackgroundPass {
public:
    explicit FillBackgroundPass(qe::render::Device& device);
    void Render(qe::render::CommandList& list, qe::render::Texture& source, qe::render::DescriptorRange& samplerRange,
                qe::render::Texture& target);

private:
    qe::render::Device& mDevice;
    RenderObjects mObjects;
    qe::UniquePtr<qe::render::DescriptorRange> mRenderTargets;
    qe::UniquePtr<qe::render::DescriptorRange> mTextures;
};
