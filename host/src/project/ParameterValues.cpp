/*
 * Reads and writes an effect instance's parameter values at a given time, and carries them into
 * and out of a call to the effect. ValueAt reads from a parameter's stream when it has keyframes
 * and from the instance's record otherwise; SetValueAt writes to the same place. CallRecords
 * builds the records for a call, and TakeChanges afterwards stores what the effect marked as
 * changed. Custom values are handles, so each step must know who disposes them. ValueAt and
 * SetValueAt release the host's mutex before they ask the effect to blend or dispose one.
 */
#include "BrimlowHost/project/ParameterValues.h"

#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace brimlow::host {

double CallSeconds(const PF_InData& inData)
{
    // The cast must come before the division: dividing as integers would drop the fraction and,
    // the scale being unsigned, turn a negative time into a huge one.
    return inData.time_scale != 0 ? static_cast<double>(inData.current_time) / inData.time_scale : 0.0;
}

A_long CallTime(double seconds, A_u_long timeScale)
{
    const double longest = LongestTime(timeScale);
    // Written as a negated <= so that a NaN, which fails the comparison, is refused too. At 100
    // units a second the longest time is 21474836.47 s.
    if (!(std::abs(seconds) <= longest))
        throw Error(fmt::format("The time {} s lies beyond the host's times: they are finite and, at {} units a "
                                "second, at most {:.0f} s either way",
                                seconds, timeScale, std::floor(longest)));
    return FromSeconds(seconds, timeScale).value;
}

ParameterValue ValueAt(EffectRunner& runner, EffectInstance& instance, size_t index, double seconds)
{
    ParameterValue result;
    KeySpan span;
    {
        const std::lock_guard lock(runner.GetHost().GetMutex());
        result.record = instance.values.at(index);
        result.layerId = instance.layerIds.at(index);
        const Stream& stream = *instance.parameterStreams.at(index);
        // Without keyframes the record goes out as stored, so a custom value's handle is still the
        // instance's own.
        if (!stream.HasKeyframes())
            return result;
        span = stream.GetSpan(seconds);
        if (result.record.param_type != PF_Param_ARBITRARY_DATA) {
            StreamValueToParameter(stream.GetValue(seconds), result.record, result.layerId);
            return result;
        }
    }
    // A custom value at a keyframe is that keyframe's; between two, the effect blends them.
    if (span.t == 0.0) {
        // This handle still belongs to the keyframe, so madeCustom is not set and the caller must
        // not dispose it.
        result.record.u.arb_d.value = span.left->value.arbH;
    } else {
        result.record.u.arb_d.value = CustomValues(runner, result.record)
                                          .Interpolate(span.left->value.arbH, span.right->value.arbH, span.t);
        // The blend is a new value that nobody else holds: the caller has to dispose it.
        result.madeCustom = true;
    }
    return result;
}

// On success the instance takes over the custom handle in `value`. With keyframes, the value
// becomes a key at exactly `seconds`; without, it replaces the constant value. When KeepInRange
// refuses the value, the result is false and nothing is stored.
bool SetValueAt(EffectRunner& runner, EffectInstance& instance, size_t index, double seconds,
                const PF_ParamDef& value, AEGP_LayerIDVal layerId)
{
    PF_Handle replaced = nullptr;
    PF_ParamDef& stored = instance.values.at(index);
    // Only the union is taken from the caller, so the type, name and other fields stay those of
    // the stored record.
    PF_ParamDef record = stored;
    record.u = value.u;
    if (!KeepInRange(record))
        return false;
    {
        const std::lock_guard lock(runner.GetHost().GetMutex());
        Stream& stream = *instance.parameterStreams.at(index);
        if (stream.HasKeyframes()) {
            AEGP_StreamVal2 keyValue = ParameterToStreamValue(record, layerId);
            const auto existing = stream.GetKeyframes().find(seconds);
            Keyframe keyframe{.value = keyValue, .interpolation = stream.GetDefaultInterpolation()};
            // A key already at this time keeps its interpolation and hands over its old custom
            // value for disposal; a new key takes the stream's default.
            if (existing != stream.GetKeyframes().end()) {
                replaced = existing->second.value.arbH;
                keyframe.interpolation = existing->second.interpolation;
            }
            stream.SetKeyframe(seconds, keyframe);
        } else {
            // Read whatever the type is: for a parameter that is not custom these are other union
            // bits, and the type test below keeps them from being disposed.
            replaced = stored.u.arb_d.value;
            stored.u = record.u;
            instance.layerIds.at(index) = layerId;
        }
    }
    // Storing the same handle again must not dispose it, since the instance still uses it.
    if (stored.param_type == PF_Param_ARBITRARY_DATA && replaced != nullptr && replaced != value.u.arb_d.value)
        CustomValues(runner, stored).Dispose(replaced);
    return true;
}

void DisposeCustomValues(EffectRunner& runner, EffectInstance& instance)
{
    for (size_t index = 0; index < instance.values.size(); ++index) {
        PF_ParamDef& value = instance.values[index];
        if (value.param_type != PF_Param_ARBITRARY_DATA)
            continue;
        const CustomValues custom(runner, value);
        custom.Dispose(value.u.arb_d.value);
        value.u.arb_d.value = nullptr;
        Stream& stream = *instance.parameterStreams.at(index);
        for (const auto& [seconds, keyframe] : stream.GetKeyframes())
            custom.Dispose(keyframe.value.arbH);
        // Cleared after the loop that reads the handles, so that the stream keeps none that were
        // disposed.
        stream.ClearKeyframes();
    }
}

CallRecords::CallRecords(EffectRunner& runner, EffectInstance& instance, double seconds, bool forChanges)
    : mRunner(runner), mInstance(instance), mSeconds(seconds)
{
    const size_t count = instance.values.size();
    runner.DisposeKept(); // what earlier calls could not dispose, now that memory may be back
    mRecords.reserve(count);
    // mBefore holds the custom values as they stood before the call, and mMade the handles this
    // object must dispose. An entry left null in mMade means that the record shares the instance's
    // handle or has no custom value.
    mBefore.assign(count, nullptr);
    mMade.assign(count, nullptr);
    // Done before any value is made, because DisposeMade is noexcept and may have to keep a value
    // when memory is short. DisposeMade gives back the same number.
    runner.MakeRoomToKeep(count);
    try {
        for (size_t index = 0; index < count; ++index) {
            ParameterValue value = ValueAt(runner, instance, index, seconds);
            PF_ArbitraryDef& custom = value.record.u.arb_d;
            if (value.record.param_type == PF_Param_ARBITRARY_DATA && custom.value != nullptr) {
                mBefore[index] = custom.value;
                if (value.madeCustom)
                    mMade[index] = custom.value;
                else if (forChanges)
                    mMade[index] = custom.value = CustomValues(runner, value.record).Copy(custom.value);
            }
            // Cleared so that a flag found by TakeChanges was raised after the records were built.
            value.record.uu.change_flag = PF_ChangeFlag_NONE;
            mRecords.push_back(value.record);
            mLayerIds.push_back(value.layerId);
        }
        // Addresses are taken once mRecords is complete, since a vector that grows may move its
        // elements.
        for (PF_ParamDef& record : mRecords)
            mPointers.push_back(&record);
    } catch (...) { // no destructor runs for records left unmade: the values made so far go now
        DisposeMade();
        throw;
    }
}

CallRecords::~CallRecords()
{
    DisposeMade();
}

void CallRecords::DisposeMade() noexcept
{
    for (size_t index = 0; index < mMade.size(); ++index)
        if (mMade[index] != nullptr) // one that meets a shortage is kept, in the room made for it
            mRunner.DisposeQuietly(mInstance.values[index], mMade[index], &mInstance);
    mRunner.GiveBackRoomToKeep(mMade.size());
}

// Returns the indices of the parameters whose new values were stored. A flagged custom value that
// equals the one before is left out, as is a number that SetValueAt refuses.
std::vector<PF_ParamIndex> CallRecords::TakeChanges()
{
    std::vector<PF_ParamIndex> taken;
    for (size_t index = 0; index < mRecords.size(); ++index) {
        const PF_ParamDef& record = mRecords[index];
        if (record.uu.change_flag != PF_ChangeFlag_CHANGED_VALUE)
            continue;
        if (record.param_type == PF_Param_ARBITRARY_DATA) {
            // Edited in place (the call's copy) or replaced by a value of the effect's making.
            const PF_Handle edited = record.u.arb_d.value;
            if (edited == nullptr)
                continue;
            const CustomValues custom(mRunner, mInstance.values[index]);
            // Nothing has changed, so a new handle from the effect is disposed here, while the
            // call's own copy is left to DisposeMade.
            if (custom.Equal(edited, mBefore[index])) {
                if (edited != mMade[index])
                    custom.Dispose(edited);
                continue;
            }
            if (edited == mMade[index])
                mMade[index] = nullptr; // the instance owns it now
        }
        if (!SetValueAt(mRunner, mInstance, index, mSeconds, record, mLayerIds[index])) {
            mRunner.GetHost().GetLog().Add(fmt::format("The effect set \"{}\" to a value that is not a finite number: "
                                                       "the host kept the value before",
                                                       mInstance.values[index].name));
            continue;
        }
        taken.push_back(static_cast<PF_ParamIndex>(index));
    }
    return taken;
}

void ParameterCheckouts::Add(const PF_ParamDef* record, PF_Handle customCopy, PF_ParamIndex index)
{
    const std::lock_guard lock(mMutex);
    mOpen.push_back({record, customCopy, index});
}

// Finds a checkout by its record's address and hands its custom copy back to the caller. For a
// record that is not open it returns false and leaves *customCopy untouched.
bool ParameterCheckouts::Remove(const PF_ParamDef* record, PF_Handle* customCopy)
{
    const std::lock_guard lock(mMutex);
    const auto found = std::find_if(mOpen.begin(), mOpen.end(), [&](const Open& open) { return open.record == record; });
    if (found == mOpen.end())
        return false;
    *customCopy = found->customCopy;
    mOpen.erase(found);
    return true;
}

// Empties the list under the same lock that reads it, so each open checkout is handed out once and
// its custom copy passes to the caller.
std::vector<std::pair<PF_ParamIndex, PF_Handle>> ParameterCheckouts::TakeOpen()
{
    const std::lock_guard lock(mMutex);
    std::vector<std::pair<PF_ParamIndex, PF_Handle>> open;
    for (const Open& checkout : mOpen)
        open.emplace_back(checkout.index, checkout.customCopy);
    mOpen.clear();
    return open;
}

} // namespace brimlow::host
