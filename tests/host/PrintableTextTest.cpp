#include "BrimlowHost/PrintableText.h"
#include "support/NestedJson.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace brimlow::host {
namespace {

TEST(PrintableTextTest, ControlCharactersAndStrayBytesAreEscapedAndLongTextIsCut)
{
    struct Case {
        std::string text;
        size_t longest;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", 40, "plain"},
        {"a\x1b[2Jb", 40, "a\\x1b[2Jb"},
        {"\xc2\x9b" "c1", 40, "\\xc2\\x9bc1"},   // a C1 control, in UTF-8
        {"\x1f \x7f~", 40, "\\x1f \\x7f~"},         // the last C0 control and DEL, beside printable neighbours
        {"\xc2\x80\xc2\x9f\xc2\xa0", 40, "\\xc2\\x80\\xc2\\x9f\xc2\xa0"}, // the C1 range's ends, then no-break space
        {"\x9b[2J", 40, "\\x9b[2J"},                // a C1 control as a byte of its own
        {"\xff\xfe", 40, "\\xff\\xfe"},          // bytes that start no character
        {"caf\xc3\xa9", 40, "caf\xc3\xa9"},      // UTF-8 stays as it is
        {"abcdef", 3, "abc..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintableText(c.text, c.longest), c.shown) << c.text;
}

TEST(PrintableTextTest, AShortJsonValueIsQuotedWholeALongOneByItsKindAndItsStart)
{
    struct Case {
        std::string json;
        std::string shown;
    };
    const Case cases[] = {
        {"8.5", "8.5"},
        {"\"abc\"", "\"abc\""},
        {"[]", "[]"},
        {"{\"a\":[1,2]}", "{\"a\":[1,2]}"},
        {"\"\\u001b[2J\"", "\"\\u001b[2J\""},
        {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]",
         "an array of 20 elements: [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,..."},
        {fmt::format("{{\"name\":\"{}\"}}", std::string(100, 'x')),
         fmt::format("an object of 1 name: {{\"name\":\"{}...", std::string(31, 'x'))},
        {fmt::format("\"{}\"", std::string(100, 'y')), fmt::format("a text of 100 bytes: \"{}...", std::string(39, 'y'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonExcerpt(nlohmann::json::parse(c.json)), c.shown) << c.json;
}

// A value nested far deeper than a stack holds frames, or with millions of elements, still makes a
// message of one short line.
TEST(PrintableTextTest, AJsonValueOfAnyDepthOrSizeMakesAShortExcerpt)
{
    constexpr size_t kDepth = 100000;
    const auto deep = nlohmann::json::parse(brimlow::test::NestedArrays(kDepth));
    EXPECT_EQ(JsonExcerpt(deep), "an array of 1 element: " + std::string(40, '[') + "...");

    const auto wide = nlohmann::json(std::vector<int>(1000000, 7));
    EXPECT_EQ(JsonExcerpt(wide), "an array of 1000000 elements: [7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7...");
}

} // namespace
} // namespace brimlow::host
