#include "PluginBase/Parameters/AE/FilePathParameterAE.h"

#include "PluginBase/AE/Exception.h"

namespace qe {

// Resolving a layer choice to its footage file needs the host's project model; until that is
// built, file-path parameters report that they cannot be reached.
std::filesystem::path GetParameterFilePath(int32_t parameterIndex)
{
    QE_THROW(kErrInternalStructDamaged, "File-path parameter {} cannot be read: file-path parameters are not available",
             parameterIndex);
}

void SetParameterFilePath(int32_t parameterIndex, const std::filesystem::path&)
{
    QE_THROW(kErrInternalStructDamaged,
             "File-path parameter {} cannot be written: file-path parameters are not available", parameterIndex);
}

} // namespace qe
