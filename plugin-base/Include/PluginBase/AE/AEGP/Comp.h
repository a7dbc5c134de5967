#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

namespace qe::AEGP {

class Item;
class Layer;

// A composition (borrowed).
class Comp : public ObjectBase {
public:
    Comp(Suites& suites, AEGP_CompH handle);

    A_long GetCompNumLayers();
    // Index 0 is the top layer.
    Layer GetCompLayerByIndex(A_long layerIndex);
    bool IsAddLayerValid(const Item& itemToAdd);
    Layer AddLayer(const Item& itemToAdd);
    Layer GetLayerFromLayerID(AEGP_LayerIDVal layerId);
    Item GetItemFromComp();
    // A new null layer; a null duration gives the host's default.
    Layer CreateNullInComp(const std::string& name, const A_Time* duration);

    AEGP_CompH GetHandle() const { return mCompHandle; }

private:
    AEGP_CompH mCompHandle;
};

// A layer name not yet used as a source name in the composition: the base, or the base, a blank
// and the first free number from 1 to 999; "" when all are taken.
std::string MakeUniqueName(Comp& comp, const std::string& base);

} // namespace qe::AEGP
