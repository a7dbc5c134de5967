/*
 * Builds the text for a Metal object that could not be created and throws it in an Exception
 * carrying the caller's file, line and function; a null error leaves the description empty.
 */
#include "PluginBase/Render/Metal/ErrorMetal.h"

namespace qe::render {

std::string ErrorStringMeral(const NS::Error* error, const char* name, const char* code)
{
    const char* description = error ? error->localizedDescription()->utf8String() : "";
    return fmt::format("Failed to create Metal object \"{}\" with code \"{}\" with error: {}", name, code, description);
}

void ThrowFailedCreationMetal(const char* file, int line, const char* function, const NS::Error* error,
                              const char* name, const char* code)
{
    throw Exception(file, line, function, kErrInternalStructDamaged, ErrorStringMeral(error, name, code));
}

} // namespace qe::render
