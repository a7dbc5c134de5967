#pragma once

#include "BrimlowHost/project/Project.h"

#include "ae/Effect.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brimlow::host {

class EffectRunner;
class ParameterCheckouts;

// One parameter as the effect defined it. The strings the definition points at are copied when it
// is added, so the definition stays valid after the call.
struct ParameterDefinition {
    PF_ParamDef def{};
    std::string names;        // popup choices or button text
    std::string checkboxText; // text beside a checkbox
};

// One effect instance on a layer: its sequence data between calls and its parameter values in the
// host's encoding, by host index (0 is the effect's input layer). Each parameter is also a stream
// (name, flags, expression, keyframes in the layer's time); a stream's static value is the
// parameter's value in `values`, its keyframes hold stream values (custom ones as handles the
// instance owns).
struct EffectInstance {
    Layer* layer = nullptr;
    PF_Handle sequenceData = nullptr;
    std::vector<PF_ParamDef> values;
    std::vector<AEGP_LayerIDVal> layerIds; // the layer chosen in each layer parameter (0: none)
    std::vector<std::unique_ptr<Stream>> parameterStreams;
};

// What the host's effect reference (PF_ProgPtr) points at during a call: the command, the call's
// parameter array and the parameters checked out during it.
struct EffectRefData {
    EffectRunner* runner = nullptr;
    EffectInstance* instance = nullptr;
    const PF_InData* inData = nullptr;
    PF_Cmd cmd = PF_Cmd_ABOUT;
    PF_ParamDef** params = nullptr;
    ParameterCheckouts* checkouts = nullptr;
};

inline EffectRefData* GetEffectRefData(PF_ProgPtr effectRef)
{
    return reinterpret_cast<EffectRefData*>(effectRef);
}

// The stream value of a parameter record (layer id, one, two or three numbers, colour) and back.
AEGP_StreamVal2 ParameterToStreamValue(const PF_ParamDef& value, AEGP_LayerIDVal layerId);
void StreamValueToParameter(const AEGP_StreamVal2& streamValue, PF_ParamDef& value, AEGP_LayerIDVal& layerId);
AEGP_StreamType StreamTypeOfParameter(PF_ParamType type);

// The values a parameter's stream may hold, in stream units: a slider's valid range, a popup's
// choices, a checkbox's 0 and 1; none for the other kinds.
std::optional<std::pair<double, double>> ValueRange(const PF_ParamDef& definition);
// A value the effect sets, as the host keeps it: a number outside the parameter's range moves to
// the nearest end of it. False, and the record as it was, when a number in it is not finite: the
// host keeps no such value.
bool KeepInRange(PF_ParamDef& value);

} // namespace brimlow::host
