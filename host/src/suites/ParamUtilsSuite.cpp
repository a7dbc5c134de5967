// PF Param Utils Suite: the effect changes how a parameter shows (name, flags, enabled state).

#include "Guarded.h"
#include "SuiteEntry.h"

#include "BrimlowHost/project/EffectInstance.h"

#include "ae/EffectSuites.h"

#include <cstring>
#include <fmt/format.h>

namespace brimlow::host {

namespace {

// The commands in which the host lets an effect change how its controls show.
bool MayUpdateUI(PF_Cmd cmd)
{
    return cmd == PF_Cmd_UPDATE_PARAMS_UI || cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_EVENT;
}

// The host's own records of the call may not be passed back: the effect passes a copy.
bool IsCallRecord(const EffectRefData& ref, const PF_ParamDef* def)
{
    if (ref.params == nullptr)
        return false;
    for (size_t index = 0; index < ref.instance->values.size(); ++index)
        if (ref.params[index] == def)
            return true;
    return false;
}

// Takes effect from the effect's next call on, as the host redraws the controls after this one.
PF_Err UpdateParamUI(PF_ProgPtr effectRef, PF_ParamIndex index, const PF_ParamDef* def)
{
    BRIMLOW_SUITE_ENTRY("PF_UpdateParamUI");
    const EffectRefData* ref = GetEffectRefData(effectRef);
    BRIMLOW_REQUIRE(ref != nullptr && ref->instance != nullptr && def != nullptr && index >= 0 &&
                    index < static_cast<PF_ParamIndex>(ref->instance->values.size()));
    if (!MayUpdateUI(ref->cmd) || IsCallRecord(*ref, def)) {
        host.GetLog().Add(fmt::format("PF_UpdateParamUI refused for parameter {}: {}", index,
                                      MayUpdateUI(ref->cmd) ? "the record is the host's own, not a copy"
                                                            : "not allowed in this command"));
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PF_ParamDef& value = ref->instance->values[static_cast<size_t>(index)];
    BRIMLOW_REQUIRE(value.param_type == def->param_type);
    value.ui_flags = def->ui_flags;
    value.flags = def->flags;
    std::memcpy(value.name, def->name, sizeof(value.name));
    value.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = 0;
    host.GetLog().Add(fmt::format("parameter {} \"{}\": ui flags 0x{:X}", index, value.name, def->ui_flags));
    return PF_Err_NONE;
}

const PF_ParamUtilsSuite3 kParamUtilsSuite = GuardedSuite<PF_ParamUtilsSuite3, &UpdateParamUI>();

} // namespace

void RegisterParamUtilsSuite(SuiteRegistry& registry)
{
    registry.Add(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &kParamUtilsSuite);
}

} // namespace brimlow::host
