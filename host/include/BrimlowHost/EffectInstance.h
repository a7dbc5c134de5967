#pragma once

#include "BrimlowHost/Project.h"

#include "ae/Effect.h"

#include <memory>
#include <vector>

namespace brimlow::host {

class EffectRunner;

// One effect instance on a layer: its sequence data between calls and the streams of its
// parameters (by host index; index 0 is the effect's input layer).
struct EffectInstance {
    Layer* layer = nullptr;
    PF_Handle sequenceData = nullptr;
    std::vector<std::unique_ptr<Stream>> parameterStreams;
};

// What the host's effect reference (PF_ProgPtr) points at during a call.
struct EffectRefData {
    EffectRunner* runner = nullptr;
    EffectInstance* instance = nullptr;
};

inline EffectRefData* GetEffectRefData(PF_ProgPtr effectRef)
{
    return reinterpret_cast<EffectRefData*>(effectRef);
}

} // namespace brimlow::host
