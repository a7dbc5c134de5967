#pragma once

#include "PluginBase/AE/Exception.h"

#include <Foundation/Foundation.hpp>

#include <string>

namespace qe::render {

// "Failed to create Metal object \"{name}\" with code \"{code}\" with error: {description}"; the
// description is empty when there is no error.
std::string ErrorStringMeral(const NS::Error* error, const char* name, const char* code);

// Throws qe::Exception 512 with that text from the caller's place.
[[noreturn]] void ThrowFailedCreationMetal(const char* file, int line, const char* function, const NS::Error* error,
                                           const char* name, const char* code);

} // namespace qe::render

// Checks a Metal creation call: a null result throws with the object's name, the call as written
// and the error's description. `error` is the NS::Error* the call filled, or nullptr.
#define QE_CHECK_METAL_CREATED(object, call, error)                                                 \
    do {                                                                                            \
        if (!(object)) [[unlikely]]                                                                 \
            ::qe::render::ThrowFailedCreationMetal(QE_HERE, (error), #object, call);                \
    } while (false)
