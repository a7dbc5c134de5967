/*
 * Checks how a JSON description becomes the list of parameter descriptions that a manager holds.
 * Most tests build entries with the helpers from ParameterFakes.h, let TestManager::Make run Init
 * on them, and then read flags, settings and indexes back. The failure tests construct the manager
 * and call Init themselves, because the exception is what they examine. The index test at the end
 * needs no manager and fills its descriptions by hand.
 */
#include "ParameterFakes.h"
#include "support/NestedJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qe::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Runs the entry through a whole Init as the sole parameter, so its description is at index 0 and
// the answer is whether loading gave it the Skip flag.
bool EntryIsSkipped(const json& entry)
{
    const auto manager = TestManager::Make(json::array({entry}));
    return manager->GetDescriptions()[0].HasFlag(ParameterDefinitionFlag::Skip);
}

TEST(ParameterDescription, SkipListsDecideWhetherTheHostHasTheParameter)
{
    // An API list skips the entry when it names AE, and null skips nothing. For editors, null and
    // an empty list both skip. A negated name keeps the entry for that editor, so "!DaVinci" alone
    // skips here and "!AE" does not. Mixed lists are the delicate cases: {"AE", "!Nuke"} skips,
    // while {"Nuke", "!Nuke"} does not.
    const std::pair<json, bool> cases[] = {
        {{{"skipAPI", {"FxPlug", "OpenFX", "QE"}}}, false},
        {{{"skipAPI", {"OpenFX", "AE"}}}, true},
        {{{"skipAPI", nullptr}}, false},
        {{{"skipEditor", json::array()}}, true},
        {{{"skipEditor", nullptr}}, true},
        {{{"skipEditor", {"!DaVinci"}}}, true},
        {{{"skipEditor", {"!AE"}}}, false},
        {{{"skipEditor", {"Nuke"}}}, false},
        {{{"skipEditor", {"Nuke", "!Nuke"}}}, false},
        {{{"skipEditor", {"AE", "!Nuke"}}}, true},
        {{{"skipEditor", {"!Nuke", "!AE"}}}, false},
        {{{"skipConfigs", {"Debug"}}}, false},
        {{{"skipConfigs", {"Release"}}}, true},
    };
    for (const auto& [keys, skipped] : cases)
        EXPECT_EQ(EntryIsSkipped(Entry("Checkbox", 1, keys)), skipped) << keys.dump();
    // This control type is skipped without a skip key in its entry.
    EXPECT_TRUE(EntryIsSkipped(Entry("OutputDepth", 1)));
}

TEST(ParameterDescription, SkipIsAddedOnceAfterTheDescribedFlags)
{
    // Both skipAPI and skipConfigs match here, yet one Skip is expected. The repeated XCoordinate
    // shows that described flags are kept as written, duplicates included.
    const auto manager = TestManager::Make(json::array(
        {Entry("Checkbox", 1, {{"flags", {"XCoordinate", "XCoordinate"}}, {"skipAPI", {"AE"}}, {"skipConfigs", {"Release"}}})}));
    EXPECT_THAT(manager->GetDescriptions()[0].mFlags,
                ElementsAre(ParameterDefinitionFlag::XCoordinate, ParameterDefinitionFlag::XCoordinate,
                            ParameterDefinitionFlag::Skip));
}

TEST(ParameterDescription, AbsentRangesAreOpenAndPrecisionIsOne)
{
    // The first entry has an explicit null precision, which must act like a missing key. The
    // second gives validMin but not validMax, so each bound has to fall back on its own.
    const auto manager = TestManager::Make(json::array(
        {FloatSlider(1, {{"precision", nullptr}}),
         Entry("IntSlider", 2, {{"displayMin", {{"value", 0}}}, {"displayMax", {{"value", 10}}}, {"validMin", {{"value", -3}}}}),
         Entry("Angle", 3)}));
    const auto& descriptions = manager->GetDescriptions();
    const auto& slider = descriptions[0].GetSettings<ParameterFloatSliderSettings>();
    // Exact comparison is fine because these literals convert to the lowest and the largest finite
    // double, with no arithmetic in between.
    EXPECT_EQ(slider.mValidMin, -1.7976931348623157e308);
    EXPECT_EQ(slider.mValidMax, 1.7976931348623157e308);
    EXPECT_EQ(slider.mPrecision, 1);
    const auto& intSlider = descriptions[1].GetSettings<ParameterIntSliderSettings>();
    EXPECT_EQ(intSlider.mValidMin, -3);
    // An integer slider falls back to the largest int32_t rather than to a floating-point limit.
    EXPECT_EQ(intSlider.mValidMax, 2147483647);
    EXPECT_EQ(intSlider.mDisplayMax, 10);
    EXPECT_EQ(descriptions[2].GetSettings<ParameterAngleSettings>().mValidMin, -1.7976931348623157e308);
}

TEST(ParameterDescription, EntryFieldsAndControlSettingsAreLoaded)
{
    const auto manager = TestManager::Make(json::array(
        {Entry("Popup", 7, {{"enum", {{"value", {"Sphere", "Box"}}}}, {"extra", {{"a", 1}, {"b", 2}}}}),
         Entry("Button", 8, {{"label", {{"value", "Null Object"}}}}), Entry("Checkbox", 9)}));
    const auto& popup = manager->GetDescriptions()[0];
    EXPECT_EQ(popup.mDescriptionIndex, 0);
    EXPECT_EQ(popup.mValueType, ParameterValueType::Enum);
    EXPECT_EQ(popup.mIdText, "7");
    EXPECT_EQ(popup.mFullName, "Popup7");
    // The extra object is kept as text with line breaks but no indentation, so a change of the
    // dump format shows up here.
    EXPECT_EQ(popup.mExtra, "{\n\"a\": 1,\n\"b\": 2\n}");
    EXPECT_THAT(popup.GetSettings<ParameterPopupSettings>().mNames, ElementsAre("Sphere", "Box"));
    // Button and Checkbox share one settings type, so the same field serves both.
    EXPECT_EQ(manager->GetDescriptions()[1].GetSettings<ParameterButtonCheckboxSettings>().mLabel, "Null Object");
    EXPECT_EQ(manager->GetDescriptions()[2].GetSettings<ParameterButtonCheckboxSettings>().mLabel, "");
}

TEST(ParameterDescription, CompositesLoadTheirSubControlsUnderTheirOwnIndex)
{
    // Point3(10) takes the ids 10 to 14 and Angle3D(20) the ids 20 to 23. The leading Checkbox
    // moves the point to index 1, so a sub-control index left at 0 would be noticed.
    const auto manager = TestManager::Make(json::array({Entry("Checkbox", 1), Point3(10), Angle3D(20)}));
    const auto& point = manager->GetDescriptions()[1];
    const auto& settings = point.GetSettings<ParameterPoint3Settings>();
    EXPECT_EQ(settings.mMode, 0);
    EXPECT_EQ(settings.mZ.mDescriptionIndex, 1);
    EXPECT_EQ(settings.mZ.mUniqueID, 14);
    EXPECT_TRUE(settings.mZ.HasFlag(ParameterDefinitionFlag::ZCoordinate));
    // Looking up a sub-control's id gives the composite that owns it: 12 is the x slider and 11
    // the xy point, and both lead to the description of id 10.
    EXPECT_EQ(&manager->GetDescriptionByNumId(12), &point);
    EXPECT_EQ(&manager->GetDescriptionByStrId("11"), &point);
    EXPECT_EQ(manager->GetDescriptions()[2].GetSettings<ParameterAngle3DSettings>().mMode, 1);
}

TEST(ParameterDescription, InvalidDocumentsFailInit)
{
    // Errors found by the loader itself arrive as Exception with a code and a message naming the
    // bad text. Control names are case-sensitive, so "checkbox" is refused.
    const std::pair<json, std::string> cases[] = {
        {Entry("checkbox", 1), "Failed to get a control type from string checkbox"},
        {Entry("Checkbox", 1, {{"flags", {"Expanded"}}}), "Failed to get a parameter flag from string Expanded"},
        {Entry("Custom", 1, {{"valueType", "Curve"}}), "Failed to find custom parameter of type \"Curve\""},
    };
    for (const auto& [entry, message] : cases) {
        TestManager manager(json::array({entry}));
        try {
            manager.Init();
            // Reached when Init accepts the entry, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << entry.dump();
        } catch (const Exception& exception) {
            EXPECT_THAT(exception.what(), HasSubstr(message));
            EXPECT_EQ(exception.GetCode(), kErrInternalStructDamaged);
        }
    }
    // The JSON library's own errors: a missing required key, a value of the wrong type, bad text.
    const json libraryErrors[] = {
        json{{"control", "Checkbox"}, {"uniqueID", 1}, {"fullName", "a"}, {"hint", "a"}},
        Entry("Checkbox", 1, {{"uniqueID", "1"}}),
        Entry("Checkbox", 1, {{"skipAPI", {1}}}),
        Entry("FloatSlider", 1),
        Entry("Custom", 1, {{"valueType", "Ramp"}, {"default", json::object()}}),
    };
    // json::exception is the base of the library's error types, so a missing key and a wrong type
    // are both accepted here.
    for (const auto& entry : libraryErrors) {
        TestManager manager(json::array({entry}));
        EXPECT_THROW(manager.Init(), json::exception) << entry.dump();
    }
    // The explicit std::string selects the constructor that keeps the text as it is. A bare
    // literal would convert to json just as well, and the call would be ambiguous.
    TestManager broken(std::string("{\"parameters\": ["));
    EXPECT_THROW(broken.Init(), json::parse_error);
    TestManager deep("{\"parameters\": " + brimlow::test::NestedArrays(100000) + "}");
    EXPECT_THROW(deep.Init(), json::parse_error) << "nested past the bound of every text read";
}

TEST(ParameterDescription, AUniqueIdUsedTwiceFailsInit)
{
    // Also between an entry and another entry's sub-control.
    for (const json& parameters : {json::array({Entry("Checkbox", 5), Entry("Button", 5)}),
                                   json::array({Point3(1), Entry("Checkbox", 3)})}) {
        // In the second document Point3(1) already holds the ids 1 to 5, so Checkbox 3 collides
        // with its x slider.
        TestManager manager(parameters);
        try {
            manager.Init();
            ADD_FAILURE() << parameters.dump();
        } catch (const Exception& exception) {
            // Sub-controls are registered under their composite's index, so the message names
            // description 0 in both documents.
            EXPECT_THAT(exception.what(), HasSubstr("is already used by description 0"));
        }
    }
}

TEST(ParameterDescription, AssignParameterIndexReturnsTheNextFreeIndex)
{
    // Makes a description that owns the given settings, without a manager or JSON.
    const auto make = [](ControlType control, UniquePtr<ParameterSettings> settings) {
        ParameterDescription description;
        description.mControl = control;
        description.mSettings = std::move(settings);
        return description;
    };
    auto point = make(ControlType::Point3, MakeUnique<ParameterPoint3Settings>());
    // The reference stays valid while point owns the settings, so the mode can be changed between
    // calls. The cast throws if the type is wrong.
    auto& pointSettings = dynamic_cast<ParameterPoint3Settings&>(*point.mSettings);
    // Pairs of mode and expected result. From index 4, mode 0 takes one index and returns 5, and
    // mode 1 takes two and returns 6.
    const std::pair<int32_t, int32_t> pointModes[] = {{0, 5}, {1, 6}};
    for (const auto& [mode, next] : pointModes) {
        pointSettings.mMode = mode;
        EXPECT_EQ(point.AssignParameterIndex(4), next) << mode;
        EXPECT_EQ(point.mParameterIndex, 4);
    }
    // An unknown mode has to throw, since a guessed count would shift the indexes of the
    // parameters after it.
    pointSettings.mMode = 2;
    EXPECT_THROW(point.AssignParameterIndex(4), Exception);
    EXPECT_EQ(make(ControlType::Angle3D, MakeUnique<ParameterAngle3DSettings>()).AssignParameterIndex(4), 7);
    // A control that takes one index must work without settings, hence the null pointer.
    EXPECT_EQ(make(ControlType::Checkbox, nullptr).AssignParameterIndex(4), 5);
}

} // namespace
} // namespace qe::test
