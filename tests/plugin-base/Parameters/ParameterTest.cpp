// Typed parameter handles.
#include "ParameterFakes.h"

#include "PluginBase/Parameters/Parameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qe::test {
namespace {

using testing::HasSubstr;

// A current read is kept by the handle, so a later change in the host does not show. A read at a
// time asks its reader again on each call. The same rule is checked for a number, a custom text
// and a popup.
TEST(Parameter, CurrentReadsAreCachedAndReadsAtATimeAreNot)
{
    const auto manager = TestManager::Make(json::array({Entry("IntSlider", 1, {{"displayMin", {{"value", 0}}},
                                                                                 {"displayMax", {{"value", 9}}}}),
                                                          Entry("Custom", 2, {{"valueType", "Ramp"},
                                                                              {"default", json::object()},
                                                                              {"showControlIndex", 0}}),
                                                          Entry("Popup", 3, {{"enum", {{"value", {"A", "B"}}}}})}));
    FakeValues values;
    values.mInts[1] = 4;
    values.mCustoms[2] = "{}";
    values.mInts[3] = 1;
    const FakeGetter current(*manager, values);
    const FakeTemporalGetter temporal(*manager, values);

    Parameter<int> slider;
    slider.Bind(0, &current, &temporal);
    EXPECT_EQ(slider.Get(), 4);
    // The handle has already read 4, so the new 5 stays unseen by the next current read.
    values.mInts[1] = 5;
    EXPECT_EQ(slider.Get(), 4);
    // The fake temporal reader adds the time's first number to the stored value: 5 + 10 = 15, then
    // 5 + 20 = 25.
    EXPECT_EQ(slider.Get(ClipTime{10, 1, 24}), 15);
    EXPECT_EQ(slider.Get(ClipTime{20, 1, 24}), 25);
    EXPECT_EQ(temporal.mReads, 2);

    CustomParameterBase custom;
    custom.Bind(1, &current, &temporal);
    // Held by reference on purpose: the equal address below proves that the second call hands back
    // the cached string itself and not an equal copy.
    const std::string& text = custom.GetValue();
    values.mCustoms[2] = "[]";
    EXPECT_EQ(&custom.GetValue(), &text);
    EXPECT_EQ(text, "{}");
    EXPECT_EQ(custom.GetValue(ClipTime{}), "[]");

    EnumParameterBase popup;
    popup.Bind(2, &current, &temporal);
    EXPECT_EQ(popup.GetValue(), 1);
}

TEST(Parameter, ReadsWithoutTheirReaderFail)
{
    const auto manager = TestManager::Make(json::array({Entry("Checkbox", 1)}));
    FakeValues values;
    values.mBools[1] = true;
    const FakeTemporalGetter temporal(*manager, values);
    Parameter<bool> onlyTemporal;
    // With no current reader bound, reads at a time still work, so a missing reader fails on use
    // and not on binding.
    onlyTemporal.Bind(0, nullptr, &temporal);
    EXPECT_TRUE(onlyTemporal.Get(ClipTime{}));
    try {
        onlyTemporal.Get();
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to get the current value getter."));
        EXPECT_EQ(exception.GetCode(), kErrInternalStructDamaged);
    }
    const Parameter<std::filesystem::path> unbound;
    // An unbound handle also reports index 0, so the index cannot tell it apart from one bound to
    // the first entry.
    EXPECT_EQ(unbound.GetDescriptionIndex(), 0);
    try {
        unbound.Get(ClipTime{});
        ADD_FAILURE();
    } catch (const Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to get the temporal value getter."));
    }
}

} // namespace
} // namespace qe::test
