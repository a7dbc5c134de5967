// Documents read from others' texts read as the JSON library's parse reads them, and are taken apart
// without allocating, whole or as far as a refused text was built: a document may be destroyed
// while a shortage of memory unwinds, where a failed allocation would end the program.

#include "support/ReplacedNew.h"

#include <BoundedJson/BoundedJson.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
using boundedjson::Document;

// What reading `text` gives: the document's compact text, or the error's kind and text.
template <class Read>
std::string ReadingOf(const std::string& text, Read read)
{
    try {
        return read(text).dump();
    } catch (const json::parse_error& error) {
        return std::string("parse_error ") + error.what();
    } catch (const json::out_of_range& error) {
        return std::string("out_of_range ") + error.what();
    }
}

TEST(Document, ReadsATextAsTheLibrarysParse)
{
    const char* texts[] = {
        "{}", " [1, -2, 2.5e3, \"x\\u00e9\", null, true, false] ", R"({"b": [{"c": []}], "a": {"d": 1}})", "7",
        "\xEF\xBB\xBF{\"bom\": 1}", // a byte order mark first
        "", "[1,", R"({"a" 1})", "[1] 2", "1e999", R"("\ud800")", "[1, /* note */ 2]", "\"a\x01\"",
    };
    for (const std::string text : texts)
        EXPECT_EQ(ReadingOf(text, [](const std::string& t) { return Document(t).Root(); }),
                  ReadingOf(text, [](const std::string& t) { return json::parse(t); }))
            << text;
}

// `depth` arrays, or objects, in one another, each but the innermost holding a short string and
// a number beside the next, the innermost a value.
std::string Nested(size_t depth, bool objects)
{
    std::string text;
    for (size_t level = 0; level < depth; ++level)
        text += objects ? R"({"s": "a string longer than a short one's room", "n": 1, "a": )"
                        : R"(["a string longer than a short one's room", 1, )";
    text += "0";
    for (size_t level = 0; level < depth; ++level)
        text += objects ? "}" : "]";
    return text;
}

// At every depth, a wide array, and values the program built deeper than any text read nests
// (past the room kept on the stack for the path down the document), the document is destroyed with
// no allocation.
TEST(Document, IsTakenApartWithoutAllocating)
{
    std::string wide = "[";
    for (int element = 0; element < 10000; ++element)
        wide += (element == 0 ? "" : ",") + std::string(R"([1, {"a": "a string longer than a short one's room"}])");
    wide += "]";
    struct Case {
        std::string name;
        std::string text;
        bool read; // else built by the program, deeper than a text read may nest
    };
    std::vector<Case> cases = {{"wide", wide, true}};
    for (const bool objects : {false, true}) {
        const std::string kind = objects ? "objects " : "arrays ";
        for (const size_t depth : {1, 2, 15, 16, 17, 32, 33, 100, 512})
            cases.push_back({kind + std::to_string(depth), Nested(depth, objects), true});
        for (const size_t depth : {513, 1100})
            cases.push_back({kind + std::to_string(depth) + " built", Nested(depth, objects), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Document> document;
        if (c.read)
            document.emplace(c.text);
        else
            document = Document::Holding(json::parse(c.text));
        ASSERT_FALSE(document->Root().empty());
        const brimlow::test::CountedAllocations allocations;
        document.reset();
        EXPECT_EQ(allocations.Count(), 0u);
    }
}

// Memory that runs out at any allocation while a text is read, by any of the ways to read one,
// gives the shortage (std::bad_alloc) and nothing else: what was read of it is taken apart without
// allocating, where the library's own destruction of a half-built value, or of a value replaced by
// the one after the same name, would end the program.
TEST(Document, ATextReadWhereMemoryRunsOutGivesTheShortage)
{
    // Names met again too: the value met first, an array or object, is replaced by the one after.
    const std::string text = "[" + Nested(20, true) + ", " + Nested(20, false) +
                             R"(, {"a": [1, {"b": [2]}], "a": {"c": [3]}, "a": 4}])";
    // Each way reads the text; those that build into a value of the caller's check it is left empty.
    const std::pair<const char*, std::function<void()>> readings[] = {
        {"a document", [&] { const Document document(text); }},
        {"a document without exceptions", [&] { const Document document(text, {.exceptions = false}); }},
        {"a parse", [&] { const Document held = Document::Holding(boundedjson::Parse(text)); }},
        {"a parse without exceptions",
         [&] { const Document held = Document::Holding(boundedjson::Parse(text, {.exceptions = false})); }},
        {"a builder",
         [&] {
             json value;
             boundedjson::Builder builder(value);
             try {
                 boundedjson::ParseInto(text, builder);
             } catch (const std::bad_alloc&) {
                 EXPECT_TRUE(value.is_null() || value.empty());
                 throw;
             }
             const Document taken = Document::Holding(std::move(value));
         }},
        {"a builder over a stream's buffer, to the first value's end",
         [&] {
             std::stringbuf buffer(text + " and more");
             json value;
             boundedjson::Builder builder(value, {.strict = false});
             try {
                 boundedjson::ParseInto(buffer, builder);
             } catch (const std::bad_alloc&) {
                 EXPECT_TRUE(value.is_null() || value.empty());
                 throw;
             }
             const Document taken = Document::Holding(std::move(value));
         }},
    };
    for (const auto& [way, read] : readings) {
        SCOPED_TRACE(way);
        brimlow::test::WithMemoryRunningOutAtEachAllocation(read, [](const std::exception_ptr& thrown, size_t granted) {
            EXPECT_TRUE(brimlow::test::IsTheShortage(thrown)) << "memory running out after " << granted;
        });
    }
}

// `depth` arrays, or objects, in one another, the innermost holding a value, then the end of the
// text where another value should follow: refused there.
std::string Refused(size_t depth, bool objects)
{
    std::string text;
    for (size_t level = 0; level < depth; ++level)
        text += objects ? "{\"a\":" : "[";
    return text + (objects ? "0,\"b\":" : "0,");
}

// At every depth, those where the room kept for the path down the document grows among them and
// those past the bound, what a builder made of a refused text is taken apart with no allocation.
TEST(Document, ARefusedTextsDocumentIsTakenApartWithoutAllocating)
{
    for (const bool objects : {false, true})
        for (const size_t depth : {1, 2, 15, 16, 17, 32, 33, 100, 512, 513, 100000}) {
            SCOPED_TRACE((objects ? "objects " : "arrays ") + std::to_string(depth));
            json document;
            boundedjson::Builder builder(document);
            const std::string text = Refused(depth, objects);
            EXPECT_THROW(boundedjson::ParseInto(text, builder), json::parse_error);
            const brimlow::test::CountedAllocations allocations;
            builder.Dismantle();
            EXPECT_EQ(allocations.Count(), 0u);
            EXPECT_TRUE(document.empty());
        }
}


// A null value the library turns into an object or an array as a key or an element is set, where
// making its container runs short of memory, is left unmade: the document takes it apart all the
// same, at its root or within it, as the library could not.
TEST(Document, AValueTheLibraryLeftUnmadeInAShortageIsTakenApart)
{
    const std::pair<const char*, std::function<void(json&)>> settings[] = {
        {"a key set", [](json& value) { value["key"] = 1; }},
        {"an element set", [](json& value) { value[3] = 1; }},
        {"an element added", [](json& value) { value.push_back(1); }},
    };
    for (const auto& [what, set] : settings)
        for (const bool within : {false, true}) {
            SCOPED_TRACE(std::string(what) + (within ? ", within the document" : ", at its root"));
            std::optional<Document> document(std::in_place);
            if (within)
                document->Root() = json::array({1, nullptr});
            json& value = within ? document->Root().back() : document->Root();
            try {
                const brimlow::test::NextAllocationFails shortage;
                set(value);
                ADD_FAILURE() << "set";
            } catch (const std::bad_alloc&) {
            }
            ASSERT_TRUE(value.is_structured()) << "the library made it an object or an array";
            document.reset();
        }
}

} // namespace
