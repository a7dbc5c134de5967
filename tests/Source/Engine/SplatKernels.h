#pragma once

// The engine's per-splat kernels dispatched by a test itself, bound register by register as the
// renderer binds them, over inputs the test makes: for what the renderer never asks of them (a
// grid of rows for a count the renderer keeps small) and for builds of a kernel with notes.

#include "Brimlow/GaussianSplatAsset.h"
#include "RenderHelper/ComputeProgram.h"

#include "PluginBase/Render/Render.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace brimlow::test {

// The splat streams of one model (registers 1 to 6), each bound at its first byte.
struct SplatStreams {
    qe::UniquePtr<qe::render::Buffer> mChunks, mPositions, mOther, mSH;
    qe::UniquePtr<qe::render::Texture> mColor; // blank: what its texels hold does not matter here
    qe::UniquePtr<qe::render::DescriptorRange> mColorTable;
    uint32_t mFormat = 0; // GaussianSplatAsset::GetFormatWord
};

// The streams of an asset, as the renderer uploads them for a model of its own.
SplatStreams MakeAssetStreams(qe::render::Device& device, const GaussianSplatAsset::Asset& asset);

// `count` compressed splats, every one at `position` with log scales 0: each chunk row's ranges
// hold that point alone and every vertex word is 0.
SplatStreams MakeCompressedSplatsAt(qe::render::Device& device, int64_t count, glm::vec3 position);

// The constants of one instance at rest (nothing moved, turned or scaled; an identity camera) of
// `count` splats, in a buffer: for the view-data kernel (register 7) and, with the model's SH
// degree, for the export kernel (register 20).
qe::UniquePtr<qe::render::Buffer> MakeViewDataConstants(qe::render::Device& device, int32_t count);
qe::UniquePtr<qe::render::Buffer> MakeExportConstants(qe::render::Device& device, int32_t count, int32_t degree);

// What the per-splat kernels read besides the streams and their own constants, at rest: noise
// and model constants all zero (no effect, the model hidden), ramps and gradients with their
// sampler, no lights.
class SplatKernelInputs {
public:
    explicit SplatKernelInputs(qe::render::Device& device);

    // The heaps the ramp and sampler tables live in, to set on a command list before recording.
    qe::render::DescriptorHeap& GetResourceHeap() const { return *mContext.mResourceHeap; }
    qe::render::DescriptorHeap* GetSamplerHeap() const { return mContext.mSamplerHeap.get(); }

    // Binds the streams and the inputs of the view-data and export kernels: registers 1 to 6, 11,
    // 12, 14, 15 and 18.
    void Bind(qe::render::ComputeCommandEncoder& encoder, const ComputeProgram& program,
              const SplatStreams& streams) const;
    // The noise constants, ramps and gradients and their sampler alone (registers 11, 12, 14).
    void BindNoiseAndRamps(qe::render::ComputeCommandEncoder& encoder, const ComputeProgram& program) const;

private:
    qe::render::Device::Context& mContext;
    qe::UniquePtr<qe::render::Buffer> mZeros; // noise and model constants, and the lights
    qe::UniquePtr<qe::render::Texture> mRamps, mGradients;
    qe::UniquePtr<qe::render::Sampler> mSampler;
    qe::UniquePtr<qe::render::DescriptorRange> mTextures, mSamplers;
};

} // namespace brimlow::test
