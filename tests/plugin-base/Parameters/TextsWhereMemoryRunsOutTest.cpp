// The texts the framework makes of values others wrote (a ramp's and a gradient's text, a copied
// parameter list, a state's dump) and the values it reads from texts (a gradient's editor state,
// the parameters' description), where memory runs out at each allocation in turn: each ends in the
// shortage (std::bad_alloc) and nothing else. The JSON values made are taken apart without
// allocating; the JSON library's own destruction of a value, half made or whole, allocates, and
// while memory is short would end the program.
#include "PackFixtures.h"
#include "ParameterFakes.h"

#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"
#include "PluginBase/Ramp.h"

#include "support/ReplacedNew.h"

#include <BoundedJson/BoundedJson.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace qe::test {
namespace {

// A ramp's text of `keys` keys.
std::string RampText(int keys)
{
    json list = json::array();
    for (int key = 0; key < keys; ++key)
        list.push_back({key / double(keys), 0.5});
    return json{{"interpolation", 0}, {"keys", list}, {"type", 0}}.dump();
}

TEST(TextsWhereMemoryRunsOut, GiveTheShortage)
{
    Ramp ramp;
    ramp.FromString(RampText(40));
    Gradient gradient;
    gradient.FromString(R"({"interactInfo": [[1, {"a": [2, "a string longer than a short one's room"]}], [3]],
                            "keys": [[0.0, {"color": [1, 0, 0], "type": 1}], [0.5, {"color": [0, 1, 0], "type": 0}],
                                     [1.0, {"color": [0, 0, 1], "type": 1}]]})");
    const auto manager = TestManager::Make(json::array(
        {Entry("GroupBegin", 1), Entry("Custom", 2, {{"valueType", "Ramp"}, {"default", json::parse(RampText(2))}, {"showControlIndex", 2}}),
         Entry("Checkbox", 3), Entry("GroupEnd", 4)}));
    FakeValues values;
    values.mCustoms[2] = RampText(40);
    const FakeGetter getter(*manager, values);
    // A state of a camera, two lights, packs of scalars and arrays, and a draw text.
    const std::unique_ptr<TestManager> packed = TestManager::Make(json::array({Entry("Checkbox", 1)}));
    const ParameterPacker packer(*packed, json{{"packs", SmallPacks()}});
    PluginState state;
    state.GetHeader().mNeedCamera = 1;
    state.GetHeader().mNeedLights = 1;
    {
        PluginStatePacker part(state, PluginStatePart::Type::Lights);
        const LightInfo lights[2] = {};
        state.AppendBytes(lights, sizeof(lights));
    }
    {
        PluginStatePacker part(state, PluginStatePart::Type::PackedParameters);
        packer.PackFromJson(part, {{"Scalars",
                                    {{"flag", true},
                                     {"count", 2},
                                     {"weight", 0.5},
                                     {"uv", {1, 2}},
                                     {"center", {1, 2, 3}},
                                     {"color", {1, 2, 3, 4}},
                                     {"transform", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}}}},
                                   {"Arrays", {{"curve", {1, 2, 3, 4}}, {"ids", {5, 6}}, {"colors", {1, 2, 3, 4}}}},
                                   {"Empty", json::object()}});
    }
    {
        PluginStatePacker part(state, PluginStatePart::Type::Draw);
        const std::string draw = R"({"Model1": [97, 98, 99], "Model2": []})";
        state.AppendBytes(draw.data(), draw.size());
    }
    boundedjson::Document::Holding(state.MakeUnpacker().DumpJson(packer)); // the names' tables it keeps, made once
    const std::string description =
        json{{"parameters", json::array({Entry("GroupBegin", 1), Entry("Checkbox", 3), Entry("GroupEnd", 4)})},
             {"packs", json::array()},
             {"packJSFilenames", json::array()}}
            .dump();
    const std::pair<const char*, std::function<void()>> makings[] = {
        {"a ramp's text", [&] { ramp.ToString(); }},
        {"a gradient's text", [&] { gradient.ToString(); }},
        {"a gradient's active key", [&] { Gradient::GetActivePointIndex(gradient); }},
        {"a parameter list", [&] { const auto list = boundedjson::Document::Holding(manager->DumpJson(getter, -1)); }},
        {"a state's dump", [&] { boundedjson::Document::Holding(state.MakeUnpacker().DumpJson(packer)); }},
        {"the parameters' description",
         [&] {
             TestManager read(description);
             read.Init();
         }},
    };
    for (const auto& [what, make] : makings) {
        SCOPED_TRACE(what);
        brimlow::test::WithMemoryRunningOutAtEachAllocation(make, [](const std::exception_ptr& thrown, size_t granted) {
            EXPECT_TRUE(brimlow::test::IsTheShortage(thrown)) << "memory running out after " << granted;
        });
    }
}

} // namespace
} // namespace qe::test
