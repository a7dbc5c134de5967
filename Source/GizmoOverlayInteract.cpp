/*
 * Strokes the model gizmos over the composition window. Draw packs the current parameter values
 * into a plug-in state, reads the model paths and packed parameters back out of it, gathers the
 * shapes of the slots in use and hands them to gizmo::DrawShapes with one view-projection matrix.
 * WindowOutput describes the picture that matrix is made for. The class keeps nothing between
 * calls, and its mouse handlers return default results without setting a parameter.
 */
#include "GizmoOverlayInteract.h"

#include "GizmoStrokes.h"
#include "ModelDrawState.h"
#include "ModelPacks.h"
#include "ModelsAndAssets.h"
#include "Plugin.h"
#include "Render.h"
#include "Shapes.h"

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"

#include <glm/matrix.hpp>
#include <nlohmann/json.hpp>

namespace {

constexpr int32_t kModelSlots = 10;

// The window's view of the scene as one draw of the whole picture at the window's scale.
qe::OutputInfo WindowOutput(std::pair<int32_t, int32_t> sceneSize, const qe::InteractBase::CommonInfo& info)
{
    // The pivot stays at 0 and the full size is the scene's, so only the scale separates this from
    // an unscaled draw. Output sizes are cut to whole pixels: 1920 at scale 0.333 gives 639.
    qe::OutputInfo output;
    output.mFullWidth = sceneSize.first;
    output.mFullHeight = sceneSize.second;
    output.mScaleX = info.mScale.x;
    output.mScaleY = info.mScale.y;
    output.mPivotX = 0;
    output.mPivotY = 0;
    output.mOutputWidth = static_cast<int32_t>(static_cast<float>(sceneSize.first) * info.mScale.x);
    output.mOutputHeight = static_cast<int32_t>(static_cast<float>(sceneSize.second) * info.mScale.y);
    output.mNativeOrigin = info.mNativeOrigin == 1 ? qe::NativeOrigin::TopLeft : qe::NativeOrigin::BottomLeft;
    return output;
}

} // namespace

bool GizmoOverlayInteract::Draw(const qe::ParameterCurrentValueGetter& getter, const CommonInfo& info,
                                const qe::ui::Graphics& graphics)
{
    // Any other context is left undrawn, before the cost of building a state.
    if (info.mContextType != ContextType::Window)
        return false;
    Plugin& plugin = dynamic_cast<Plugin&>(qe::GetPluginBase());
    const auto temporal = plugin.MakeParameterTemporalValueGetter();
    using Type = qe::PluginStatePart::Type;
    // Only two parts are asked for: Draw carries the model paths, PackedParameters the switches
    // and transforms read per slot below.
    const qe::PluginState state = plugin.MakeState(getter, *temporal, {Type::PackedParameters, Type::Draw});
    const qe::PluginStateUnpacker unpacker = state.MakeUnpacker();
    const qe::PackedParameters packed(unpacker.MakePart(Type::PackedParameters));
    const boundedjson::Document draw = unpacker.GetDrawJson();
    // A reference into draw, which must therefore live until the loop is done.
    const nlohmann::json& drawJson = draw.Root();

    const qe::CameraInfo camera = plugin.GetCameraInfo(getter, *temporal);
    const std::pair<int32_t, int32_t> sceneSize = plugin.GetSceneSize();
    const glm::mat4 projection = GetProjectionMatrix(WindowOutput(sceneSize, info), camera);
    const glm::mat4 viewProjection = projection * camera.mView;
    // Kept as fractions, unlike the whole output size in WindowOutput: 1920 at 0.333 stays 639.36,
    // so points are not shifted by rounding.
    const float width = static_cast<float>(sceneSize.first) * info.mScale.x;
    const float height = static_cast<float>(sceneSize.second) * info.mScale.y;

    const qe::ParameterPacker& packer = plugin.GetParametersManagerBase()->GetParameterPacker();
    Shapes shapes;
    // Slots count from 1, matching the keys "Model1" to "Model10". A slot without a file or not
    // shown is passed over before its transforms are worked out.
    for (int32_t n = 1; n <= kModelSlots; ++n) {
        if (ModelPathFromDrawJson(drawJson, n).empty() || !IsModelShown(packer, packed, n))
            continue;
        shapes.AddModelShapesByIndex(n, CalcModelTransforms(plugin, packed, n).mModel, packer, packed);
    }
    // The scale passed here sizes only the crosses. An arm starts as 50 window pixels, so at scale
    // 0.5 it becomes 25, which is 50 scene pixels again.
    gizmo::DrawShapes(graphics, shapes, width, height, info.mScale.x, viewProjection);
    return true;
}

qe::InteractBase::MouseResult GizmoOverlayInteract::MouseClick(const qe::ParameterCurrentValueGetter&,
                                                               const qe::ParameterValueSetter&, const InputInfo&,
                                                               int32_t)
{
    return {};
}

qe::InteractBase::MouseResult GizmoOverlayInteract::MouseMove(const qe::ParameterCurrentValueGetter&,
                                                              const qe::ParameterValueSetter&, const InputInfo&)
{
    return {};
}

qe::InteractBase::MouseResult GizmoOverlayInteract::MouseLeave(const qe::ParameterCurrentValueGetter&,
                                                               const qe::ParameterValueSetter&, const InputInfo&)
{
    return {};
}

qe::InteractBase::MouseResult GizmoOverlayInteract::MouseDrag(const qe::ParameterCurrentValueGetter&,
                                                              const qe::ParameterValueSetter&, const InputInfo&)
{
    return {};
}

std::vector<int32_t> GizmoOverlayInteract::GetMasterDescriptionIndexes() const
{
    return {};
}
