/*
 * Runs the export's GPU pass: it takes the cached splat renderer for one of the render object's
 * devices and returns the records which that renderer's ExportData produces.
 */
#include "SceneExport.h"

#include "Brimlow/GaussianSplatRenderer.h"
#include "Render.h"

#include "PluginBase/Render/Render.h"

std::vector<ExportSplatData> ReadBackExportRecords(qe::render::Render& render, const qe::PackedParameters& packed,
                                             std::span<const qe::LightInfo> lights,
                                             const std::vector<ModelInfo>& models)
{
    GaussianSplatRenderer& renderer = GetCachedGaussianSplatRenderer(render.GetAnyDevice());
    return renderer.ExportData(packed, lights, models);
}
