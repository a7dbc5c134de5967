// The scene export: every shown splat, placed by its model's transforms, written into a PLY file
// chosen in the save dialog.
#include "SceneExport.h"

#include "ExportCovariance.h"

#include "Parameters.h"
#include "Plugin.h"
#include "SplatPlyWriter.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/FileFilters.h"
#include "PluginBase/Misc/SaveFileDialog.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/PluginState.h"
#include "PluginBase/StringUtils.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// The export reads the models' finest form (full floats), so that a scene whose models are not
// moved writes back the values of its files.
constexpr int32_t kExportQuality = 0;
static_assert(sizeof(ExportSplatData) == kExportRecordSize);

int32_t LargestDegree(const std::vector<ModelInfo>& models)
{
    int32_t degree = 0;
    for (const ModelInfo& model : models)
        degree = std::max(degree, model.mAsset->mSHDegree);
    return degree;
}

// Records of a model whose degree is below the file's carry no meaningful higher bands.
void ClearBandsAboveEachModel(std::span<std::byte> records, const std::vector<ModelInfo>& models)
{
    size_t offset = 0;
    for (const ModelInfo& model : models) {
        const size_t bytes = model.mInstances.size() * model.mAsset->mCount * kExportRecordSize;
        if (offset + bytes > records.size())
            QE_THROW(qe::kErrInternalStructDamaged, "The export read back {} bytes; the models need more",
                     records.size());
        ClearRestAboveDegree(records.subspan(offset, bytes), model.mAsset->mSHDegree);
        offset += bytes;
    }
}

// The export's outcome, followed by the models it left out because they failed to load.
std::string ExportText(std::string_view outcome, const std::vector<std::filesystem::path>& failedPaths)
{
    std::string text(outcome);
    if (failedPaths.empty())
        return text;
    text += " Models that failed to load were left out:";
    for (size_t i = 0; i < failedPaths.size(); ++i)
        text += fmt::format("{} \"{}\"", i == 0 ? "" : ",", qe::PathToUTF8(failedPaths[i]));
    return text + ".";
}

} // namespace

void Plugin::Export()
{
    const std::filesystem::path path = qe::SaveFileDialog("Export Scene", {qe::FileFilters{"Brimlow Model", {"ply"}}});
    if (path.empty()) {
        ShowMessage("Exporting was cancelled.", MessageType::Info);
        return;
    }

    const qe::UniquePtr<qe::ParameterCurrentValueGetter> current = MakeParameterCurrentValueGetter();
    const qe::UniquePtr<qe::ParameterTemporalValueGetter> temporal = MakeParameterTemporalValueGetter();
    using Part = qe::PluginStatePart::Type;
    const qe::PluginState state = MakeState(*current, *temporal, {Part::Lights, Part::PackedParameters, Part::Draw});
    const qe::PluginStateUnpacker unpacker(state.GetPtr(), state.GetSize());
    const boundedjson::Document draw = unpacker.GetDrawJson();
    const nlohmann::json& drawJson = draw.Root();
    const qe::PackedParameters packed(unpacker.MakePart(Part::PackedParameters));

    const GaussianSplatAssetCreator::Settings settings =
        MakeCreatorSettings(kExportQuality, current->GetInt(ParameterIndex::RenderSettings_maxSphericalHarmonics));
    const ModelsAndAssets models = MakeModelsAndAssets(drawJson, packed, settings, false, true);
    if (models.mModels.empty()) {
        ShowMessage(ExportText("No splats to export.", models.mFailedPaths), MessageType::Info);
        return;
    }

    std::vector<ExportSplatData> read = ReadBackExportRecords(*GetRender(), packed, unpacker.GetLights(), models.mModels);
    const std::span<std::byte> records = std::as_writable_bytes(std::span(read));
    if (CountExportedSplats(records) == 0) {
        ShowMessage(ExportText("No splats to export.", models.mFailedPaths), MessageType::Info);
        return;
    }
    ClearBandsAboveEachModel(records, models.mModels);
    ApplyInstanceCovariances(records, models.mModels);
    WriteSplatPly(path, records, LargestDegree(models.mModels));
    ShowMessage(ExportText("The scene has been successfully exported.", models.mFailedPaths), MessageType::Info);
}
