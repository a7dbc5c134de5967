#pragma once

#include "BrimlowHost/render/EffectRunner.h"

#include "ae/EffectExtras.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace brimlow::host {

class WorldStore;

// One frame the host asks of an effect instance, as a compositing host asks it.
struct FrameRequest {
    double seconds = 0.0; // the time of the frame in the layer
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    PF_PixelFormat format = PF_PixelFormat_ARGB32; // argb, ae16 or ae32
    // The rectangle asked for, in downsampled layer pixels; none: the whole downsampled layer.
    std::optional<PF_LRect> rect;
    // Bytes added to every row of the output world beyond the host's own alignment.
    A_long extraRowBytes = 0;
};

// Frees a world of the host's store when the frame is dropped.
struct WorldDisposer {
    WorldStore* store = nullptr;
    void operator()(PF_EffectWorld* world) const;
};
using WorldPtr = std::unique_ptr<PF_EffectWorld, WorldDisposer>;

// A layer the effect checked out during pre-render: its checkout id and its parameter (0 is the
// effect's own input).
struct LayerCheckout {
    A_long id = 0;
    PF_ParamIndex index = 0;
    bool operator==(const LayerCheckout&) const = default;
};

// What came of one frame: both calls, the rectangles the effect reported and its output world
// (none when the result rectangle was empty or pre-render failed). At a time outside the layer's
// in and out points the effect is not called: the world is transparent, of the rectangle asked for.
struct RenderedFrame {
    CallResult preRender;
    CallResult render;
    std::vector<LayerCheckout> layerCheckouts; // those of pre-render, in order
    PF_LRect resultRect{};
    PF_LRect maxResultRect{};
    PF_PixelFormat format = PF_PixelFormat_ARGB32;
    WorldPtr world;
    bool layerActive = true;

    bool Succeeded() const { return preRender.error == PF_Err_NONE && render.error == PF_Err_NONE; }
    // The first failing call's result.
    const CallResult& Failure() const { return preRender.error != PF_Err_NONE ? preRender : render; }
};

// Smart pre-render, then smart render into a new output world of the result rectangle (its origin
// the rectangle's top-left corner, its rows aligned to 16 bytes plus extraRowBytes). Several
// threads may render frames of one runner at once. Throws Error when the time is not one the
// host's time holds (CallTime).
RenderedFrame RenderFrame(EffectRunner& runner, EffectInstance& instance, const FrameRequest& request);

// The host's one rule for the edge of a downsampled layer: the edge times the downsample factor,
// truncated to whole pixels, as the effect computes its rectangle (960x540 at 1/8 gives 120x67).
// Every frame of a layer at one downsample has this size, drawn by the effect or, outside the
// layer's in and out points, left transparent by the host.
A_long GetDownsampledSize(A_long size, const PF_RationalScale& scale);

// The bytes of the output world RenderFrame makes for the request on a layer of the size when the
// effect renders all that is asked (the whole downsampled layer, or the request's rectangle): rows
// aligned to 16 bytes plus the extra row bytes. Known before the effect is called.
int64_t GetOutputWorldBytes(A_long layerWidth, A_long layerHeight, const FrameRequest& request);

// A pixel of a host world as straight red, green, blue and alpha in 0 to 1 (16-bit channels run
// from 0 to 32768, floats are returned as they are).
std::array<float, 4> ReadPixelRGBA(const PF_EffectWorld& world, PF_PixelFormat format, A_long x, A_long y);

} // namespace brimlow::host
