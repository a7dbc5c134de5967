// The check of a render-state dump's shape, which `brimlow replay` makes before anything is drawn
// (StateDumpShape.h), run here on the effect linked into this process, with its packs: every member
// the plug-in base's reader reads, missing or of the wrong kind, is refused in the line the command
// prints after the dump's name (tests/cli/ReplayCommandTest.cpp runs the command on a few of them).
#include "EffectSession.h"
#include "LinkedEffect.h"
#include "StateDump.h"
#include "StateDumpShape.h"
#include "TorusProject.h"
#include "support/TempFolder.h"

#include "BrimlowHost/Error.h"

#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/PluginBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace brimlow;
using json = nlohmann::json;

// The place of a member as messages name it: "State.Lights[0].mColor".
std::string PlaceOf(const json::json_pointer& pointer)
{
    std::vector<std::string> tokens;
    for (json::json_pointer rest = pointer; !rest.empty(); rest = rest.parent_pointer())
        tokens.insert(tokens.begin(), rest.back());
    std::string place;
    for (const std::string& token : tokens) {
        const bool index = std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
        place += index ? "[" + token + "]" : (place.empty() ? "" : ".") + token;
    }
    return place;
}

// The members of a record that a dump's reader reads, parents before their members: every member
// of the records and of the first light. The packs, which hold a thousand members of a few kinds,
// and the effect's own parts (PreDraw, Draw), which hold any value, are not walked into.
void ReadMembers(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& members)
{
    if (value.is_array() && !value.empty() && value.front().is_object()) {
        members.push_back(at / 0);
        ReadMembers(value.front(), at / 0, members);
    }
    if (!value.is_object())
        return;
    for (const char* whole : {"/State/PackedParameters", "/State/Draw", "/State/PreDraw"})
        if (at == json::json_pointer(whole))
            return;
    for (const auto& [key, member] : value.items()) {
        if (key == "subtype") // of the draw's bytes, which the reader does not read
            continue;
        members.push_back(at / key);
        ReadMembers(member, at / key, members);
    }
}

// A value of another kind than the member's: an object for an array and the other way round, a
// text for a number or a switch. None for the names and for the effect's own parts, which take
// any value.
json OtherKind(const json& value)
{
    if (value.is_array())
        return {{"x", 1}};
    if (value.is_object())
        return json::array({1});
    if (value.is_number() || value.is_boolean())
        return "x";
    return nullptr;
}

// The value with a text for its last number, where it is an array of numbers: each of its numbers
// is checked, not the first alone. None for any other value.
json TextForTheLastNumber(const json& value)
{
    if (!value.is_array() || value.size() < 2 || !value.back().is_number())
        return nullptr;
    json changed = value;
    changed.back() = "x";
    return changed;
}

// The packer of the effect set up in this process, which lays out its packs.
const qe::ParameterPacker* gPacker = nullptr;

PF_Err TakePacker(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef*,
                  void* extra)
{
    const qe::ThreadContextGuard call(cmd, inData, outData, params, extra);
    gPacker = &qe::GetPluginBase().GetParametersManagerBase()->GetParameterPacker();
    return PF_Err_NONE;
}

// What the check says of a dump: its refusal, or "accepted".
std::string Checked(const json& dump)
{
    try {
        cli::CheckStateDumpShape(dump, *gPacker);
        return "accepted";
    } catch (const host::Error& error) {
        return error.what();
    }
}

// A member the reader reads, missing or of the wrong kind, is refused in one line that names the
// member's place (a missing one: the place of its record), whatever the member.
// Each parameter: records, each with its members, or single members (`/...!`).
class ReplayMemberTest : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    test::TempFolder mDir{"brimlow-dump-shape"};
};

TEST_P(ReplayMemberTest, AMissingMemberOrOneOfTheWrongKindIsRefusedNamingItsPlace)
{
    // The torus project's frame at 1 s, lit by a point light, drawn at the size of the whole composition.
    const json light = {{"name", "Light"}, {"type", "light"}, {"lightType", "point"}};
    json dump = test::StateDump(
        test::WriteProject(mDir / "torus.json", test::TorusProject(json::object(), json::array({light}))), 128, 72);
    ASSERT_TRUE(dump.at("State").at("Lights").is_array() && !dump.at("State").at("Lights").empty());
    // A state's camera has apertures, which the reader reads, when it says it uses them.
    dump["State"]["Camera"].update(
        {{"UseNukeParameters", 1}, {"HorizontalAperture", 36.0}, {"VerticalAperture", 24.0}});
    std::vector<json::json_pointer> members;
    for (const std::string& place : GetParam()) {
        const bool alone = place.ends_with('!');
        const json::json_pointer pointer(alone ? place.substr(0, place.size() - 1) : place);
        members.push_back(pointer);
        if (!alone)
            ReadMembers(dump.at(pointer), pointer, members);
    }
    const host::EffectModule effect = test::LinkedEffectModule();
    host::Host host;
    host::EffectRunner runner(host, effect);
    cli::SetUpGlobally(runner);
    ASSERT_EQ(runner.Call(PF_Cmd_ABOUT, {.main = &TakePacker}).error, PF_Err_NONE);
    ASSERT_EQ(Checked(dump), "accepted");
    for (const json::json_pointer& member : members) {
        const json& value = dump.at(member);
        const json wrong[] = {OtherKind(value), TextForTheLastNumber(value)};
        const bool draw = member == json::json_pointer("/State/Draw") || member == json::json_pointer("/State/PreDraw");
        const bool element = dump.at(member.parent_pointer()).is_array(); // a light: without it, no light
        // The member missing, then with each wrong value.
        for (size_t change = 0; change <= std::size(wrong); ++change) {
            const bool missing = change == 0;
            if ((missing && element) || (!missing && (wrong[change - 1].is_null() || draw)))
                continue;
            json changed = dump;
            if (missing)
                changed.at(member.parent_pointer()).erase(member.back());
            else
                changed.at(member) = wrong[change - 1];
            const std::string said = Checked(changed);
            SCOPED_TRACE(member.to_string() + (missing ? " missing" : " " + wrong[change - 1].dump()));
            const std::string parent = PlaceOf(member.parent_pointer());
            const std::string expected = "not a render state dump: " +
                                         (missing ? (parent.empty() ? "" : parent + ": ") + "\"" + member.back() +
                                                        "\" is missing"
                                                  : PlaceOf(member) + ": ");
            if (missing)
                EXPECT_EQ(said, expected);
            else
                EXPECT_EQ(said.rfind(expected, 0), 0u) << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << said;
            EXPECT_EQ(missing, said.find(" was expected, not ") == std::string::npos) << said;
        }
    }
}

// The packs by a member of each kind: a number, an integer, a vector of 3 and of 4, an array
// member and one given as one number for all.
INSTANTIATE_TEST_SUITE_P(
    DumpRecords, ReplayMemberTest,
    ::testing::Values(std::vector<std::string>{"/DrawInfo"}, std::vector<std::string>{"/ImageInfo"},
                      std::vector<std::string>{"/State"},
                      std::vector<std::string>{"/State/PackedParameters/ModelCpp1!",
                                               "/State/PackedParameters/ModelCpp1/align_scale!",
                                               "/State/PackedParameters/ModelCpp1/model_showPivot!",
                                               "/State/PackedParameters/ModelCpp1/transform_position!",
                                               "/State/PackedParameters/NoiseConstants1/noise_scale!",
                                               "/State/PackedParameters/Ramps1/model_effects_splatColor_ramp!",
                                               "/State/PackedParameters/Gradients1/model_effects_splatColor_gradient!"}));

} // namespace
