// PF World Suite.

#include "Guarded.h"
#include "SuiteEntry.h"

#include "ae/EffectSuites.h"

namespace brimlow::host {

namespace {

// The arguments go on unchecked to the host's worlds, whose error code becomes the answer.
PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format)
{
    BRIMLOW_SUITE_ENTRY("PF_GetPixelFormat");
    return host.GetWorlds().GetPixelFormat(world, format);
}

// Lives at namespace scope because the registry keeps its address, not a copy.
const PF_WorldSuite2 kWorldSuite = GuardedSuite<PF_WorldSuite2, &GetPixelFormat>();

} // namespace

void RegisterWorldSuite(SuiteRegistry& registry)
{
    registry.Add(kPFWorldSuite, kPFWorldSuiteVersion2, &kWorldSuite);
}

} // namespace brimlow::host
