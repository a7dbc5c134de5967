#pragma once

#include "ae/EffectSuites.h"

namespace qe::AEFX {

// The host's PF World Suite for one host call: acquired when made, released when destroyed.
// Made lazily by the thread context (qe::WorldSuite()).
class WorldSuiteAE {
public:
    // Throws qe::Exception with the host's code when the suite is not offered.
    WorldSuiteAE();
    ~WorldSuiteAE();

    WorldSuiteAE(const WorldSuiteAE&) = delete;
    WorldSuiteAE& operator=(const WorldSuiteAE&) = delete;

    PF_PixelFormat GetPixelFormat(const PF_EffectWorld* worldP) const;

private:
    PF_WorldSuite2* mWorldSuite = nullptr;
};

} // namespace qe::AEFX
