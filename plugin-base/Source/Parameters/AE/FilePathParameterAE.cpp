/*
 * Presents a layer parameter as a file path: the path is that of the footage behind the chosen
 * layer. Reading goes from the parameter's stream to the layer, its source item and the item's
 * file. Writing tries the cheapest match first, namely the current choice, then a layer of the
 * composition, then footage in the project, and imports the file only when all of these fail. Each
 * operation builds its own ParameterLayerChoice, which holds the host objects for the length of
 * the call.
 */
#include "PluginBase/Parameters/AE/FilePathParameterAE.h"

#include "PluginBase/AE/AEGP/Comp.h"
#include "PluginBase/AE/AEGP/Effect.h"
#include "PluginBase/AE/AEGP/Footage.h"
#include "PluginBase/AE/AEGP/Item.h"
#include "PluginBase/AE/AEGP/Layer.h"
#include "PluginBase/AE/AEGP/Project.h"
#include "PluginBase/AE/AEGP/Stream.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/StringUtils.h"

#include <optional>

namespace qe {
namespace {

// The scale is 1 because it is the divisor of the time value.
constexpr A_Time kTimeZero{0, 1};

// The file of an item's main footage; empty for an empty item or one that is not footage.
std::filesystem::path GetItemPathNoThrow(AEGP::Item& item)
{
    // The empty test comes first so that the type is not asked of an item that does not exist.
    if (item.IsEmpty() || item.GetItemType() != AEGP_ItemType_FOOTAGE)
        return {};
    return UTF8ToPath(item.GetMainFootageFromItem().GetFootagePath(0, 0));
}

// The objects one parameter operation works on.
struct ParameterLayerChoice {
    explicit ParameterLayerChoice(int32_t parameterIndex)
        : mEffect(mSuites.GetEffect())
        , mStream(mEffect.GetNewEffectStreamByIndex(parameterIndex))
    {
    }

    // The layer the user chose, before expressions: an expression that picks another layer must
    // neither change what a path reads as nor make a pasted path re-point or re-import.
    AEGP_LayerIDVal GetLayerId()
    {
        return mStream.GetNewStreamValue(AEGP_LTimeMode_LayerTime, kTimeZero, true).GetValue().val.layer_id;
    }

    // Layer id 0 stands for no layer. The host takes a whole stream value, so one is fetched, its
    // id replaced and the value written back.
    void Choose(AEGP_LayerIDVal layerId)
    {
        AEGP::StreamValue value = mStream.GetNewStreamValue(AEGP_LTimeMode_LayerTime, kTimeZero, false);
        value.GetValue().val.layer_id = layerId;
        mStream.SetStreamValue(value);
    }

    // Declaration order matters: the effect is obtained from the suites and the stream from the
    // effect, and destruction runs in reverse.
    AEGP::Suites mSuites;
    AEGP::Effect mEffect;
    AEGP::Stream mStream;
};

// Returns the first match in project order. The path must not be empty, since folders and other
// items without a file read as empty and would match; SetParameterFilePath has dealt with that
// case before calling.
std::optional<AEGP::Item> FindProjectItem(AEGP::Project& project, const std::filesystem::path& path)
{
    for (AEGP::Item item = project.GetFirstProjItem(); !item.IsEmpty(); item = project.GetNextProjItem(item))
        if (GetItemPathNoThrow(item) == path)
            return item;
    return std::nullopt;
}

// The root-level item named folderName, or a new folder of that name in the root folder.
AEGP::Item FindOrCreateFolder(AEGP::Project& project, const std::string& folderName)
{
    AEGP::Item root = project.GetProjectRootFolder();
    // The walk covers the entire project, so the parent is compared with the root to pass over
    // items of the same name deeper down.
    for (AEGP::Item item = project.GetFirstProjItem(); !item.IsEmpty(); item = project.GetNextProjItem(item))
        if (item.GetItemParentFolder().GetHandle() == root.GetHandle() && item.GetItemName() == folderName)
            return item;
    return root.CreateNewFolder(folderName);
}

// Adds the item as a layer directly below the effect's layer, with its video off, and chooses it.
void AddAndChoose(ParameterLayerChoice& choice, AEGP::Comp& comp, AEGP::Layer& effectLayer, const AEGP::Item& item)
{
    // When the host refuses the item for this composition, the parameter is cleared instead of
    // keeping its former layer.
    if (!comp.IsAddLayerValid(item)) {
        choice.Choose(0);
        return;
    }
    AEGP::Layer layer = comp.AddLayer(item);
    // Both indices are read after the layer was added, since adding may have shifted the effect's
    // layer.
    const A_long effectIndex = effectLayer.GetLayerIndex();
    const A_long newIndex = layer.GetLayerIndex();
    // With the effect at 2 and the new layer at 5, the target is 3. With the effect at 3 and the
    // new layer at 1, the target is 3: taking the new layer out moves the effect up to 2, so 3 is
    // directly below it.
    const A_long target = effectIndex <= newIndex ? effectIndex + 1 : effectIndex;
    if (target != newIndex)
        layer.ReorderLayer(target);
    // The layer only carries the file for the parameter; with its video on it would also show in
    // the composition.
    layer.SetLayerFlag(AEGP_LayerFlag_VIDEO_ACTIVE, false);
    choice.Choose(layer.GetLayerID());
}

} // namespace

std::filesystem::path GetParameterFilePath(int32_t parameterIndex)
{
    ParameterLayerChoice choice(parameterIndex);
    const AEGP_LayerIDVal layerId = choice.GetLayerId();
    if (layerId == 0)
        return {};
    AEGP::Comp comp = choice.mEffect.GetEffectLayer().GetLayerParentComp();
    // ReturnEmpty lets layers without a source item reach the message below instead of raising an
    // error.
    AEGP::Item item = comp.GetLayerFromLayerID(layerId).GetLayerSourceItem(AEGP::NotFoundAction::ReturnEmpty);
    if (item.IsEmpty() || item.GetItemType() != AEGP_ItemType_FOOTAGE) {
        GetPluginBase().ShowMessage("Failed to get a path: the layer must be of type footage",
                                    PluginBaseCommon::MessageType::Info);
        return {};
    }
    std::filesystem::path path = UTF8ToPath(item.GetMainFootageFromItem().GetFootagePath(0, 0));
    if (path.empty())
        GetPluginBase().ShowMessage("Failed to get a path: the footage is not an imported file",
                                    PluginBaseCommon::MessageType::Info);
    return path;
}

// Points the parameter at the given file, adding a layer or importing footage if needed. An empty
// path clears the choice. The folder name matters only when the file has to be imported.
void SetParameterFilePath(int32_t parameterIndex, const std::filesystem::path& path, const std::string& folderName)
{
    ParameterLayerChoice choice(parameterIndex);
    AEGP::Layer effectLayer = choice.mEffect.GetEffectLayer();
    AEGP::Comp comp = effectLayer.GetLayerParentComp();
    if (const AEGP_LayerIDVal chosen = choice.GetLayerId(); chosen != 0) {
        AEGP::Item item = comp.GetLayerFromLayerID(chosen).GetLayerSourceItem(AEGP::NotFoundAction::ReturnEmpty);
        // The chosen layer already shows this file, so neither the choice nor the project is
        // touched.
        if (GetItemPathNoThrow(item) == path)
            return;
        if (path.empty()) {
            choice.Choose(0);
            return;
        }
    } else if (path.empty()) {
        return;
    }

    const A_long layerCount = comp.GetCompNumLayers();
    // Reuses a layer already in the composition, so setting the same path on several parameters
    // does not pile up layers.
    for (A_long index = 0; index < layerCount; ++index) {
        AEGP::Layer layer = comp.GetCompLayerByIndex(index);
        AEGP::Item source = layer.GetLayerSourceItem(AEGP::NotFoundAction::ReturnEmpty);
        if (GetItemPathNoThrow(source) == path) {
            choice.Choose(layer.GetLayerID());
            return;
        }
    }

    AEGP::Project project = choice.mSuites.GetProjectByIndex(0);
    // Footage already in the project gets a new layer but is not imported a second time.
    if (std::optional<AEGP::Item> item = FindProjectItem(project, path)) {
        AddAndChoose(choice, comp, effectLayer, *item);
        return;
    }

    // The chosen style keeps the host from opening an interpretation dialog during the import.
    AEGP::Footage footage = choice.mSuites.NewFootage(PathToUTF8(path), nullptr, nullptr,
                                                      AEGP_InterpretationStyle_NO_DIALOG_NO_GUESS);
    AEGP::Item folder = FindOrCreateFolder(project, folderName);
    const AEGP::Item item = folder.AddFootageToProject(footage);
    AddAndChoose(choice, comp, effectLayer, item);
}

void ResetParameterFilePath(int32_t parameterIndex)
{
    ParameterLayerChoice choice(parameterIndex);
    // Writes only if something is chosen, so a reset of an unset parameter leaves the project
    // unmodified.
    if (choice.GetLayerId() != 0)
        choice.Choose(0);
}

} // namespace qe
