#pragma once

// The native functions behind the script-visible types of qe::JSContext.
#include <duktape.h>

#include <cstdint>

namespace qe::script {

// Key of the owning qe::JSContext's address in the heap's global stash.
inline constexpr const char* kContextKey = "qeContext";

// Define the global "vec{count}" constructor with its prototype, "mat4x4" with its statics and
// prototype, and "ParameterCurrentValueGetter". Run inside a protected call.
void DefineVectorType(duk_context* context, int count);
void DefineMatrixType(duk_context* context);
void DefineGetterType(duk_context* context);

// Pushes a parameter-reader object bound to a render serial of its context.
void PushGetterObject(duk_context* context, uint64_t serial);

// The float buffer of `count` floats of the vector or matrix object at `index`; null when the
// value is not such an object.
float* GetFloatsAt(duk_context* context, duk_idx_t index, int count);

} // namespace qe::script
