// Reading JSON texts within a bound on how deep they nest: within it, a text reads as the JSON
// library reads it, its errors included; past it, the library's parse error says where, and the
// array or object past the bound is never made.

#include "support/NestedJson.h"

#include <BoundedJson/BoundedJson.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <sstream>
#include <string>

namespace {

using brimlow::test::NestedArrays;
using brimlow::test::NestedObjects;
using nlohmann::json;

// What a reading gives: the value's text, "discarded", or the error's text.
std::string Outcome(const std::function<json()>& read)
{
    try {
        const json value = read();
        return value.is_discarded() ? "discarded" : value.dump();
    } catch (const json::exception& error) {
        return error.what();
    }
}

// A builder that notes the deepest that the arrays and objects it made nested.
class NotingBuilder : public boundedjson::Builder {
public:
    using Builder::Builder;

    int deepest = 0;

    bool start_object(std::size_t elements) { return Note(Builder::start_object(elements)); }
    bool start_array(std::size_t elements) { return Note(Builder::start_array(elements)); }

private:
    bool Note(bool made)
    {
        deepest = std::max(deepest, Level());
        return made;
    }
};

TEST(BoundedJson, ATextWithinTheBoundReadsAsTheLibraryReadsIt)
{
    const std::string texts[] = {
        R"({"a": [1, 2.5, -3, true, null, "x"], "b": {}})", "[]", "  7  ", R"("\u00e9")", "[1e3000]",
        "[18446744073709551616]", R"({"a":)", "[1,]", "[1] [2]", "[1] x", "/* c */ [1]", "[1] // c", "",
        "\"\xff\"", R"({"a":1,"a":2})",
        R"([{"a": [1, {"b": [2]}], "c": 0, "a": {"d": [3]}, "a": 4}, {"e": {"f": [5], "f": []}}])", "[1,\n 2,\n x]", std::string("[1,\0 2]", 7), NestedArrays(512),
        NestedObjects(512),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        for (const bool comments : {false, true})
            for (const bool exceptions : {true, false})
                EXPECT_EQ(Outcome([&] {
                              return boundedjson::Parse(text, {.comments = comments, .exceptions = exceptions});
                          }),
                          Outcome([&] { return json::parse(text, nullptr, exceptions, comments); }))
                    << comments << exceptions;
        // One value read and the rest left, as a stream is read into a value.
        EXPECT_EQ(Outcome([&] { return boundedjson::Parse(text, {.strict = false}); }), Outcome([&] {
                      std::istringstream stream(text);
                      json value;
                      stream >> value;
                      return value;
                  }));
    }
}

// The refusal is the library's parse error at the array or object that opens past the bound, before
// any other fault the text holds further on; what was built stops short of it.
TEST(BoundedJson, ATextNestedPastTheBoundIsRefusedWhereItGoesPast)
{
    const std::string past = " arrays and objects nest more than 512 levels deep";
    const struct {
        std::string text;
        boundedjson::Options options;
        std::string error;
    } cases[] = {
        {NestedArrays(513), {}, "at line 1, column 513:" + past},
        {NestedArrays(100000), {}, "at line 1, column 513:" + past},
        {NestedObjects(513), {}, "at line 1, column 2561:" + past},
        {R"({"a": [)" + NestedArrays(512) + "]}", {}, "at line 1, column 518:" + past},
        {"[1, \n [2,\r\n  {\"x\": [", {.deepest = 3}, "at line 3, column 9: arrays and objects nest more than 3 levels deep"},
        {"[]", {.deepest = 0}, "at line 1, column 1: arrays and objects nest more than 0 levels deep"},
        {NestedArrays(600) + " x", {.strict = false}, "at line 1, column 513:" + past},
        {"/* [[[[ */ [[[", {.deepest = 2, .comments = true}, "at line 1, column 14: arrays and objects nest more than 2 levels deep"},
        {"[[[" + std::string("x"), {.deepest = 2}, "at line 1, column 3: arrays and objects nest more than 2 levels deep"},
        {"[x" + NestedArrays(600), {}, "at line 1, column 2: syntax error while parsing value - invalid literal; last read: '[x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        json document;
        NotingBuilder builder(document, c.options);
        try {
            boundedjson::ParseInto(c.text, builder);
            ADD_FAILURE() << "read";
        } catch (const json::parse_error& error) {
            EXPECT_EQ(std::string(error.what()), "[json.exception.parse_error.101] parse error " + c.error);
            if (builder.TooDeep()) {
                EXPECT_EQ(builder.deepest, c.options.deepest) << "nothing made past the bound";
                EXPECT_TRUE(c.text[error.byte - 1] == '[' || c.text[error.byte - 1] == '{') << error.byte;
            }
        }
        EXPECT_TRUE(document.is_null() || document.empty()) << "what was made is taken apart";
        boundedjson::Options quiet = c.options;
        quiet.exceptions = false;
        EXPECT_TRUE(boundedjson::Parse(c.text, quiet).is_discarded()) << "without exceptions";
    }
    EXPECT_EQ(boundedjson::Parse("1", {.deepest = 0}), 1) << "a value that opens nothing is at no depth";
}

} // namespace
