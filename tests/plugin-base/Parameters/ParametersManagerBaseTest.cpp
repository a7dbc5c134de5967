/*
 * Builds a manager from one shared sample description and checks what it does with it as a whole:
 * numbering and defining host parameters, writing defaults, dumping and loading JSON, running
 * change handlers and UI rules, and looking entries up. The manager holds the description, while
 * values go in and out through fake getters and setters over a plain value store, whose write log
 * shows what reached the host and in which order. A recording definer does the same for define
 * calls. Many expected numbers depend on the order of the sample's entries, so a change there
 * touches most of the tests.
 */
#include "ParameterFakes.h"
#include "support/NestedJson.h"

#include "PluginBase/Parameters/ParameterDefiner.h"
#include "PluginBase/Parameters/ParameterInitialProperties.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qe::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Writes each define call as a line of text.
class RecordingDefiner final : public ParameterDefiner {
public:
    // Kept in call order, because the order in which parameters are defined is itself checked.
    std::vector<std::string> mCalls;

    void DefineSource(const ParameterDescription& d) override { Add("source", d); }
    void DefineClip(const ParameterDescription& d) override { Add("clip", d); }
    void DefineGroupBegin(const ParameterDescription& d) override { Add("groupBegin", d); }
    void DefineGroupEnd(const ParameterDescription& d) override { Add("groupEnd", d); }
    void DefineIntSlider(const ParameterDescription& d, int validMin, int validMax, int displayMin, int displayMax) override
    {
        Add("int", d, fmt::format("{} {} {} {}", validMin, validMax, displayMin, displayMax));
    }
    // The unnamed arguments are left out of the log, so the tests say nothing about the valid
    // range of float sliders; the same holds for angles.
    void DefineFloatSlider(const ParameterDescription& d, double, double, double displayMin, double displayMax,
                           int precision, double defaultValue) override
    {
        Add("float", d, fmt::format("{} {} {} {}", displayMin, displayMax, precision, defaultValue));
    }
    void DefineAngle(const ParameterDescription& d, double, double, double defaultValue) override
    {
        Add("angle", d, fmt::format("{}", defaultValue));
    }
    // Present to satisfy the interface. The sample's Angle3D arrives as three separate angle
    // calls, so this line of text is not among the expected ones.
    void DefineAngle3D(const ParameterDescription& d) override { Add("angle3D", d); }
    void DefineColor(const ParameterDescription& d) override { Add("color", d); }
    void DefinePoint2(const ParameterDescription& d, float x, float y) override { Add("point2", d, fmt::format("{} {}", x, y)); }
    void DefinePoint3(const ParameterDescription& d, float x, float y, float z) override
    {
        Add("point3", d, fmt::format("{} {} {}", x, y, z));
    }
    void DefineButton(const ParameterDescription& d, const std::string& label) override { Add("button", d, label); }
    void DefineCheckbox(const ParameterDescription& d, const std::string& label) override { Add("checkbox", d, label); }
    void DefineFilePath(const ParameterDescription& d) override { Add("path", d); }
    void DefinePopup(const ParameterDescription& d, const std::vector<std::string>& names) override
    {
        Add("popup", d, fmt::format("{}", fmt::join(names, "|")));
    }
    void DefineCustom(const ParameterDescription& d, const ParameterCustomSettings& settings) override
    {
        Add("custom", d, settings.mTypeName);
    }

private:
    void Add(const char* kind, const ParameterDescription& d, const std::string& details = {})
    {
        // The form is kind, unique id, @ and host index, then the details. The separating space is
        // added only when there are details, so a group reads "groupBegin 1 @1" with no trailing
        // space.
        mCalls.push_back(fmt::format("{} {} @{}{}{}", kind, d.mUniqueID, d.mParameterIndex, details.empty() ? "" : " ",
                                     details));
    }
};

const json kRampDefault = {{"interpolation", 0}, {"keys", {{0.0, 1.0}, {1.0, 0.0}}}, {"type", 0}};

// A small description with one of each kind of entry, nested groups and skipped entries.
json SampleParameters()
{
    // Three numberings meet here: the position in this array, the unique id given to each entry,
    // and the host index. The checkbox with id 13 is at position 6 and gets host index 8. The gaps
    // in the ids belong to sub-controls: 4 to 7 to the Point3 and 9 to 11 to the Angle3D.
    return json::array({
        Entry("SourceClip", 100),
        Entry("GroupBegin", 1),
        FloatSlider(2, {{"flags", {"DisplayPercent"}}, {"default", {{"value", 100}}}}),
        Point3(3, {{"defaultCameraOffset", {{"value", true}}}}),
        Angle3D(8, {{"defaultX", {{"value", -45}}}}),
        Entry("GroupBegin", 12),
        Entry("Checkbox", 13, {{"default", {{"value", true}}}}),
        Entry("Checkbox", 14, {{"skipAPI", {"AE"}}, {"default", {{"value", true}}}}),
        Entry("GroupEnd", 15),
        Entry("Popup", 16, {{"enum", {{"value", {"Sphere", "Box"}}}}, {"default", {{"value", 1}}}}),
        Entry("Custom", 17, {{"valueType", "Ramp"}, {"default", kRampDefault}, {"showControlIndex", 7}}),
        Entry("GroupEnd", 18),
        Entry("IntSlider", 19, {{"displayMin", {{"value", 0}}}, {"displayMax", {{"value", 3}}}, {"default", {{"value", 3}}}}),
        Entry("FilePath", 20),
        Entry("Point2", 21, {{"defaultX", {{"value", 0.25}}}}),
    });
}

// The input entry in front takes index 0, and each later entry that is not skipped takes the next
// free one.
TEST(ParametersManagerBase, HostIndicesFollowTheDescriptionOrder)
{
    const auto manager = TestManager::Make(SampleParameters());
    std::vector<int32_t> indices;
    for (const auto& description : manager->GetDescriptions())
        indices.push_back(description.mParameterIndex);
    // The Angle3D takes three indices (4 to 6), the skipped checkbox none.
    EXPECT_THAT(indices, ElementsAre(0, 1, 2, 3, 4, 7, 8, -1, 9, 10, 11, 12, 13, 14, 15));
    // The last entry, the Point2, has index 15, so 16 is the first free index.
    EXPECT_EQ(manager->GetNextParameterIndex(), 16);
    // Each of the three host angles leads back to the one description they came from, so code that
    // gets an index from the host finds the composite.
    for (int32_t hostIndex : {4, 5, 6})
        EXPECT_EQ(manager->GetDescriptionByParameterIndex(hostIndex).mUniqueID, 8) << hostIndex;
    EXPECT_THROW(manager->GetDescriptionByParameterIndex(16), Exception);

    // Without an input entry in front the first entry takes index 1.
    const auto plain = TestManager::Make(json::array({Entry("Checkbox", 1), Entry("Checkbox", 2)}));
    // Index 0 stays reserved for the input even when the description has no input entry.
    EXPECT_EQ(plain->GetDescriptions()[0].mParameterIndex, 1);
    EXPECT_EQ(plain->GetDescriptions()[1].mParameterIndex, 2);
}

// The host gets one define call for each of its parameters, in index order, so the skipped
// checkbox 14 is absent and the Angle3D appears as three angles.
TEST(ParametersManagerBase, DefineHandsEveryHostParameterToTheDefinerWithItsDefaults)
{
    const auto manager = TestManager::Make(SampleParameters());
    RecordingDefiner definer;
    manager->Define(definer);
    // The percent slider shows 0 to 100 but gets the default 1, the fraction for 100. The int
    // slider gives no valid limits and gets the whole range of int.
    EXPECT_THAT(definer.mCalls,
                ElementsAre("source 100 @0", "groupBegin 1 @1", "float 2 @2 0 100 1 1", "point3 3 @3 0.5 0.5 0",
                            "angle 9 @4 -45", "angle 10 @5 0", "angle 11 @6 0", "groupBegin 12 @7", "checkbox 13 @8",
                            "groupEnd 15 @9", "popup 16 @10 Sphere|Box", "custom 17 @11 Ramp", "groupEnd 18 @12",
                            "int 19 @13 -2147483648 2147483647 0 3", "path 20 @14", "point2 21 @15 0.25 0"));
}

// The second argument is the position of a group's begin entry, and -1 stands for the whole
// description. Skipped entries inside the range are passed over without ending it.
TEST(ParametersManagerBase, ApplyDefaultValuesWritesAllOrOneGroup)
{
    const auto manager = TestManager::Make(SampleParameters());
    FakeValues all;
    manager->ApplyDefaultValues(FakeSetter(*manager, all), -1);
    // The skipped checkbox (14) is passed but not written; the Point2 (21) is not reset.
    EXPECT_THAT(all.mWrites, ElementsAre("double 2", "vec3 3", "double 9", "double 10", "double 11", "bool 13",
                                         "enum 16", "custom Ramp 17", "int 19", "path 20"));
    // The stored default of 100 percent reaches the host as the fraction 1.0, the same value that
    // the definer gets.
    EXPECT_DOUBLE_EQ(all.mDoubles.at(2), 1.0);
    EXPECT_EQ(all.mVec3s.at(3), glm::vec3(0.5f, 0.5f, 0.0f));
    // A custom default is handed to the host as JSON text, so the comparison is with the dumped
    // form.
    EXPECT_EQ(all.mCustoms.at(17), kRampDefault.dump());

    FakeValues inner;
    // Position 5 is the inner group. Of its two checkboxes, one is skipped, which leaves a single
    // write.
    manager->ApplyDefaultValues(FakeSetter(*manager, inner), 5);
    EXPECT_THAT(inner.mWrites, ElementsAre("bool 13"));
    FakeValues outer;
    manager->ApplyDefaultValues(FakeSetter(*manager, outer), 1);
    // The outer group runs from position 1 to 11 and includes the nested one: slider, point, three
    // angles, checkbox, popup and custom value make 8 writes. The int slider and the path come
    // after its end.
    EXPECT_EQ(outer.mWrites.size(), 8u);
    FakeValues none;
    // The last position is 14. One past the end writes nothing and does not throw, unlike the
    // getters and setters, which refuse such a position.
    manager->ApplyDefaultValues(FakeSetter(*manager, none), 15);
    EXPECT_TRUE(none.mWrites.empty());
}

// A dump stores raw values, so a point does not depend on the scene size. Group entries, the
// input, the skipped checkbox and the Point2 leave no element.
TEST(ParametersManagerBase, DumpJsonWritesHostParametersOfAllOrOneGroup)
{
    const auto manager = TestManager::Make(SampleParameters());
    FakeValues values;
    values.mDoubles[2] = 0.5;
    // With the scales set below this is written as 960 / 1920, 540 / 1080 and 100 / 1080, which is
    // (0.5, 0.5, 0.0926).
    values.mVec3s[3] = {960.0f, 540.0f, 100.0f};
    values.mBools[13] = true;
    values.mInts[16] = 1;
    values.mCustoms[17] = kRampDefault.dump();
    values.mInts[19] = 2;
    // The Angle3D with id 8 has no stored values at all and is still dumped, as three zeros under
    // its own id and not under those of its angles.
    values.mPaths[20] = "/models/a.ply";
    SpatialValues spatial;
    spatial.mUseRelativeScale = true;
    spatial.mRelativeScale = {1.0f / 1920, 1.0f / 1080, 1.0f / 1080};
    const json dump = manager->DumpJson(FakeGetter(*manager, values, spatial), -1);
    const json expected = json::parse(R"([{"id":2,"value":0.5},{"id":3,"value":[0.5,0.5,0.09259259]},
        {"id":8,"value":[0.0,0.0,0.0]},{"id":13,"value":true},{"id":16,"value":1},
        {"id":17,"value":{"interpolation":0,"keys":[[0.0,1.0],[1.0,0.0]],"type":0}},{"id":19,"value":2},
        {"id":20,"value":"/models/a.ply"}])");
    // This must stop the test on a mismatch, since the loop below uses the same index for both
    // arrays.
    ASSERT_EQ(dump.size(), expected.size()) << dump.dump();
    for (size_t i = 0; i < dump.size(); ++i) {
        EXPECT_EQ(dump[i]["id"], expected[i]["id"]);
        // Vectors went through float scales and are compared with a tolerance. The other values,
        // including the custom object, have to match exactly.
        if (dump[i]["value"].is_array() && dump[i]["value"][0].is_number())
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(dump[i]["value"][c].get<double>(), expected[i]["value"][c].get<double>(), 1e-6);
        else
            EXPECT_EQ(dump[i]["value"], expected[i]["value"]) << i;
    }
    EXPECT_EQ(manager->DumpJson(FakeGetter(*manager, values), 5), json::parse(R"([{"id":13,"value":true}])"));
    // Position 14 is the Point2 and not the beginning of a group, so the result is an empty array
    // and not an error or a dump of everything.
    EXPECT_EQ(manager->DumpJson(FakeGetter(*manager, values), 14), json::array());

    // A custom value's text nested past the bound of every text read is refused as it is read.
    values.mCustoms[17] = brimlow::test::NestedArrays(100000);
    try {
        manager->DumpJson(FakeGetter(*manager, values), -1);
        ADD_FAILURE() << "dumped";
    } catch (const json::parse_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("at line 1, column 513: arrays and objects nest more than 512 levels deep"));
    }
}

// A dump from one store is loaded into an empty one and dumped again. Comparing the dumps and not
// the stores covers what a document carries, whatever else the stores hold.
TEST(ParametersManagerBase, LoadJsonRestoresADumpAndSkipsUnknownIds)
{
    const auto manager = TestManager::Make(SampleParameters());
    FakeValues source;
    source.mDoubles[2] = 0.25;
    source.mVec3s[3] = {1.0f, 2.0f, 3.0f};
    // Set through the id of the first angle; the dump gathers it into the element of the Angle3D,
    // and loading has to spread it out again.
    source.mDoubles[9] = 0.5;
    source.mBools[13] = true;
    source.mInts[16] = 1;
    source.mCustoms[17] = kRampDefault.dump();
    source.mInts[19] = 3;
    source.mPaths[20] = "/a b/ü.ply";
    json dump = manager->DumpJson(FakeGetter(*manager, source), -1);
    // An id that the description does not know is passed over, and the elements before it still
    // load.
    dump.push_back({{"id", 999}, {"value", 1}});
    FakeValues target;
    manager->LoadJson(FakeSetter(*manager, target), dump);
    EXPECT_EQ(manager->DumpJson(FakeGetter(*manager, target), -1), manager->DumpJson(FakeGetter(*manager, source), -1));

    // A sub-control's id sets its composite, as the composite's value type.
    FakeValues viaSubControl;
    // Id 5 is a part of the Point3 with id 3. The value has to be a whole vector, and it is stored
    // under 3, not under 5.
    manager->LoadJson(FakeSetter(*manager, viaSubControl), json::parse(R"([{"id":5,"value":[7,8,9]}])"));
    EXPECT_EQ(viaSubControl.mVec3s.at(3), glm::vec3(7.0f, 8.0f, 9.0f));

    FakeValues nothing;
    // Null and an empty object both count as a document with no values. An object with content is
    // refused as a wrong type.
    manager->LoadJson(FakeSetter(*manager, nothing), json());
    manager->LoadJson(FakeSetter(*manager, nothing), json::object());
    EXPECT_TRUE(nothing.mWrites.empty());
    EXPECT_THROW(manager->LoadJson(FakeSetter(*manager, nothing), json::parse(R"({"id":2})")), json::type_error);
}

// Loading is all or nothing: every element is checked before the first write, so an error late in
// the document cannot leave the host with half of it.
TEST(ParametersManagerBase, LoadJsonWithAWrongTypeChangesNothing)
{
    const auto manager = TestManager::Make(SampleParameters());
    FakeValues values;
    // The first two elements are valid and come before the bad one. Writing while reading would
    // already have stored both.
    const json document = json::parse(R"([{"id":2,"value":0.5},{"id":13,"value":true},{"id":19,"value":"three"}])");
    EXPECT_THROW(manager->LoadJson(FakeSetter(*manager, values), document), json::type_error);
    EXPECT_TRUE(values.mWrites.empty());
    // A vector with two of its three components fails in the same way, again behind a value that
    // could have been set.
    const json shortVector = json::parse(R"([{"id":2,"value":0.5},{"id":3,"value":[1,2]}])");
    EXPECT_THROW(manager->LoadJson(FakeSetter(*manager, values), shortVector), json::exception);
    EXPECT_TRUE(values.mWrites.empty());
    // A custom value's text that its type cannot read, after a value that could be set.
    const json unreadableRamp =
        json::parse(R"([{"id":2,"value":0.5},{"id":17,"value":{"interpolation":[[0,1]],"keys":[],"type":0}}])");
    // This element is valid JSON but has an array where the ramp's default has a number, so the
    // check has to go as far as reading the value as its own type.
    EXPECT_THROW(manager->LoadJson(FakeSetter(*manager, values), unreadableRamp), json::exception);
    EXPECT_TRUE(values.mWrites.empty());
}

// Handlers are kept by index, with one for each. Registering a second one for the same index is an
// error and leaves the first in place.
TEST(ParametersManagerBase, ChangeHandlersRunForTheirIndexOnly)
{
    auto manager = TestManager::Make(SampleParameters());
    std::vector<int32_t> calls;
    // The lambda refers to the local vector, so the vector has to live for as long as a change may
    // be reported.
    manager->RegisterParameterChangedHandler(
        6, [&calls](const ParameterCurrentValueGetter&, const ParameterValueSetter&, int32_t index) { calls.push_back(index); });
    try {
        // The index is already taken, so even an empty handler is refused and does not clear the
        // first one.
        manager->RegisterParameterChangedHandler(6, {});
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("UpdateUI handler for parameter 6 already registered"));
    }
    FakeValues values;
    manager->ParameterChanged(FakeGetter(*manager, values), FakeSetter(*manager, values), 6);
    // No handler is registered for 7, so reporting it is harmless and adds nothing to the list.
    manager->ParameterChanged(FakeGetter(*manager, values), FakeSetter(*manager, values), 7);
    EXPECT_THAT(calls, ElementsAre(6));
}

// The UI rules run on the default values, before any host values exist, and the result answers
// questions about labels, visibility and enabling for each description.
TEST(ParametersManagerBase, InitialPropertiesRunTheUIRulesOnTheDefaults)
{
    auto manager = TestManager::Make(SampleParameters());
    manager->RegisterUIFunction([](const ParameterCurrentValueGetter& getter, ParameterProperties& properties) {
        const auto& descriptions = getter.GetDescriptions();
        // The argument is a position in the description, as for the getter's reads; here position
        // and unique id happen to be equal.
        properties.SetLabel(descriptions.GetDesc(2), "Renamed");
        properties.Show(descriptions.GetDesc(3), !getter.GetBool(6)); // hidden: the checkbox defaults to on
        properties.Enable(descriptions.GetDesc(4), false);
    });
    const auto properties = manager->MakeInitialProperties();
    const auto& descriptions = manager->GetDescriptions();
    EXPECT_EQ(properties->GetLabel(descriptions[2]), "Renamed");
    // No rule touches this entry, so it keeps its own name as the label and stays visible.
    EXPECT_EQ(properties->GetLabel(descriptions[6]), "Checkbox13");
    EXPECT_FALSE(properties->IsVisible(descriptions[3]));
    EXPECT_TRUE(properties->IsVisible(descriptions[6]));
    EXPECT_FALSE(properties->IsEnabled(descriptions[4]));
    // The Angle3D stands in the host for its X angle: its label is the X angle's.
    EXPECT_EQ(properties->GetLabel(descriptions[4]), "Angle9");
    EXPECT_TRUE(properties->IsEnabled(descriptions[1]));
    ParameterDescription unknown;
    // Answers are found by unique id, so a description that the manager did not hold has no entry
    // and the query throws.
    unknown.mUniqueID = 12345;
    EXPECT_THROW(properties->IsVisible(unknown), std::out_of_range);
}

// Lookups by id also accept the ids of sub-controls: 10 is one of the Angle3D's angles, and the
// search returns the composite with id 8.
TEST(ParametersManagerBase, LookupsByIdName)
{
    const auto manager = TestManager::Make(SampleParameters());
    EXPECT_TRUE(manager->HasParameterWithNumId(10));
    EXPECT_FALSE(manager->HasParameterWithNumId(11111));
    EXPECT_EQ(manager->GetDescriptionByNumId(10).mUniqueID, 8);
    try {
        // Asking for an unknown id throws with the id in the message, so code unsure of an id has
        // to ask HasParameterWithNumId first.
        manager->GetDescriptionByNumId(11111);
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to find a parameter description by a parameter numeric id 11111"));
    }
    EXPECT_THROW(manager->GetDescriptionByStrId("11111"), Exception);
}

} // namespace
} // namespace qe::test
