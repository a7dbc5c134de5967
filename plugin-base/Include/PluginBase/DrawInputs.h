#pragma once

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Parameters/PackedParameters.h"

#include <BoundedJson/BoundedJson.h>

namespace qe {

// The inputs of one draw read back from a plug-in state, as a render and a replay read them:
// the camera when the state has one (else all zeros), the lights when it has them (else none),
// the packed parameters, the draw JSON and the draw-binary part. mDrawInfo points into this
// object and into the state, which must outlive it. The draw JSON, which a replayed dump gives, is
// taken apart without allocating (boundedjson::Document).
class DrawInputs {
public:
    DrawInputs(const PluginStateUnpacker& unpacker, const OutputInfo& output);

    DrawInputs(const DrawInputs&) = delete;
    DrawInputs& operator=(const DrawInputs&) = delete;

    DrawInfo mDrawInfo;

private:
    PackedParameters mPackedParameters;
    boundedjson::Document mDrawJson;
};

} // namespace qe
