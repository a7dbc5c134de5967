/*
 * Gives the plugin's version as separate numbers, as text and as the packed integer After Effects
 * uses. Both combined forms are built from the single getters, so they cannot disagree.
 */
#include "PluginBase/Version.h"

#include "ae/Effect.h"

#include <fmt/format.h>

// The numbers come from the build (the project's version), the one place they are written.
#if !defined(BRIMLOW_VERSION_MAJOR) || !defined(BRIMLOW_VERSION_MINOR) || !defined(BRIMLOW_VERSION_BUG) || \
    !defined(BRIMLOW_VERSION_BETA)
#error "the build defines the version"
#endif

namespace qe {

int32_t GetMajorVersion() { return BRIMLOW_VERSION_MAJOR; }
int32_t GetMinorVersion() { return BRIMLOW_VERSION_MINOR; }
int32_t GetBugVersion() { return BRIMLOW_VERSION_BUG; }
bool IsBetaVersion() { return BRIMLOW_VERSION_BETA != 0; }

std::string GetVersionString()
{
    // Version 1.2.3 gives "v1.2.3", or "v1.2.3beta" for a beta.
    return fmt::format("v{}.{}.{}{}", GetMajorVersion(), GetMinorVersion(), GetBugVersion(),
                       IsBetaVersion() ? "beta" : "");
}

uint32_t GetPackedVersion()
{
    // The build field is fixed at 0, so two betas with the same three numbers pack to the same
    // value.
    return PF_VERSION(GetMajorVersion(), GetMinorVersion(), GetBugVersion(),
                      IsBetaVersion() ? PF_Stage_BETA : PF_Stage_RELEASE, 0);
}

} // namespace qe
