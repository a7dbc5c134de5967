/*
 * Throws the internal-error exception for a failed downcast, carrying the caller's source position
 * and naming the expression and both types.
 */
#include "PluginBase/Render/DownCast.h"

#include "PluginBase/AE/Exception.h"

namespace qe::render {

void ThrowFailedDownCast(const char* file, int line, const char* function, std::string_view expression,
                         std::string_view from, std::string_view to)
{
    throw Exception(file, line, function, kErrInternalStructDamaged,
                    fmt::format("Failed to convert \"{}\" of type \"{}\" to type \"{}\".", expression, from, to));
}

} // namespace qe::render
