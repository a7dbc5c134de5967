// AEGP Layer Suite, Light Suite, Camera Suite and Layer Render Options Suite.

#include "Guarded.h"
#include "SuiteEntry.h"

namespace brimlow::host {

namespace {

// Answers what plug-ins ask about the layers of a comp, and adds, reorders and flags them. A call
// turns its handle into a host object, refuses bad arguments and then reads the layer or lets the
// project make the change. Times are held in seconds of the comp, and this helper turns them into
// an A_Time, shifted to the layer's own clock when asked. Render options are separate objects that
// remember their layer and are released by their own dispose call.
A_Time LayerTime(double compSeconds, const Layer& layer, AEGP_LTimeMode mode)
{
    // Layer time starts at the layer's offset: with an offset of 2 s, second 5 of the comp is
    // second 3 of the layer. Any mode other than comp time is taken as layer time.
    const double seconds = mode == AEGP_LTimeMode_CompTime ? compSeconds : compSeconds - layer.GetOffset();
    // The comp's time scale is used in both modes, so the results share one scale.
    return FromSeconds(seconds, layer.GetComp().GetTimeScale());
}

A_Err GetCompNumLayers(AEGP_CompH compH, A_long* numLayersPL)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetCompNumLayers");
    BRIMLOW_FIND(Comp, comp, compH);
    BRIMLOW_REQUIRE(numLayersPL != nullptr);
    *numLayersPL = static_cast<A_long>(comp->GetLayers().size());
    return A_Err_NONE;
}

// Indices run from 0 to one less than GetCompNumLayers answers, so an empty comp refuses every
// index.
A_Err GetCompLayerByIndex(AEGP_CompH compH, A_long index, AEGP_LayerH* layerPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetCompLayerByIndex");
    BRIMLOW_FIND(Comp, comp, compH);
    BRIMLOW_REQUIRE(layerPH != nullptr && index >= 0 && index < static_cast<A_long>(comp->GetLayers().size()));
    *layerPH = reinterpret_cast<AEGP_LayerH>(comp->GetLayers()[static_cast<size_t>(index)]);
    return A_Err_NONE;
}

// The one rule behind both IsAddLayerValid and AddLayer, so the answer and the deed agree. A
// folder cannot be a layer, nor can a comp be placed in itself, and a host setting can refuse all
// new layers.
bool CanBeLayer(const Item& item, const Comp& comp)
{
    return item.GetType() != AEGP_ItemType_FOLDER && item.GetComp() != &comp &&
           !Host::Current().GetSettings().refuseNewLayers;
}

// An item that cannot become a layer is a successful call that answers FALSE; only bad handles or
// a null pointer fail.
A_Err IsAddLayerValid(AEGP_ItemH itemH, AEGP_CompH compH, A_Boolean* validPB)
{
    BRIMLOW_SUITE_ENTRY("AEGP_IsAddLayerValid");
    BRIMLOW_FIND(Item, item, itemH);
    BRIMLOW_FIND(Comp, comp, compH);
    BRIMLOW_REQUIRE(validPB != nullptr);
    *validPB = CanBeLayer(*item, *comp) ? TRUE : FALSE;
    return A_Err_NONE;
}

A_Err AddLayer(AEGP_ItemH itemH, AEGP_CompH compH, AEGP_LayerH* addedLayerPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_AddLayer");
    BRIMLOW_FIND(Item, item, itemH);
    BRIMLOW_FIND(Comp, comp, compH);
    // Checked again because a plug-in may add a layer without asking IsAddLayerValid first.
    BRIMLOW_REQUIRE(CanBeLayer(*item, *comp));
    Layer& layer = host.GetProject().AddLayer(*comp, *item);
    // The caller may pass null when it has no use for the new layer's handle.
    if (addedLayerPH != nullptr)
        *addedLayerPH = reinterpret_cast<AEGP_LayerH>(&layer);
    return A_Err_NONE;
}

// Looks the id up in the given comp only, so the id of a layer in another comp is not searched for
// there.
A_Err GetLayerFromLayerID(AEGP_CompH compH, AEGP_LayerIDVal id, AEGP_LayerH* layerPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerFromLayerID");
    BRIMLOW_FIND(Comp, comp, compH);
    BRIMLOW_REQUIRE(layerPH != nullptr);
    Layer* layer = comp->FindLayer(id);
    // An unknown id fails the call and leaves the caller's handle untouched.
    BRIMLOW_REQUIRE(layer != nullptr);
    *layerPH = reinterpret_cast<AEGP_LayerH>(layer);
    return A_Err_NONE;
}

A_Err GetLayerObjectType(AEGP_LayerH layerH, AEGP_ObjectType* objectType)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerObjectType");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(objectType != nullptr);
    *objectType = layer->GetObjectType();
    return A_Err_NONE;
}

A_Err GetLayerID(AEGP_LayerH layerH, AEGP_LayerIDVal* id)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerID");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(id != nullptr);
    *id = layer->GetId();
    return A_Err_NONE;
}

// Each name is optional and is made only when its pointer is given, so a call with two nulls
// succeeds and does nothing.
A_Err GetLayerName(AEGP_PluginID, AEGP_LayerH layerH, AEGP_MemHandle* layerNamePH, AEGP_MemHandle* sourceNamePH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerName");
    BRIMLOW_FIND(Layer, layer, layerH);
    if (layerNamePH != nullptr)
        *layerNamePH = host.NewUTF16Handle(layer->GetName());
    if (sourceNamePH != nullptr)
        *sourceNamePH = host.NewUTF16Handle(layer->GetSourceName());
    return A_Err_NONE;
}

A_Err GetLayerSourceItem(AEGP_LayerH layerH, AEGP_ItemH* sourceItemPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerSourceItem");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(sourceItemPH != nullptr);
    *sourceItemPH = reinterpret_cast<AEGP_ItemH>(layer->GetSource());
    return A_Err_NONE;
}

// The index is worked out from the layer's comp on each call, so a plug-in should ask again after
// ReorderLayer.
A_Err GetLayerIndex(AEGP_LayerH layerH, A_long* layerIndexPL)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerIndex");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(layerIndexPL != nullptr);
    *layerIndexPL = layer->GetComp().GetLayerIndex(*layer);
    return A_Err_NONE;
}

A_Err ReorderLayer(AEGP_LayerH layerH, A_long layerIndex)
{
    BRIMLOW_SUITE_ENTRY("AEGP_ReorderLayer");
    BRIMLOW_FIND(Layer, layer, layerH);
    // The target must be a position that exists now: in a comp of 3 layers, 0 to 2 are accepted
    // and 3 is refused.
    BRIMLOW_REQUIRE(layerIndex >= 0 && layerIndex < static_cast<A_long>(layer->GetComp().GetLayers().size()));
    // The move goes through the project, as adding a layer does, not through the comp directly.
    host.GetProject().ReorderLayer(*layer, layerIndex);
    return A_Err_NONE;
}

A_Err GetLayerFlags(AEGP_LayerH layerH, AEGP_LayerFlags* flags)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerFlags");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(flags != nullptr);
    *flags = layer->GetFlags();
    return A_Err_NONE;
}

// Sets or clears one flag per call, whereas GetLayerFlags answers them all together.
A_Err SetLayerFlag(AEGP_LayerH layerH, AEGP_LayerFlags singleFlag, A_Boolean value)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetLayerFlag");
    BRIMLOW_FIND(Layer, layer, layerH);
    // Subtracting 1 flips the lowest set bit and those below it: 4 & 3 is 0 and passes, while 6 &
    // 5 is 4 and is refused. Zero needs its own test because it would pass the second.
    BRIMLOW_REQUIRE(singleFlag != 0 && (singleFlag & (singleFlag - 1)) == 0); // exactly one flag
    // Any value other than FALSE counts as set.
    layer->SetFlag(singleFlag, value != FALSE);
    return A_Err_NONE;
}

A_Err GetLayerParentComp(AEGP_LayerH layerH, AEGP_CompH* compPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerParentComp");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(compPH != nullptr);
    *compPH = reinterpret_cast<AEGP_CompH>(&layer->GetComp());
    return A_Err_NONE;
}

// The time mode is ignored: a duration is a length, and subtracting the offset as for a point in
// time would falsify it. Passing comp time to LayerTime leaves the seconds as they are.
A_Err GetLayerDuration(AEGP_LayerH layerH, AEGP_LTimeMode, A_Time* durationPT)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerDuration");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(durationPT != nullptr);
    *durationPT = LayerTime(layer->GetDuration(), *layer, AEGP_LTimeMode_CompTime);
    return A_Err_NONE;
}

// Asks for comp time because in layer time the offset would be subtracted from itself and come out
// as 0.
A_Err GetLayerOffset(AEGP_LayerH layerH, A_Time* offsetPT)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerOffset");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(offsetPT != nullptr);
    *offsetPT = LayerTime(layer->GetOffset(), *layer, AEGP_LTimeMode_CompTime);
    return A_Err_NONE;
}

// A real point in time, so the caller's mode counts: an in point at 5 s with an offset of 2 s is 5
// in comp time and 3 in layer time.
A_Err GetLayerInPoint(AEGP_LayerH layerH, AEGP_LTimeMode timeMode, A_Time* inPointPT)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerInPoint");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(inPointPT != nullptr);
    *inPointPT = LayerTime(layer->GetInPoint(), *layer, timeMode);
    return A_Err_NONE;
}

// The time is on the comp's clock and reaches the layer as seconds, without the offset being taken
// off here.
A_Err GetLayerToWorldXform(AEGP_LayerH layerH, const A_Time* compTimeP, A_Matrix4* transform)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerToWorldXform");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(compTimeP != nullptr && transform != nullptr);
    *transform = layer->GetLayerToWorld(ToSeconds(*compTimeP));
    return A_Err_NONE;
}

// A layer that is not a light is refused, in contrast to GetCameraType.
A_Err GetLightType(AEGP_LayerH layerH, AEGP_LightType* lightType)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLightType");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(lightType != nullptr && layer->GetObjectType() == AEGP_ObjectType_LIGHT);
    *lightType = layer->GetLightType();
    return A_Err_NONE;
}

// A layer that is not a camera is a valid question here and is answered with AEGP_CameraType_NONE.
A_Err GetCameraType(AEGP_LayerH layerH, AEGP_CameraType* cameraType)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetCameraType");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(cameraType != nullptr);
    *cameraType = layer->GetObjectType() == AEGP_ObjectType_CAMERA ? layer->GetCameraType() : AEGP_CameraType_NONE;
    return A_Err_NONE;
}

// Makes options that refer to the layer. The plug-in hands them back through DisposeRenderOptions.
A_Err NewFromLayer(AEGP_PluginID, AEGP_LayerH layerH, AEGP_LayerRenderOptionsH* optionsPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_NewFromLayer");
    BRIMLOW_FIND(Layer, layer, layerH);
    BRIMLOW_REQUIRE(optionsPH != nullptr);
    *optionsPH = reinterpret_cast<AEGP_LayerRenderOptionsH>(host.GetRenderOptions().New(RenderOptionsRef{layer}));
    return A_Err_NONE;
}

A_Err GetTimeStep(AEGP_LayerRenderOptionsH optionsH, A_Time* timeStep)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetTimeStep");
    const RenderOptionsRef* options = host.GetRenderOptions().Find(optionsH);
    // The options must be tested before the next line follows them to the layer's comp.
    BRIMLOW_REQUIRE(options != nullptr && timeStep != nullptr);
    *timeStep = A_Time{kTimeUnitsPerFrame, options->layer->GetComp().GetTimeScale()}; // one frame
    return A_Err_NONE;
}

// Options that cannot be disposed of, because Dispose answers false, are reported as a bad
// parameter.
A_Err DisposeRenderOptions(AEGP_LayerRenderOptionsH optionsH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_Dispose");
    return host.GetRenderOptions().Dispose(optionsH) ? A_Err_NONE : A_Err_PARAMETER;
}

// The entries must keep the order of the suite's fields. Several share a signature, such as
// GetLayerDuration and GetLayerInPoint, so the compiler would not notice a swap.
const AEGP_LayerSuite8 kLayerSuite =
    GuardedSuite<AEGP_LayerSuite8, &GetCompNumLayers, &GetCompLayerByIndex, &IsAddLayerValid, &AddLayer,
                 &GetLayerFromLayerID, &GetLayerObjectType, &GetLayerID, &GetLayerName, &GetLayerSourceItem,
                 &GetLayerIndex, &ReorderLayer, &GetLayerFlags, &SetLayerFlag, &GetLayerParentComp, &GetLayerDuration,
                 &GetLayerOffset, &GetLayerInPoint, &GetLayerToWorldXform>();
const AEGP_LightSuite2 kLightSuite = GuardedSuite<AEGP_LightSuite2, &GetLightType>();
const AEGP_CameraSuite2 kCameraSuite = GuardedSuite<AEGP_CameraSuite2, &GetCameraType>();
const AEGP_LayerRenderOptionsSuite2 kRenderOptionsSuite =
    GuardedSuite<AEGP_LayerRenderOptionsSuite2, &NewFromLayer, &GetTimeStep, &DisposeRenderOptions>();

} // namespace

// Registers each suite under its name and version. The registry receives pointers to the constants
// above, which exist for the whole run.
void RegisterLayerSuites(SuiteRegistry& registry)
{
    registry.Add(kAEGPLayerSuite, kAEGPLayerSuiteVersion8, &kLayerSuite);
    registry.Add(kAEGPLightSuite, kAEGPLightSuiteVersion2, &kLightSuite);
    registry.Add(kAEGPCameraSuite, kAEGPCameraSuiteVersion2, &kCameraSuite);
    registry.Add(kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2, &kRenderOptionsSuite);
}

} // namespace brimlow::host
