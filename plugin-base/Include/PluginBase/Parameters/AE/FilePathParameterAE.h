#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qe {

// A file-path parameter is a layer parameter; its value is the file of the footage item behind
// the layer chosen in it.

// The file of the chosen layer; empty when none is chosen, or when the layer is not footage of a
// file (the user is told why).
std::filesystem::path GetParameterFilePath(int32_t parameterIndex);

// Points the parameter at a layer showing `path`: the chosen layer when it already does, else the
// first such layer of the composition, else a new layer (directly below the effect's, video off)
// of the file's footage item, found in the project or imported into the root-level folder
// `folderName`. An empty path clears the choice.
void SetParameterFilePath(int32_t parameterIndex, const std::filesystem::path& path, const std::string& folderName);

// Clears the parameter's layer choice, if any.
void ResetParameterFilePath(int32_t parameterIndex);

} // namespace qe
