// The builder of the host's JSON documents takes a refused document apart without allocating: it
// runs where memory may have run out, and a failed allocation there would end the program.

#include "JsonBuilder.h"

#include "support/ReplacedNew.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using brimlow::host::JsonBuilder;

// `depth` arrays, or objects, in one another, the innermost holding a value, then the end of the
// text where another value should follow: refused there.
std::string Refused(size_t depth, bool objects)
{
    std::string text;
    for (size_t level = 0; level < depth; ++level)
        text += objects ? "{\"a\":" : "[";
    return text + (objects ? "0,\"b\":" : "0,");
}

// At every depth, those where the room kept for the path down the document grows among them (a
// first room of 16 levels, doubled) and those past the bound of every text read, the document
// refused there is taken apart with no allocation.
TEST(JsonBuilder, ARefusedDocumentIsTakenApartWithoutAllocating)
{
    for (const bool objects : {false, true})
        for (const size_t depth : {1, 2, 15, 16, 17, 32, 33, 100, 512, 513, 100000}) {
            SCOPED_TRACE((objects ? "objects " : "arrays ") + std::to_string(depth));
            nlohmann::json document;
            JsonBuilder builder(document);
            const std::string text = Refused(depth, objects);
            EXPECT_THROW(boundedjson::ParseInto(text, builder), nlohmann::json::parse_error);
            const brimlow::test::CountedAllocations allocations;
            builder.Dismantle();
            EXPECT_EQ(allocations.Count(), 0u);
            EXPECT_TRUE(document.empty());
        }
}

} // namespace
