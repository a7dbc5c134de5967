/*
 * Builds the exceptions thrown by the plug-in and the text they show. The constructor combines the
 * file's base name, the line, a shortened function name, the message and a readable error code
 * into what() and keeps the code and the bare message separately. Function names come from
 * compiler signatures, which are cut to the qualified name and, where the platform's
 * UsesQualifiedFunctionNames says so, further to the last part.
 */
#include "PluginBase/AE/Exception.h"

namespace qe {

// Defined once per flavour (AE/Mac, AE/Win).
bool UsesQualifiedFunctionNames();

namespace {

// Accepts both kinds of path separator. A path with neither is returned whole.
std::string_view FileBaseName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Reduces a compiler signature such as "void qe::A<T>::Get(int) const [with T = int]" to the
// qualified name "qe::A<T>::Get". Text without a parameter list is taken as a name already. Clang
// names an anonymous namespace "(anonymous namespace)", which is part of the name, not its
// parameter list.
std::string_view QualifiedName(std::string_view signature)
{
    // For the signature above, the space after void moves nameStart to 5, the angle brackets bring
    // the depth to 1 and back to 0, and the parenthesis at index 18 ends the name. Spaces and
    // parentheses inside template arguments are passed over because the depth is not 0 there.
    constexpr std::string_view kAnonymousNamespace = "(anonymous namespace)";
    int angleDepth = 0;
    size_t nameStart = 0;
    for (size_t i = 0; i < signature.size(); ++i) {
        const char c = signature[i];
        // Must be tested before the space and parenthesis cases, since this text contains both.
        // The loop's own ++i supplies the last step, hence the minus one.
        if (signature.substr(i).starts_with(kAnonymousNamespace)) {
            i += kAnonymousNamespace.size() - 1;
        } else if (c == '<') {
            ++angleDepth;
        } else if (c == '>' && angleDepth > 0) {
            --angleDepth;
        } else if (c == ' ' && angleDepth == 0) {
            nameStart = i + 1;
        } else if (c == '(' && angleDepth == 0) {
            const std::string_view name = signature.substr(nameStart, i - nameStart);
            // For "void F::operator()(int)" the first parenthesis is skipped here. At the second
            // one the name already reads "F::operator()", no longer ends in "operator", and is
            // returned.
            if (name.ends_with("operator") && signature.substr(i).starts_with("()"))
                continue; // the call operator's own "()" belongs to its name
            return name;
        }
    }
    return signature;
}

// Keeps what follows the last "::" outside template arguments: "qe::A<x::y>::Get" becomes "Get".
// The result is a view into the argument, which has to outlive it.
std::string_view BareName(std::string_view qualified)
{
    int angleDepth = 0;
    size_t start = 0;
    for (size_t i = 0; i < qualified.size(); ++i) {
        const char c = qualified[i];
        if (c == '<')
            ++angleDepth;
        else if (c == '>' && angleDepth > 0)
            --angleDepth;
        else if (c == ':' && angleDepth == 0 && i + 1 < qualified.size() && qualified[i + 1] == ':')
            start = i + 2;
    }
    return qualified.substr(start);
}

} // namespace

// A code without a case here is written as its decimal number.
std::string ErrorCodeToString(int32_t code)
{
    switch (code) {
    case kErrNone: return "PF_Err_NONE";
    case kErrOutOfMemory: return "PF_Err_OUT_OF_MEMORY";
    case kErrInternalStructDamaged: return "PF_Err_INTERNAL_STRUCT_DAMAGED";
    case kErrInvalidIndex: return "PF_Err_INVALID_INDEX";
    case kErrUnrecognizedParamType: return "PF_Err_UNRECOGNIZED_PARAM_TYPE";
    case kErrInvalidCallback: return "PF_Err_INVALID_CALLBACK";
    case kErrBadCallbackParam: return "PF_Err_BAD_CALLBACK_PARAM";
    case kInterruptCancel: return "PF_Interrupt_CANCEL";
    case kErrCannotParseKeyframeText: return "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT";
    default: return fmt::format("{}", code);
    }
}

// Returns a copy, because the views it works on point into the caller's text.
std::string FunctionNameForMessages(std::string_view function)
{
    const std::string_view qualified = QualifiedName(function);
    return std::string(UsesQualifiedFunctionNames() ? qualified : BareName(qualified));
}

Exception::Exception(const char* file, int line, const char* function, int32_t code, std::string_view message)
    : std::runtime_error(fmt::format("{}({}): Throw in function {}() with message \"{}\" and code {}",
                                     FileBaseName(file), line, FunctionNameForMessages(function), message,
                                     ErrorCodeToString(code)))
    , mCode(code)
    , mMessage(message)
{
}

// Adds the compiler's output as a member of its own. It does not become part of what().
ShaderCompilationException::ShaderCompilationException(const char* file, int line, const char* function,
                                                       int32_t code, std::string_view message,
                                                       std::string output)
    : Exception(file, line, function, code, message)
    , mOutput(std::move(output))
{
}

} // namespace qe
