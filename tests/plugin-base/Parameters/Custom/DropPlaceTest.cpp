// Where the ramp and gradient editors drop a dragged key among the value's other keys.
#include "plugin-base/Parameters/Custom/CrowdedKeys.h"

#include "PluginBase/Parameters/Custom/DropPlace.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>

namespace qe::test {
namespace {

std::map<float, int> Crowded(float from, float step, std::map<float, int> keys = {})
{
    return test::Crowded(from, step, 0, std::move(keys));
}

TEST(DropPlace, IsTheFirstFreePlaceTowardsTheMiddleWithinTheRange)
{
    const std::map<float, int> upToOne = Crowded(0.3f, 0.001f);
    std::map<float, int> upToJustBelowOne = upToOne;
    upToJustBelowOne.erase(1.0f);
    const struct {
        const char* what;
        std::map<float, int> keys;
        float drop;
        std::optional<float> place;
    } cases[] = {
        {"a free place", {{0.2f, 0}}, 0.3f, 0.3f},
        {"onto a key below the middle", {{0.3f, 0}}, 0.3f, 0.3f + 0.001f},
        {"onto a key above the middle", {{0.7f, 0}}, 0.7f, 0.7f - 0.001f},
        {"onto a key at 1", {{1.0f, 0}}, 1.0f, 1.0f - 0.001f},
        {"onto a key at 0", {{0.0f, 0}}, 0.0f, 0.001f},
        // The walk stops at the range's end, which is the last place it tries that way.
        {"onto keys up to just below 1", upToJustBelowOne, 0.3f, 1.0f},
        // Past the end it walks the other way from the drop.
        {"onto keys up to 1", upToOne, 0.3f, 0.3f - 0.001f},
        {"onto keys down to 0", Crowded(0.7f, -0.001f), 0.7f, 0.7f + 0.001f},
        // Every place both ways taken: nowhere.
        {"onto keys from 0 to 1", Crowded(0.3f, -0.001f, upToOne), 0.3f, std::nullopt},
        {"onto keys from 0 to 1, at 0", Crowded(0.0f, 0.001f), 0.0f, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<float> place = DropPlace(c.keys, c.drop);
        EXPECT_EQ(place, c.place);
        if (place) {
            EXPECT_GE(*place, 0.0f);
            EXPECT_LE(*place, 1.0f);
            EXPECT_FALSE(c.keys.contains(*place));
        }
    }
}

} // namespace
} // namespace qe::test
