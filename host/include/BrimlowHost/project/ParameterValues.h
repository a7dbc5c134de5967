#pragma once

#include "BrimlowHost/project/EffectInstance.h"

#include <mutex>
#include <utility>
#include <vector>

namespace brimlow::host {

class EffectRunner;

// One parameter's value at a time, in the host's encoding (points in full-resolution layer
// pixels). A custom value between two keyframes is a new handle that the effect blended:
// `madeCustom` says so, and whoever takes the value frees it.
struct ParameterValue {
    PF_ParamDef record{};
    AEGP_LayerIDVal layerId = 0;
    bool madeCustom = false;
};

// Seconds of the instance's own (layer) time, in which its parameters' keyframes lie.
double CallSeconds(const PF_InData& inData);
// The current time of a call at `seconds` of the instance's time, in `timeScale` units a second.
// Throws Error when the time is not finite or lies beyond what the host's time holds.
A_long CallTime(double seconds, A_u_long timeScale);

// The value of parameter `index` at `seconds`: the static value, or the keyframes' value with the
// stream's interpolation (custom values blended by the effect).
ParameterValue ValueAt(EffectRunner& runner, EffectInstance& instance, size_t index, double seconds);

// Sets parameter `index` as the user does at `seconds`: a keyframed parameter gets a keyframe
// there, another its static value, a number kept in the parameter's range (KeepInRange). The
// instance takes the custom handle of `value` and frees the one it replaces. False, and nothing
// changes, when the value is not a finite number.
bool SetValueAt(EffectRunner& runner, EffectInstance& instance, size_t index, double seconds,
                const PF_ParamDef& value, AEGP_LayerIDVal layerId);

// Frees every custom value of the instance (static values and keyframes).
void DisposeCustomValues(EffectRunner& runner, EffectInstance& instance);

// The instance's parameter array for one call, at the call's time (index 0 the input layer). For
// a call that may change values (`forChanges`) every custom value is a copy, so that the effect
// may edit it in place and a change shows by comparison; otherwise custom values are the
// instance's own, or blended for this call. Handles made for the call are freed with it.
class CallRecords {
public:
    CallRecords(EffectRunner& runner, EffectInstance& instance, double seconds, bool forChanges);
    ~CallRecords();
    CallRecords(const CallRecords&) = delete;
    CallRecords& operator=(const CallRecords&) = delete;

    PF_ParamDef** GetArray() { return mPointers.data(); }
    // Takes the values whose change flag the effect set; a flagged custom value only when the
    // effect says it differs from the value before the call. Answers the indices taken.
    std::vector<PF_ParamIndex> TakeChanges();

private:
    // Frees the custom values made for the call and not taken.
    void DisposeMade() noexcept;

    EffectRunner& mRunner;
    EffectInstance& mInstance;
    double mSeconds;
    std::vector<PF_ParamDef> mRecords;
    std::vector<PF_ParamDef*> mPointers;
    std::vector<AEGP_LayerIDVal> mLayerIds;
    std::vector<PF_Handle> mBefore; // per custom record: the value it was copied or blended from
    std::vector<PF_Handle> mMade;   // per record: a custom handle made for the call, until taken
};

// The parameters checked out during one call. Each checkout hands out its own copy; check-in
// takes it back (a custom copy is freed). A check-in of a record that is not checked out is an
// error, and so is a call that ends with checkouts still open.
class ParameterCheckouts {
public:
    void Add(const PF_ParamDef* record, PF_Handle customCopy, PF_ParamIndex index);
    // False when `record` holds no open checkout.
    bool Remove(const PF_ParamDef* record, PF_Handle* customCopy);
    // The checkouts still open: host index and custom copy (null for other kinds) of each.
    std::vector<std::pair<PF_ParamIndex, PF_Handle>> TakeOpen();

private:
    struct Open {
        const PF_ParamDef* record;
        PF_Handle customCopy;
        PF_ParamIndex index;
    };
    std::mutex mMutex;
    std::vector<Open> mOpen;
};

} // namespace brimlow::host
