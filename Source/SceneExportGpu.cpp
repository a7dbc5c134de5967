#include "SceneExport.h"

#include "PluginBase/AE/Exception.h"

std::vector<std::byte> ReadBackExportRecords(qe::render::Render&, const qe::PackedParameters&,
                                             std::span<const qe::LightInfo>, const std::vector<ModelInfo>&)
{
    QE_THROW(qe::kErrInternalStructDamaged, "Exporting needs the splat renderer, which this build does not have");
}
