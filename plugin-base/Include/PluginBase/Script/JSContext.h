#pragma once

#include "PluginBase/AE/Exception.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

struct duk_hthread;
using duk_context = duk_hthread;

namespace qe {

class ParameterCurrentValueGetter;
class TextFileLoader;

// A failed script step: the message, ": " and the script error's stack text.
class ScriptException : public Exception {
public:
    ScriptException(const char* file, int line, const char* function, int32_t code, std::string_view message,
                    std::string errorStack);

    const std::string& GetErrorStack() const noexcept { return mErrorStack; }

private:
    std::string mErrorStack;
};

// The text of the error value on top of the stack: its "stack" when it is an object that has one,
// else the value converted to text. The value stays on the stack. Never fails.
std::string GetScriptErrorMessage(duk_context* context);

// One heap of the script engine prepared for the parameter scripts: the vector and matrix types
// "vec2", "vec3", "vec4", "mat4x4" and the parameter reader "ParameterCurrentValueGetter". Made,
// used and destroyed by one thread. Native functions never let a C++ exception or an engine
// error escape uncontrolled: script-side failures become script errors, and engine errors in the
// operations below are caught by protected calls and raised as ScriptException.
class JSContext {
public:
    // Scripts are loaded from `loader`, or from the plug-in's text loader when it is null.
    explicit JSContext(const TextFileLoader* loader = nullptr);
    ~JSContext();

    JSContext(const JSContext&) = delete;
    JSContext& operator=(const JSContext&) = delete;

    duk_context* operator*() const { return mContext; }
    duk_context* Get() const { return mContext; }

    // Compiles the embedded script of that path as a global program and leaves it on the stack.
    // Throws ScriptException when it does not compile, the loader's qe::Exception when the path
    // is not registered.
    void PCompile(const std::filesystem::path& path, unsigned flags) const;
    // Compiles and runs a script text given directly (tests and tools); pops the result.
    void Run(std::string_view fileName, std::string_view code) const;

    // Runs `body` inside a protected call with the `arguments` top values of the stack as its
    // arguments and leaves its `results` values in their place. An engine error inside raises
    // ScriptException with `message`; a C++ exception thrown by `body` passes on unchanged.
    void ProtectedRun(int arguments, int results, std::string_view message, const std::function<void()>& body) const;

    // The conversions below run inside ProtectedRun or on objects the caller knows to be vectors
    // and matrices: they throw qe::Exception 512 for a value that is not the expected kind.
    void PushVec2(const glm::vec2& value) const;
    void PushVec3(const glm::vec3& value) const;
    void PushVec4(const glm::vec4& value) const;
    void PushMat4x4(const glm::mat4& value) const;
    glm::vec2 GetVec2(int index) const;
    glm::vec3 GetVec3(int index) const;
    glm::vec4 GetVec4(int index) const;
    glm::mat4 GetMat4x4(int index) const;
    void SetVec2(int index, const glm::vec2& value) const;
    void SetVec3(int index, const glm::vec3& value) const;
    void SetVec4(int index, const glm::vec4& value) const;
    void SetMat4x4(int index, const glm::mat4& value) const;
    // The float buffer of a vector or matrix object of `count` floats; null when it is not one.
    float* GetFloats(int index, int count) const;

    // While it lives, parameter-reader objects answer from `getter`; afterwards every reader
    // object, also one a script kept, raises a script error instead of reading.
    class GetterScope {
    public:
        GetterScope(const JSContext& context, const ParameterCurrentValueGetter& getter);
        ~GetterScope();
        GetterScope(const GetterScope&) = delete;
        GetterScope& operator=(const GetterScope&) = delete;

    private:
        const JSContext& mContext;
    };

    // Pushes a new reader object; it reads through the getter of the active GetterScope.
    void PushCurrentValueGetter() const;
    const ParameterCurrentValueGetter* GetActiveGetter() const { return mActiveGetter; }
    uint64_t GetActiveGetterSerial() const { return mActiveGetterSerial; }

private:
    void DefineGlobals() const;

    duk_context* mContext;
    const TextFileLoader* mLoader;
    mutable const ParameterCurrentValueGetter* mActiveGetter = nullptr;
    mutable uint64_t mActiveGetterSerial = 0;
};

} // namespace qe
