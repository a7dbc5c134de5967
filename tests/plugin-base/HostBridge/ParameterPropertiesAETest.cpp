// How the effect's UI rules change a parameter's enabled state and name through the host, inside
// the host's UI update: a change reaches the host and asks it to render again; the same state
// changes nothing; a refusal of the host fails the update.
#include "HostBridgeFixture.h"

#include <algorithm>

namespace brimlow::test {
namespace {

// Puts a test's own rule into the host's UI update, then compares what the host holds, logs and is
// asked to do afterwards.
class ParameterPropertiesAETest : public HostBridgeTest {
protected:
    // Runs `rule` on the description of a host parameter during one UI update of the host.
    host::CallResult UpdateUI(PF_ParamIndex index,
                              std::function<void(qe::ParameterProperties&, const qe::ParameterDescription&)> rule)
    {
        // The description index can be looked up only inside a host call, so it is worked out here
        // and not before the update. The captured references hold because the update runs to its
        // end before this function returns.
        Probe().updateUI = [&](const qe::ParameterCurrentValueGetter& getter, qe::ParameterProperties& properties) {
            rule(properties, getter.GetDescriptions().GetDesc(DescriptionIndex(index)));
        };
        // Drops entries of earlier updates, so that LogMentions answers for this one alone.
        mHost.GetLog().Clear();
        host::CallResult result = mRunner.UpdateParamsUI(*mInstance);
        // The hook refers to this function's parameters and must not outlive them.
        Probe().updateUI = nullptr;
        return result;
    }

    bool LogMentions(const std::string& text)
    {
        const std::vector<std::string> log = mHost.GetLog().GetEntries();
        return std::any_of(log.begin(), log.end(), [&](const std::string& entry) { return entry.find(text) != entry.npos; });
    }
};

TEST_F(ParameterPropertiesAETest, EnableAndLabelReachTheHostOnlyWhenTheyChangeSomething)
{
    const PF_ParamIndex scale = HostIndex("1 Align Scale");
    const std::string name = mInstance->parameterStreams[static_cast<size_t>(scale)]->GetName();
    mRunner.UpdateParamsUI(*mInstance); // the effect's own rules hide what a new instance does not show
    // A settled start: a render request seen in a step below then comes from that step and not
    // from the effect's own rules.
    ASSERT_EQ(mRunner.UpdateParamsUI(*mInstance).out.out_flags & PF_OutFlag_FORCE_RERENDER, 0)
        << "the effect's own rules have nothing more to change";
    // Each step starts from the state the one before left: the first changes both, the second
    // repeats it, the third restores only the name and the fourth only the enabled state.
    const struct {
        bool enabled;
        std::string label;
        bool enabledChanges;
        bool labelChanges;
    } steps[] = {
        {false, "Scale (locked)", true, true},
        {false, "Scale (locked)", false, false},
        {false, name, false, true},
        {true, name, true, false},
    };
    for (const auto& step : steps) {
        const host::CallResult result = UpdateUI(scale, [&](qe::ParameterProperties& properties,
                                                              const qe::ParameterDescription& description) {
            const bool before = properties.IsEnabled(description);
            properties.Enable(description, step.enabled);
            // Enable does not show in IsEnabled during the same call, whereas a new label is read
            // back at once.
            EXPECT_EQ(properties.IsEnabled(description), before) << "the call's own record keeps its state";
            properties.SetLabel(description, step.label);
            EXPECT_EQ(properties.GetLabel(description), step.label);
        });
        ASSERT_EQ(result.error, PF_Err_NONE) << result.message;
        const PF_ParamDef& value = mInstance->values[static_cast<size_t>(scale)];
        EXPECT_EQ((value.ui_flags & PF_PUI_DISABLED) == 0, step.enabled) << step.label;
        EXPECT_EQ(mInstance->parameterStreams[static_cast<size_t>(scale)]->GetName(), step.label);
        // Only a change of the enabled state goes through PF_UpdateParamUI; the third step, a
        // change of name alone, logs no such entry but still asks for a render.
        EXPECT_EQ(LogMentions("ui flags"), step.enabledChanges) << "PF_UpdateParamUI called: " << step.label;
        if (step.enabledChanges) {
            EXPECT_NE(value.flags & PF_ParamFlag_START_COLLAPSED, 0) << "the copy the host takes starts collapsed";
        }
        EXPECT_EQ((result.out.out_flags & PF_OutFlag_FORCE_RERENDER) != 0, step.enabledChanges || step.labelChanges)
            << step.label;
    }
}

TEST_F(ParameterPropertiesAETest, AHostThatRefusesTheUIUpdateFailsItWithItsCode)
{
    const PF_ParamIndex scale = HostIndex("1 Align Scale");
    mHost.FailCalls("PF_UpdateParamUI", PF_Err_BAD_CALLBACK_PARAM);
    const host::CallResult result =
        UpdateUI(scale, [](qe::ParameterProperties& properties, const qe::ParameterDescription& description) {
            properties.Enable(description, false);
        });
    EXPECT_EQ(result.error, PF_Err_BAD_CALLBACK_PARAM);
    // The expected text spells out the refused call with its arguments, so a change to their
    // spelling there must be made here too.
    EXPECT_NE(result.message.find("\"Failed to call AEGPSuites().ParamUtilsSuite3()->PF_UpdateParamUI( "
                                  "InData()->effect_ref, parameterIndex, &def)\""),
              std::string::npos)
        << result.message;
    // Nothing changed in the host, so no new render is asked for and the parameter stays enabled.
    EXPECT_EQ(result.out.out_flags & PF_OutFlag_FORCE_RERENDER, 0);
    EXPECT_EQ(mInstance->values[static_cast<size_t>(scale)].ui_flags & PF_PUI_DISABLED, 0);
}

} // namespace
} // namespace brimlow::test
