/*
 * Checks how an exception turns a place, a message and a code into the text shown to the user, and
 * that the code stays readable as a number. The text is put together from the file's base name,
 * the line, the function name, the message and the code's name. The spelling of the function name
 * depends on the flavour under test, so expectations that involve a qualified name choose between
 * two forms.
 */
#include "PluginBase/AE/Exception.h"
#include "support/Flavour.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TextOf(const char* file, int line, const char* function, int32_t code, std::string_view message)
{
    return qe::Exception(file, line, function, code, message).what();
}

// Whatever is not the Metal flavour counts as Windows here. It selects the qualified function
// name; Metal expects the bare one.
bool IsWindowsFlavour() { return !brimlow::test::IsMetal(); }

} // namespace

TEST(Exception, TextNamesFileLineFunctionMessageAndCode)
{
    const qe::Exception e("/src/plugin-base/Source/AE/Thing.cpp", 42, "GetLights", 4, "No memory");
    EXPECT_EQ(e.GetCode(), 4);
    EXPECT_STREQ(e.what(),
                 "Thing.cpp(42): Throw in function GetLights() with message \"No memory\" and code "
                 "PF_Err_OUT_OF_MEMORY");
}

TEST(Exception, FileBaseNameForEverySeparator)
{
    // The last separator of either kind ends the directory part, even when both kinds are mixed in
    // one path. The "(" in the expected text makes sure that nothing follows the base name.
    const struct { const char* file; const char* expected; } cases[] = {
        {"/a/b/c.cpp", "c.cpp("},
        {"C:\\a\\b\\c.cpp", "c.cpp("},
        {"C:\\a/b\\c.cpp", "c.cpp("},
        {"c.cpp", "c.cpp("},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(TextOf(c.file, 1, "F", 0, "m").starts_with(c.expected)) << c.file;
}

TEST(Exception, CodeNames)
{
    const std::pair<int32_t, std::string> cases[] = {
        {0, "PF_Err_NONE"}, {4, "PF_Err_OUT_OF_MEMORY"}, {512, "PF_Err_INTERNAL_STRUCT_DAMAGED"},
        {513, "PF_Err_INVALID_INDEX"}, {514, "PF_Err_UNRECOGNIZED_PARAM_TYPE"},
        {515, "PF_Err_INVALID_CALLBACK"}, {516, "PF_Err_BAD_CALLBACK_PARAM"}, {517, "PF_Interrupt_CANCEL"},
        {518, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"}, {5, "5"}, {-7, "-7"}};
    // Codes without a name, such as 5 and -7, must come out as plain decimals, both alone and at
    // the end of the full text.
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(qe::ErrorCodeToString(code), name);
        EXPECT_TRUE(TextOf("f", 1, "F", code, "m").ends_with(" and code " + name)) << code;
    }
}

TEST(Exception, FunctionNameFollowsTheFlavour)
{
    // Spaces, commas and parentheses do not always end a name: "std::map<int, float>" has a space
    // inside its return type, and "(anonymous namespace)" opens a parenthesis before the
    // parameters. For a lambda the enclosing function G is named, not operator().
    const struct { const char* signature; const char* bare; const char* qualified; } cases[] = {
        {"void qe::PluginBaseAE::GetLights(std::vector<int>&) const", "GetLights", "qe::PluginBaseAE::GetLights"},
        {"qe::Exception::Exception(const char*, int)", "Exception", "qe::Exception::Exception"},
        {"static std::map<int, float> qe::A<int>::Get() [with T = int]", "Get", "qe::A<int>::Get"},
        {"int main(int, char**)", "main", "main"},
        {"GetLights", "GetLights", "GetLights"},
        {"qe::Thing::Do", "Do", "qe::Thing::Do"},
        // Functions in an anonymous namespace, as gcc and clang spell them.
        {"void {anonymous}::F(int)", "F", "{anonymous}::F"},
        {"void (anonymous namespace)::F(int)", "F", "(anonymous namespace)::F"},
        {"auto (anonymous namespace)::S::G()::(anonymous class)::operator()(int) const", "G",
         "(anonymous namespace)::S::G"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qe::FunctionNameForMessages(c.signature), IsWindowsFlavour() ? c.qualified : c.bare) << c.signature;
}

TEST(Exception, ThrowMacroFormatsAndRecordsThePlace)
{
    try {
        QE_THROW(qe::kErrInternalStructDamaged, "Unknown camera type of {}", 7);
        FAIL() << "no throw";
    } catch (const qe::Exception& e) {
        EXPECT_EQ(e.GetCode(), 512);
        const std::string text = e.what();
        // GoogleTest builds this class name from the suite and test names, so renaming the test
        // means changing the string too.
        const std::string function = IsWindowsFlavour() ? "Exception_ThrowMacroFormatsAndRecordsThePlace_Test::TestBody"
                                                        : "TestBody";
        EXPECT_TRUE(text.starts_with("ExceptionTest.cpp(")) << text;
        EXPECT_NE(text.find("Throw in function " + function + "() with message \"Unknown camera type of 7\""),
                  std::string::npos) << text;
    }
}

TEST(ShaderCompilationException, KeepsTheCompilerOutput)
{
    const qe::ShaderCompilationException e("s.cpp", 3, "Compile", 512, "Failed", "line 1: error");
    EXPECT_EQ(e.GetOutput(), "line 1: error");
    EXPECT_EQ(e.GetCode(), 512);
}
