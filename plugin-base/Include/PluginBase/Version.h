#pragma once

#include <cstdint>
#include <string>

namespace qe {

// The plug-in's version, fixed by the build (one constant: the project version).
int32_t GetMajorVersion();
int32_t GetMinorVersion();
int32_t GetBugVersion();
bool IsBetaVersion();

// "v1.3.5", or "v1.3.5beta" for a beta build.
std::string GetVersionString();

// The version in the host's packed layout (build 0; stage beta or release).
uint32_t GetPackedVersion();

} // namespace qe
