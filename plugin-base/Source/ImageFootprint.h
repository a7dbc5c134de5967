#pragma once

// The staging layout of an output image: where the copy kernels place each tile and from where
// the read-back fills the host's pixels.
#include "PluginBase/DrawInfo.h"
#include "PluginBase/Render/Types.h"

#include <optional>

namespace qe {

// The image's own layout for four-channel images (RGBA, ARGB), so that the read-back is one copy
// into the host's memory; none for other layouts, which take the output target's footprint (no
// host gives them). Throws qe::Exception 512 when the image cannot hold the draw, its rows do not
// hold whole 32-bit words, or its bytes exceed what a GPU buffer addresses; "Unsupported output
// format" for a channel layout without a name.
std::optional<render::Footprint> GetImageFootprint(const ImageInfo& image, const OutputInfo& output);

} // namespace qe
