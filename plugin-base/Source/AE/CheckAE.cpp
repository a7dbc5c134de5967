/*
 * Turns a failed host call into an Exception carrying the call's text, its source position and the
 * host's result code.
 */
#include "PluginBase/AE/CheckAE.h"

namespace qe {

void ThrowFailedCallAE(const char* file, int line, const char* function, std::string_view call, int32_t result)
{
    throw Exception(file, line, function, result, fmt::format("Failed to call {}", call));
}

} // namespace qe
