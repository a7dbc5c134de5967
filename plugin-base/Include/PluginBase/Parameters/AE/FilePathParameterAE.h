#pragma once

#include <cstdint>
#include <filesystem>

namespace qe {

// The file of a file-path parameter: the footage file of the layer chosen in the parameter at
// a host index (empty when none), and the choice of a layer showing a file (empty: no layer).
std::filesystem::path GetParameterFilePath(int32_t parameterIndex);
void SetParameterFilePath(int32_t parameterIndex, const std::filesystem::path& path);

} // namespace qe
