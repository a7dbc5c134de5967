// The one expression the host evaluates, thisComp.layer("name"): accepted exactly as the pattern
// \s*thisComp\.layer\("([^"]*)"\)\s*;?\s* accepts it under std::regex, which the host used to match
// it with (and which the test keeps to compare with).

#include "BrimlowHost/suites/LayerExpression.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

namespace {

using brimlow::host::LayerNamedByExpression;
using namespace std::string_literals;

// The name the pattern captures, as std::regex matches it.
std::optional<std::string> ByPattern(const std::string& expression)
{
    static const std::regex kPattern(R"re(\s*thisComp\.layer\("([^"]*)"\)\s*;?\s*)re");
    std::smatch match;
    if (!std::regex_match(expression, match, kPattern))
        return std::nullopt;
    return match[1].str();
}

std::optional<std::string> ByHost(const std::string& expression)
{
    const std::optional<std::string_view> name = LayerNamedByExpression(expression);
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

TEST(LayerExpression, ChoosesALayerAsThePatternDid)
{
    const struct {
        std::string expression;
        std::optional<std::string> name;
    } cases[] = {
        {R"(thisComp.layer("Model"))", "Model"},
        {" \t\n\v\f\rthisComp.layer(\"A B\")\r\f\v\n\t ;\n ", "A B"},
        {R"(thisComp.layer("");)", ""},
        {"thisComp.layer(\"two\nlines\")", "two\nlines"},
        {R"(thisComp.layer("a;b)c\"))", "a;b)c\\"},
        {"thisComp.layer(\"\0\xff\xc2\xa0\")"s, "\0\xff\xc2\xa0"s},
        {R"(thisComp.layer("A");;)", std::nullopt},
        {R"(thisComp.layer('A'))", std::nullopt},
        {R"(thisComp.layer("A") + 1)", std::nullopt},
        {R"(thisComp.layer("A")x)", std::nullopt},
        {R"(thisComp.layer("A")", std::nullopt},
        {R"(thisComp.layer("A)", std::nullopt},
        {R"(thisComp.layer(A))", std::nullopt},
        {R"(thisComp.layer("a"b"))", std::nullopt},
        {R"(thisComp.layer("""))", std::nullopt},
        {R"(thiscomp.layer("A"))", std::nullopt},
        {R"(thisCompXlayer("A"))", std::nullopt},
        {R"(thisComp .layer("A"))", std::nullopt},
        {R"(thisComp.layer( "A"))", std::nullopt},
        {R"(thisComp.layer("A" ))", std::nullopt},
        {R"(;thisComp.layer("A"))", std::nullopt},
        {"thisComp.layer(\"A\")\xc2\xa0", std::nullopt}, // a no-break space is no blank
        {R"(nullLayer = thisComp.layer("1 Transform Null");value)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByPattern(c.expression), c.name) << c.expression;
        EXPECT_EQ(ByHost(c.expression), c.name) << c.expression;
    }
}

// Every byte before, after and around the ";", and as the name: the blanks are the pattern's.
TEST(LayerExpression, EveryByteIsABlankOrANameAsInThePattern)
{
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        for (const std::string& expression :
             {byte + "thisComp.layer(\"n\")", "thisComp.layer(\"n\")" + byte, "thisComp.layer(\"n\")" + byte + ";",
              "thisComp.layer(\"n\");" + byte, "thisComp.layer(\"" + byte + "\")"})
            EXPECT_EQ(ByHost(expression), ByPattern(expression)) << "byte " << value << ": " << expression;
    }
}

} // namespace
