#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

namespace qe::AEGP {

// Render options of a layer; owned, disposed when destroyed.
class LayerRenderOptions : public ObjectBase {
public:
    LayerRenderOptions(Suites& suites, AEGP_LayerRenderOptionsH handle);
    LayerRenderOptions(LayerRenderOptions&& other) noexcept;
    LayerRenderOptions& operator=(LayerRenderOptions&&) = delete;
    ~LayerRenderOptions();

    A_Time GetTimeStep();

private:
    AEGP_LayerRenderOptionsH mOptionsHandle;
};

} // namespace qe::AEGP
