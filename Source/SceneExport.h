#pragma once

#include "Brimlow/SplatRecords.h"
#include "ModelInfo.h"

#include "PluginBase/LightInfo.h"

#include <cstddef>
#include <span>
#include <vector>

namespace qe {
class PackedParameters;
namespace render {
class Render;
}
} // namespace qe

// The export records of every splat instance of the models, computed and read back on the GPU,
// in splat-instance order.
std::vector<ExportSplatData> ReadBackExportRecords(qe::render::Render& render, const qe::PackedParameters& packed,
                                             std::span<const qe::LightInfo> lights,
                                             const std::vector<ModelInfo>& models);
