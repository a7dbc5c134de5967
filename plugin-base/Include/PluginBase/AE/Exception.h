#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The place of a throw: source file, line and the compiler's full function signature. The
// exception reduces the signature to the name that the build writes into its texts.
#define QE_FUNCTION __PRETTY_FUNCTION__
#define QE_HERE __FILE__, __LINE__, QE_FUNCTION

// Throws qe::Exception with a host error code and a "{}"-formatted message.
#define QE_THROW(code, ...) throw ::qe::Exception(QE_HERE, (code), ::fmt::format(__VA_ARGS__))

namespace qe {

// Host error codes the framework itself raises or names in its texts.
inline constexpr int32_t kErrNone = 0;
inline constexpr int32_t kErrOutOfMemory = 4;
inline constexpr int32_t kErrInternalStructDamaged = 512;
inline constexpr int32_t kErrInvalidIndex = 513;
inline constexpr int32_t kErrUnrecognizedParamType = 514;
inline constexpr int32_t kErrInvalidCallback = 515;
inline constexpr int32_t kErrBadCallbackParam = 516;
inline constexpr int32_t kInterruptCancel = 517;
inline constexpr int32_t kErrCannotParseKeyframeText = 518;

// The name of a host error code ("PF_Err_OUT_OF_MEMORY"), or the code in decimal.
std::string ErrorCodeToString(int32_t code);

// The function name that texts of this build carry: the bare name in the macOS build
// ("GetLights"), the qualified one in the Windows build ("qe::PluginBaseAE::GetLights").
// `function` is a compiler signature (QE_FUNCTION) or already a name.
std::string FunctionNameForMessages(std::string_view function);

// The framework's one error type. Its text says where it was thrown:
// "{file}({line}): Throw in function {function}() with message \"{message}\" and code {code name}".
class Exception : public std::runtime_error {
public:
    Exception(const char* file, int line, const char* function, int32_t code, std::string_view message);

    int32_t GetCode() const noexcept { return mCode; }
    // The message as given, without the place of the throw: the part a user may be shown.
    const std::string& GetMessageText() const noexcept { return mMessage; }

private:
    int32_t mCode;
    std::string mMessage;
};

// A failed shader compilation; keeps the compiler's diagnostics.
class ShaderCompilationException : public Exception {
public:
    ShaderCompilationException(const char* file, int line, const char* function, int32_t code,
                                std::string_view message, std::string output);

    const std::string& GetOutput() const noexcept { return mOutput; }

private:
    std::string mOutput;
};

} // namespace qe
