/*
 * Wraps a layer handle, passed to the base as not owned, and reads or changes the layer through
 * several host suites. Plain values are returned as copies, while related objects such as the
 * source item, parent composition, streams and render options come back in wrappers that share
 * this object's suites. CameraLayer adds the camera query on the same handle. Host errors are
 * raised as exceptions, so a returned value comes from a call that succeeded.
 */
#include "PluginBase/AE/AEGP/Layer.h"

#include "PluginBase/AE/AEGP/Comp.h"
#include "PluginBase/AE/AEGP/Item.h"
#include "PluginBase/AE/AEGP/LayerRenderOptions.h"
#include "PluginBase/AE/AEGP/MemHandle.h"
#include "PluginBase/AE/AEGP/Stream.h"
#include "PluginBase/AE/CheckAE.h"

namespace qe::AEGP {

Layer::Layer(Suites& suites, AEGP_LayerH handle) : ObjectBase(suites, 0), mLayerHandle(handle)
{
}

AEGP_ObjectType Layer::GetLayerObjectType()
{
    AEGP_ObjectType objectType = AEGP_ObjectType_NONE;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerObjectType(mLayerHandle, &objectType));
    return objectType;
}

AEGP_LightType Layer::GetLightType()
{
    AEGP_LightType lightType = AEGP_LightType_NONE;
    QE_CHECK_AE(GetSuites().LightSuite2()->AEGP_GetLightType(mLayerHandle, &lightType));
    return lightType;
}

AEGP_LayerIDVal Layer::GetLayerID()
{
    AEGP_LayerIDVal layerId = 0;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerID(mLayerHandle, &layerId));
    return layerId;
}

std::string Layer::GetLayerName()
{
    AEGP_MemHandle handle = nullptr;
    // One host call serves both names: the first output slot is the layer's own name, the second
    // its source's. The slot that isn't wanted is null, so there is no second memory handle to
    // free.
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerName(
        GetPluginId(), mLayerHandle, &handle, nullptr));
    return TakeStringUTF8(GetSuitesObject(), handle);
}

std::string Layer::GetSourceName()
{
    AEGP_MemHandle handle = nullptr;
    // The slots are swapped compared with GetLayerName: only the source's name is requested.
    // MakeUniqueName compares these names.
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerName(
        GetPluginId(), mLayerHandle, nullptr, &handle));
    return TakeStringUTF8(GetSuitesObject(), handle);
}

Item Layer::GetLayerSourceItem(NotFoundAction notFound)
{
    AEGP_ItemH itemHandle = nullptr;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerSourceItem(mLayerHandle, &itemHandle));
    // A layer can lack a source item. Unless the caller asks for Throw, that case returns an Item
    // around a null handle rather than an error.
    if (itemHandle == nullptr && notFound == NotFoundAction::Throw)
        QE_THROW(kErrInternalStructDamaged, "Failed to get the layer source item.");
    return Item(GetSuitesObject(), itemHandle);
}

A_long Layer::GetLayerIndex()
{
    A_long layerIndex = 0;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerIndex(mLayerHandle, &layerIndex));
    return layerIndex;
}

void Layer::ReorderLayer(A_long layerIndex)
{
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_ReorderLayer(mLayerHandle, layerIndex));
}

AEGP_LayerFlags Layer::GetLayerFlags()
{
    AEGP_LayerFlags flags = AEGP_LayerFlag_NONE;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerFlags(mLayerHandle, &flags));
    return flags;
}

void Layer::SetLayerFlag(AEGP_LayerFlags singleFlag, bool val)
{
    // Changes the one flag given and takes the state as the host's TRUE or FALSE; pass a single
    // flag, not a combination.
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_SetLayerFlag(
        mLayerHandle, singleFlag, val ? TRUE : FALSE));
}

Comp Layer::GetLayerParentComp()
{
    AEGP_CompH compHandle = nullptr;
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerParentComp(mLayerHandle, &compHandle));
    return Comp(GetSuitesObject(), compHandle);
}

A_Time Layer::GetLayerDuration(AEGP_LTimeMode timeMode)
{
    // Zero over a scale of 1, a valid time even before the host writes to it.
    A_Time duration{0, 1};
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerDuration(
        mLayerHandle, timeMode, &duration));
    return duration;
}

A_Time Layer::GetLayerOffset()
{
    A_Time offset{0, 1};
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerOffset(mLayerHandle, &offset));
    return offset;
}

A_Time Layer::GetLayerInPoint(AEGP_LTimeMode timeMode)
{
    A_Time inPoint{0, 1};
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerInPoint(
        mLayerHandle, timeMode, &inPoint));
    return inPoint;
}

// Reads one value without creating a stream object. The time mode says whether timePT counts in
// layer time or composition time, so the two have to match; preExpression asks for the value
// before expressions are applied.
AEGP_StreamVal2 Layer::GetLayerStreamValue(AEGP_LayerStream whichStream, AEGP_LTimeMode timeMode,
                                           const A_Time& timePT, bool preExpression)
{
    const A_Boolean preExpressionB = preExpression ? TRUE : FALSE;
    AEGP_StreamVal2 streamVal{};
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_GetLayerStreamValue(mLayerHandle, whichStream, timeMode, &timePT, preExpressionB, &streamVal, nullptr));
    return streamVal;
}

Stream Layer::GetNewLayerStream(AEGP_LayerStream whichStream)
{
    AEGP_StreamRefH streamHandle = nullptr;
    // The host ties the new stream reference to this plug-in's ID; the Stream wrapper receives it.
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_GetNewLayerStream(
        GetPluginId(), mLayerHandle, whichStream, &streamHandle));
    return Stream(GetSuitesObject(), streamHandle);
}

LayerRenderOptions Layer::GetLayerRenderOptions()
{
    AEGP_LayerRenderOptionsH optionsHandle = nullptr;
    QE_CHECK_AE(GetSuites().LayerRenderOptionsSuite2()->AEGP_NewFromLayer(
        GetPluginId(), mLayerHandle, &optionsHandle));
    // These options are a new host object, unlike the layer itself, and the returned wrapper
    // disposes of them.
    return LayerRenderOptions(GetSuitesObject(), optionsHandle);
}

glm::mat4 Layer::GetLayerToWorldXform(const A_Time& compTtime)
{
    A_Matrix4 matrix{};
    QE_CHECK_AE(GetSuites().LayerSuite8()->AEGP_GetLayerToWorldXform(
        mLayerHandle, &compTtime, &matrix));
    // Element by element in memory order: the host's row r becomes column r.
    glm::mat4 result;
    // In glm the first index is the column, so this equals a transpose in mathematical terms. A
    // translation along x at mat[3][0] lands in result[3][0], which is column 3, row 0, where glm
    // expects it when a matrix multiplies a column vector. Swapping the indices would put it in
    // the bottom row.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[r][c] = static_cast<float>(matrix.mat[r][c]);
    return result;
}

// Uses the handle inherited from Layer. Effect::GetEffectCamera can return a CameraLayer with a
// null handle when told not to throw, so settle that case before asking for the type.
AEGP_CameraType CameraLayer::GetCameraType()
{
    AEGP_CameraType cameraType = AEGP_CameraType_NONE;
    QE_CHECK_AE(GetSuites().CameraSuite2()->AEGP_GetCameraType(mLayerHandle, &cameraType));
    return cameraType;
}

} // namespace qe::AEGP
