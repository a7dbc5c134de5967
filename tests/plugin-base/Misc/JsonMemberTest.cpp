// Members of JSON records read so that a failure names its place, as the same kind of error.

#include "PluginBase/Misc/GlmJson.h"
#include "PluginBase/Misc/JsonMember.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using nlohmann::json;

// A record of records as a dump holds them: {"outer": {"inner": {"count": ..., "view": [...]}}}.
json Nested(const json& inner)
{
    // Each object needs two pairs of braces, the outer for the object and the inner for its key
    // and value; with one pair the JSON library would build an array.
    return {{"outer", {{"inner", inner}}}};
}

int32_t ReadCount(const json& record)
{
    // Each inner read runs inside the callback of the one around it, so a failure passes outwards
    // through every level and its place grows to "/outer/inner/count".
    return qe::ReadJsonMember(record, "outer", [](const json& outer) {
        return qe::ReadJsonMember(outer, "inner",
                                  [](const json& inner) { return qe::GetJsonMember<int32_t>(inner, "count"); });
    });
}

TEST(JsonMember, AFailureIsTheLibrarysErrorOfTheSameKindPlacedAtTheMember)
{
    // A missing key is placed at the record that lacks it: without "count" the place is
    // "/outer/inner", and without "outer" no place is given at all.
    const struct {
        json record;
        int id;
        std::string what;
    } cases[] = {
        {Nested({{"count", "7"}}), 302, "[json.exception.type_error.302] (/outer/inner/count) type must be number, but is string"},
        {Nested("text"), 304, "[json.exception.type_error.304] (/outer/inner) cannot use at() with string"},
        {Nested(json::object()), 403, "[json.exception.out_of_range.403] (/outer/inner) key 'count' not found"},
        {json::object(), 403, "[json.exception.out_of_range.403] key 'outer' not found"},
        // A whole number that the type does not hold is refused, not wrapped or cut.
        {Nested({{"count", int64_t{1} << 40}}), 406,
         "[json.exception.out_of_range.406] (/outer/inner/count) 1099511627776 is not a whole number from "
         "-2147483648 to 2147483647"},
        {Nested({{"count", 1.5}}), 406,
         "[json.exception.out_of_range.406] (/outer/inner/count) 1.5 is not a whole number from -2147483648 to "
         "2147483647"},
    };
    for (const auto& c : cases) {
        try {
            ReadCount(c.record);
            ADD_FAILURE() << c.record.dump();
        } catch (const json::exception& error) {
            EXPECT_EQ(error.id, c.id) << c.record.dump();
            EXPECT_EQ(std::string(error.what()), c.what);
            // The library numbers type errors from 301 and range errors from 401, so 302 / 100
            // gives 3 and 403 / 100 gives 4. The cast checks that the added place did not change
            // the error's class.
            EXPECT_EQ(dynamic_cast<const json::type_error*>(&error) != nullptr, c.id / 100 == 3) << error.what();
        }
    }
    // Both ends of the range are accepted, and so is a floating-point number with a whole value,
    // while 1.5 is refused above.
    EXPECT_EQ(ReadCount(Nested({{"count", -2147483648LL}})), INT32_MIN);
    EXPECT_EQ(ReadCount(Nested({{"count", 2147483647.0}})), INT32_MAX);
    EXPECT_EQ(qe::GetJsonMember<uint32_t>(json{{"flag", 4294967295U}}, "flag"), UINT32_MAX);
    // A negative number is refused for an unsigned type instead of wrapping round to 4294967295.
    EXPECT_THROW(qe::GetJsonMember<uint32_t>(json{{"flag", -1}}, "flag"), json::out_of_range);
    EXPECT_THROW(qe::GetJsonMember<glm::mat4>(json{{"view", {1, 2, 3}}}, "view"), json::out_of_range);
}

} // namespace
