/*
 * Wraps one Duktape heap: it sets up the script globals, compiles and runs scripts, and moves glm
 * values between C++ and the engine's value stack. Work that may raise a script error goes through
 * ProtectedRun or one of the engine's protected calls, and a failure comes out as a
 * ScriptException carrying the script's stack text. The heap's stash holds the address of its
 * JSContext, through which the native functions find the parameter getter that is active at the
 * moment. That getter is set only for the lifetime of a GetterScope, and a serial number tells
 * script objects of one scope from those of another.
 */
#include "PluginBase/Script/JSContext.h"

#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Misc/TextFileLoader.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/StringUtils.h"
#include "JSNatives.h"

#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qe {

namespace {

// The engine calls this only for an error outside every protected call, after which it cannot go
// on. The framework runs all script code in protected calls, so this means a fault of its own:
// say so before the process ends rather than vanish without a word.
[[noreturn]] void FatalHandler(void*, const char* message)
{
    std::fprintf(stderr, "Script engine fatal error: %s\n", message != nullptr ? message : "(no message)");
    // Flushed by hand because abort need not write out buffered streams.
    std::fflush(stderr);
    std::abort();
}

// Expects a copy of the error on top of the stack and answers its "stack" property, or the value
// itself when it is no object or has no stack, as after throw "text". It runs under duk_safe_call
// because reading a property can run a script getter that throws in turn.
duk_ret_t ReadErrorText(duk_context* context, void*)
{
    if (duk_is_object(context, -1)) {
        duk_get_prop_string(context, -1, "stack");
        if (!duk_is_undefined(context, -1))
            return 1;
        duk_pop(context);
    }
    duk_dup(context, -1);
    return 1;
}

// Carries the body into the engine's C callback and a caught C++ exception back out, since the
// callback takes only a plain pointer.
struct ProtectedRunData {
    const std::function<void()>* mBody;
    int mResults;
    std::exception_ptr mError;
};

duk_ret_t RunProtected(duk_context*, void* udata)
{
    auto& data = *static_cast<ProtectedRunData*>(udata);
    try {
        (*data.mBody)();
        return data.mResults;
    } catch (...) {
        // The exception is parked here and rethrown by ProtectedRun, so that it does not unwind
        // through the engine's frames. Answering 0 makes the engine fill the result slots with
        // undefined.
        data.mError = std::current_exception();
        return 0;
    }
}

} // namespace

// The base class is initialised first, so its message is formatted from errorStack before the move
// into mErrorStack empties it.
ScriptException::ScriptException(const char* file, int line, const char* function, int32_t code,
                                 std::string_view message, std::string errorStack)
    : Exception(file, line, function, code, fmt::format("{}: {}", message, errorStack))
    , mErrorStack(std::move(errorStack))
{
}

// Describes the error on top of the stack and leaves it there, so callers still have to pop it.
// All work is done on a copy; if reading the stack text fails, the new error is dropped and the
// original value is turned into a string instead.
std::string GetScriptErrorMessage(duk_context* context)
{
    duk_dup(context, -1);
    if (duk_safe_call(context, ReadErrorText, nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
        duk_pop(context);
        duk_dup(context, -1);
    }
    std::string text = duk_safe_to_string(context, -1);
    duk_pop(context);
    return text;
}

JSContext::JSContext(const TextFileLoader* loader)
    : mContext(duk_create_heap(nullptr, nullptr, nullptr, nullptr, &FatalHandler)), mLoader(loader)
{
    if (mContext == nullptr)
        QE_THROW(kErrOutOfMemory, "Failed to create a script heap");
    try {
        ProtectedRun(0, 0, "Failed to define the script globals", [this] { DefineGlobals(); });
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the heap has to
        // be freed here.
        duk_destroy_heap(mContext);
        throw;
    }
}

JSContext::~JSContext()
{
    duk_destroy_heap(mContext);
}

void JSContext::DefineGlobals() const
{
    // Natives receive only the engine's context and get back to this object through the stash. The
    // stored address is plain, so the JSContext must stay where it is while the heap lives.
    duk_push_global_stash(mContext);
    duk_push_pointer(mContext, const_cast<JSContext*>(this));
    duk_put_prop_string(mContext, -2, script::kContextKey);
    duk_pop(mContext);
    script::DefineVectorType(mContext, 2);
    script::DefineVectorType(mContext, 3);
    script::DefineVectorType(mContext, 4);
    script::DefineMatrixType(mContext);
    script::DefineGetterType(mContext);
}

// Leaves the compiled function on top of the stack without calling it. The loader given to the
// constructor takes precedence over the plugin-wide one.
void JSContext::PCompile(const std::filesystem::path& path, unsigned flags) const
{
    const TextFileLoader* loader = mLoader != nullptr ? mLoader : GetPluginBase().GetTextFileLoader();
    if (loader == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Failed to load script \"{}\": no text loader", PathToUTF8(path));
    const UniquePtr<TextFileInfo> file = loader->Load(path);
    const std::string_view code = file->GetText();
    const std::string fileName = PathToUTF8(path);
    duk_push_lstring(mContext, fileName.data(), fileName.size());
    if (duk_pcompile_lstring_filename(mContext, flags, code.data(), code.size()) != 0) {
        throw ScriptException(QE_HERE, kErrInternalStructDamaged,
                              "Failed to call duk_pcompile_lstring_filename(mContext, flags, code.data(), code.size())",
                              GetScriptErrorMessage(mContext));
    }
}

void JSContext::Run(std::string_view fileName, std::string_view code) const
{
    duk_push_lstring(mContext, fileName.data(), fileName.size());
    if (duk_pcompile_lstring_filename(mContext, 0, code.data(), code.size()) != 0) {
        std::string stack = GetScriptErrorMessage(mContext);
        duk_pop(mContext);
        throw ScriptException(QE_HERE, kErrInternalStructDamaged,
                              "Failed to call duk_pcompile_lstring_filename(mContext, flags, code.data(), code.size())",
                              std::move(stack));
    }
    const duk_int_t result = duk_pcall(mContext, 0);
    // The message is read before the pop because the error is still the top value. Success and
    // failure both leave exactly one value, so one pop balances either; the script's result is
    // dropped.
    std::string stack = result != DUK_EXEC_SUCCESS ? GetScriptErrorMessage(mContext) : std::string();
    duk_pop(mContext);
    if (result != DUK_EXEC_SUCCESS)
        throw ScriptException(QE_HERE, kErrInternalStructDamaged, "Failed to call duk_pcall(*context, 0)", std::move(stack));
}

// Runs body inside a protected call that consumes the given arguments. On success it leaves the
// requested results on the stack; on failure it leaves nothing and throws either the body's own
// C++ exception or a ScriptException that starts with message.
void JSContext::ProtectedRun(int arguments, int results, std::string_view message,
                             const std::function<void()>& body) const
{
    ProtectedRunData data{&body, results, nullptr};
    // One slot at least, so that an error has somewhere to go even when no result is wanted.
    const int slots = results > 0 ? results : 1;
    const duk_int_t result = duk_safe_call(mContext, RunProtected, &data, arguments, slots);
    if (data.mError) {
        duk_pop_n(mContext, slots);
        std::rethrow_exception(data.mError);
    }
    if (result != DUK_EXEC_SUCCESS) {
        // The engine puts the error in the lowest slot and undefined in the others. With 3 results
        // the error is at -3; the copy makes four values, and all four are popped.
        duk_dup(mContext, -slots);
        std::string stack = GetScriptErrorMessage(mContext);
        duk_pop_n(mContext, slots + 1);
        throw ScriptException(QE_HERE, kErrInternalStructDamaged, message, std::move(stack));
    }
    if (results == 0)
        duk_pop(mContext);
}

// The pointer leads into memory owned by the script object, so writes change that object and it
// must not be used once the object can be collected.
float* JSContext::GetFloats(int index, int count) const
{
    return script::GetFloatsAt(mContext, index, count);
}

namespace {

// Calls the script constructor of the same name and leaves the new object on top. A failed
// duk_pnew has replaced constructor and arguments by one error value, so a single pop restores the
// stack.
template <int N, class Vector>
void PushVector(const JSContext& context, const Vector& value)
{
    duk_context* ctx = context.Get();
    const std::string name = fmt::format("vec{}", N);
    duk_get_global_string(ctx, name.c_str());
    for (int i = 0; i < N; ++i)
        duk_push_number(ctx, static_cast<double>(value[i]));
    if (duk_pnew(ctx, N) != DUK_EXEC_SUCCESS) {
        std::string stack = GetScriptErrorMessage(ctx);
        duk_pop(ctx);
        throw ScriptException(QE_HERE, kErrInternalStructDamaged, fmt::format("Failed to make a {}", name), std::move(stack));
    }
}

float* RequireFloats(const JSContext& context, int index, int count, const char* kind)
{
    float* floats = context.GetFloats(index, count);
    if (floats == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Script value at stack index {} is not a {}", index, kind);
    return floats;
}

} // namespace

void JSContext::PushVec2(const glm::vec2& value) const
{
    PushVector<2>(*this, value);
}

void JSContext::PushVec3(const glm::vec3& value) const
{
    PushVector<3>(*this, value);
}

void JSContext::PushVec4(const glm::vec4& value) const
{
    PushVector<4>(*this, value);
}

void JSContext::PushMat4x4(const glm::mat4& value) const
{
    duk_get_global_string(mContext, "mat4x4");
    if (duk_pnew(mContext, 0) != DUK_EXEC_SUCCESS) {
        std::string stack = GetScriptErrorMessage(mContext);
        duk_pop(mContext);
        throw ScriptException(QE_HERE, kErrInternalStructDamaged, "Failed to make a mat4x4", std::move(stack));
    }
    SetMat4x4(-1, value);
}

glm::vec2 JSContext::GetVec2(int index) const
{
    const float* f = RequireFloats(*this, index, 2, "vec2");
    return {f[0], f[1]};
}

glm::vec3 JSContext::GetVec3(int index) const
{
    const float* f = RequireFloats(*this, index, 3, "vec3");
    return {f[0], f[1], f[2]};
}

glm::vec4 JSContext::GetVec4(int index) const
{
    const float* f = RequireFloats(*this, index, 4, "vec4");
    return {f[0], f[1], f[2], f[3]};
}

glm::mat4 JSContext::GetMat4x4(int index) const
{
    glm::mat4 value;
    // Both sides hold 16 floats column by column, as glm does, so a plain copy keeps the layout;
    // the x translation is float 12.
    std::memcpy(&value[0][0], RequireFloats(*this, index, 16, "mat4x4"), sizeof(value));
    return value;
}

void JSContext::SetVec2(int index, const glm::vec2& value) const
{
    std::memcpy(RequireFloats(*this, index, 2, "vec2"), &value[0], sizeof(value));
}

void JSContext::SetVec3(int index, const glm::vec3& value) const
{
    std::memcpy(RequireFloats(*this, index, 3, "vec3"), &value[0], sizeof(value));
}

void JSContext::SetVec4(int index, const glm::vec4& value) const
{
    std::memcpy(RequireFloats(*this, index, 4, "vec4"), &value[0], sizeof(value));
}

void JSContext::SetMat4x4(int index, const glm::mat4& value) const
{
    std::memcpy(RequireFloats(*this, index, 16, "mat4x4"), &value[0][0], sizeof(value));
}

// Makes getter readable to scripts until the scope ends; the getter must live at least as long.
// The serial changes on entry and on exit: from 6 it goes to 7 inside and 8 after, so an object
// tagged 7 never matches again. Scopes do not nest, since the end of an inner one leaves no active
// getter for the outer.
JSContext::GetterScope::GetterScope(const JSContext& context, const ParameterCurrentValueGetter& getter)
    : mContext(context)
{
    mContext.mActiveGetter = &getter;
    ++mContext.mActiveGetterSerial;
}

JSContext::GetterScope::~GetterScope()
{
    mContext.mActiveGetter = nullptr;
    ++mContext.mActiveGetterSerial;
}

// Tags the new object with the current serial, so it has to be pushed inside the GetterScope in
// which the script will use it.
void JSContext::PushCurrentValueGetter() const
{
    script::PushGetterObject(mContext, mActiveGetterSerial);
}

} // namespace qe
