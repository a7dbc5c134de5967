/*
 * Reaches a layer's names, timing, flags, source and streams through a bare host handle; the
 * wrapper has no destructor of its own, so copies simply share the handle. A wrapper may hold a
 * null handle, so IsEmpty() comes before the other calls.
 */
#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

#include <glm/mat4x4.hpp>

namespace qe::AEGP {

// Only declared here: code that calls a method returning one of these by value must include its
// header too.
class Comp;
class Item;
class LayerRenderOptions;
class Stream;

// A layer (borrowed).
class Layer : public ObjectBase {
public:
    Layer(Suites& suites, AEGP_LayerH handle);

    bool IsEmpty() const { return mLayerHandle == nullptr; }
    AEGP_ObjectType GetLayerObjectType();
    AEGP_LightType GetLightType();
    AEGP_LayerIDVal GetLayerID();
    std::string GetLayerName();
    std::string GetSourceName();
    Item GetLayerSourceItem(NotFoundAction notFound);
    A_long GetLayerIndex();
    void ReorderLayer(A_long layerIndex);
    AEGP_LayerFlags GetLayerFlags();
    void SetLayerFlag(AEGP_LayerFlags singleFlag, bool val);
    Comp GetLayerParentComp();
    A_Time GetLayerDuration(AEGP_LTimeMode timeMode);
    A_Time GetLayerOffset();
    A_Time GetLayerInPoint(AEGP_LTimeMode timeMode);
    // Gives a bare value, with no StreamValue wrapper to own and dispose it as
    // Stream::GetNewStreamValue returns.
    AEGP_StreamVal2 GetLayerStreamValue(AEGP_LayerStream whichStream, AEGP_LTimeMode timeMode, const A_Time& timePT,
                                        bool preExpression);
    Stream GetNewLayerStream(AEGP_LayerStream whichStream);
    LayerRenderOptions GetLayerRenderOptions();
    // The host's rows become the columns of the column-major result.
    glm::mat4 GetLayerToWorldXform(const A_Time& compTime);

    AEGP_LayerH GetHandle() const { return mLayerHandle; }

protected:
    AEGP_LayerH mLayerHandle;
};

// A camera layer (borrowed); empty when the composition has no camera.
class CameraLayer : public Layer {
public:
    using Layer::Layer;

    AEGP_CameraType GetCameraType();
};

} // namespace qe::AEGP
