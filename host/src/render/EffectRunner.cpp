/*
 * Plays the host's part towards an effect plug-in: sends it commands, answers its callbacks, and
 * owns its parameter definitions and instances. The commands go through Call, which prepares the
 * input and parameter records, runs the effect's entry point and gathers errors, messages and
 * changes into a CallResult. Callbacks find the running call again through effect_ref. Global
 * setup must succeed before other work, and parameter setup must run before instances are made,
 * since their values come from its definitions. Custom values are the effect's own objects, so
 * they are released before global setdown.
 */
#include "BrimlowHost/render/EffectRunner.h"

#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/project/ParameterValues.h"

#include "suites/Guarded.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>

namespace brimlow::host {

namespace {

PF_Err Progress(PF_ProgPtr effectRef, A_long current, A_long total)
{
    // Progress reported without a runner is dropped, and the answer is still no error, so the
    // effect carries on.
    if (EffectRefData* ref = GetEffectRefData(effectRef); ref != nullptr && ref->runner != nullptr)
        ref->runner->RecordProgress(current, total);
    return PF_Err_NONE;
}

PF_Err AddParam(PF_ProgPtr effectRef, PF_ParamIndex index, PF_ParamDefPtr def)
{
    EffectRefData* ref = GetEffectRefData(effectRef);
    if (ref == nullptr || ref->runner == nullptr || def == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    // AddParameter keeps its own copy of the definition, so the effect may reuse its record for
    // the next one.
    return ref->runner->AddParameter(index, *def);
}

// Hands out a copy of the value at the time asked for (a custom value: a handle of its own, which
// check-in frees); in renders points are in downsampled pixels.
PF_Err CheckoutParam(PF_ProgPtr effectRef, PF_ParamIndex index, A_long time, A_long, A_u_long timeScale,
                     PF_ParamDef* param)
{
    const EffectRefData* ref = GetEffectRefData(effectRef);
    // Index 0, the input layer, is valid. A time scale of zero is refused because the time is
    // divided by it below.
    if (ref == nullptr || ref->instance == nullptr || ref->checkouts == nullptr || param == nullptr || index < 0 ||
        index >= static_cast<PF_ParamIndex>(ref->instance->values.size()) || timeScale == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    EffectRunner& runner = *ref->runner;
    // Time arrives in units of the scale: 150 at a scale of 100 is 1.5 seconds.
    ParameterValue value = ValueAt(runner, *ref->instance, static_cast<size_t>(index),
                                   static_cast<double>(time) / timeScale);
    PF_Handle copy = nullptr;
    if (value.record.param_type == PF_Param_ARBITRARY_DATA && value.record.u.arb_d.value != nullptr) {
        try {
            // A value already made for this checkout is handed over as it is. A stored one is
            // copied first, because check-in disposes of the handle and would otherwise free the
            // value the instance still uses.
            copy = value.madeCustom ? value.record.u.arb_d.value
                                    : CustomValues(runner, value.record).Copy(value.record.u.arb_d.value);
        } catch (const Error& error) {
            runner.GetHost().GetLog().Add(error.what());
            return PF_Err_OUT_OF_MEMORY;
        }
        value.record.u.arb_d.value = copy;
    }
    *param = value.record;
    // At half resolution the scale is 1/2, so a point at x = 200 is handed out as 100.
    const double scaleX = ref->inData->downsample_x.num / static_cast<double>(ref->inData->downsample_x.den);
    const double scaleY = ref->inData->downsample_y.num / static_cast<double>(ref->inData->downsample_y.den);
    if (param->param_type == PF_Param_POINT) {
        param->u.td.x_value = static_cast<PF_Fixed>(std::lround(param->u.td.x_value * scaleX));
        param->u.td.y_value = static_cast<PF_Fixed>(std::lround(param->u.td.y_value * scaleY));
    } else if (param->param_type == PF_Param_POINT_3D) {
        param->u.point3d_d.x_value *= scaleX;
        param->u.point3d_d.y_value *= scaleY;
        // Depth has no downsampling factor of its own and takes the horizontal one.
        param->u.point3d_d.z_value *= scaleX;
    }
    // The record's address identifies the checkout, so the effect must check in through the same
    // record. What is still listed when the command returns is closed by CloseCheckouts.
    ref->checkouts->Add(param, copy, index);
    return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr effectRef, PF_ParamDef* param)
{
    const EffectRefData* ref = GetEffectRefData(effectRef);
    PF_Handle copy = nullptr;
    // Removing the entry also yields the copy made at checkout, so the handle to free comes from
    // the host's list and not from the record, which the effect may have changed.
    if (ref == nullptr || ref->checkouts == nullptr || param == nullptr || !ref->checkouts->Remove(param, &copy)) {
        if (ref != nullptr && ref->runner != nullptr)
            ref->runner->GetHost().GetLog().Add("check-in of a parameter that is not checked out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    try {
        if (copy != nullptr)
            CustomValues(*ref->runner, *param).Dispose(copy);
    } catch (const Error& error) {
        ref->runner->GetHost().GetLog().Add(error.what());
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}

PF_Err Abort(PF_ProgPtr)
{
    // No error means "go on" to an effect that asks whether to stop.
    return PF_Err_NONE;
}

PF_Err RegisterUI(PF_ProgPtr effectRef, PF_CustomUIInfo* info)
{
    EffectRefData* ref = GetEffectRefData(effectRef);
    if (ref == nullptr || ref->runner == nullptr || info == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    ref->runner->RegisterCustomUI(*info);
    return PF_Err_NONE;
}

A_char* CopyString(A_char* dest, const A_char* src)
{
    return std::strcpy(dest, src);
}

// One table serves all calls: FillInData puts its address into each PF_InData.
PF_UtilCallbacks gUtilCallbacks{{Guarded<&CopyString>}};

// The stream of a parameter: choices, switches and layers hold between keyframes; a parameter
// flagged so cannot vary over time or interpolate.
std::unique_ptr<Stream> MakeParameterStream(const PF_ParamDef& value)
{
    auto stream = std::make_unique<Stream>(value.name, StreamTypeOfParameter(value.param_type), AEGP_StreamVal2{});
    const bool holds = value.param_type == PF_Param_CHECKBOX || value.param_type == PF_Param_POPUP ||
                       value.param_type == PF_Param_LAYER || (value.flags & PF_ParamFlag_CANNOT_INTERP) != 0;
    stream->SetCanInterpolate(!holds);
    stream->SetCanVary((value.flags & PF_ParamFlag_CANNOT_TIME_VARY) == 0);
    return stream;
}

// The commands after which Call takes the effect's edits of its parameter records back into the
// result. Edits made during other commands are dropped with the records.
bool ChangesParameters(PF_Cmd cmd)
{
    return cmd == PF_Cmd_USER_CHANGED_PARAM || cmd == PF_Cmd_UPDATE_PARAMS_UI || cmd == PF_Cmd_EVENT;
}

} // namespace

EffectRunner::EffectRunner(Host& host, const EffectModule& module) : mHost(host), mModule(module)
{
}

EffectRunner::~EffectRunner()
{
    // GlobalSetdown removes the instances itself, so the loop below has work only when global
    // setup had not succeeded. A destructor cannot return the result, so a failure or a message
    // goes to the listener.
    if (mGlobalSetupDone) {
        const CallResult result = GlobalSetdown();
        if (mSetdownListener != nullptr && (result.error != PF_Err_NONE || !result.message.empty()))
            mSetdownListener(result);
    }
    while (!mInstances.empty())
        RemoveInstance(*mInstances.front());
    // The last attempt for values whose disposal ran out of memory earlier, including during the
    // removals above.
    DisposeKept();
}

void EffectRunner::DisposeDefaults()
{
    for (ParameterDefinition& definition : mParameters) {
        PF_ArbitraryDef& arbitrary = definition.def.u.arb_d;
        if (definition.def.param_type == PF_Param_ARBITRARY_DATA && arbitrary.dephault != nullptr) {
            DisposeQuietly(definition.def, arbitrary.dephault);
            // Cleared because both GlobalSetdown and ParamsSetup come through here: a second pass
            // must not free the same handle again.
            arbitrary.dephault = nullptr;
        }
    }
}

void EffectRunner::DisposeQuietly(const PF_ParamDef& def, PF_Handle value, const EffectInstance* instance)
{
    DisposeQuietly(CustomValues(*this, def), value, instance);
}

// Frees a custom value without passing the failure on. An Error is logged and the value given up;
// a shortage of memory puts the value in mKept, where DisposeKept tries it again later.
void EffectRunner::DisposeQuietly(const CustomValues& values, PF_Handle value, const EffectInstance* instance)
{
    try {
        values.Dispose(value);
    } catch (const Error& error) {
        LogQuietly(error.what());
    } catch (const std::bad_alloc&) {
        const std::lock_guard lock(mKeptMutex);
        if (mKept.size() < mKept.capacity()) // within the room made: no allocation
            mKept.push_back({instance, values, value});
    }
}

void EffectRunner::MakeRoomToKeep(size_t count)
{
    const std::lock_guard lock(mKeptMutex);
    // Room is reserved ahead because keeping a value happens when memory has run out. With 2
    // values kept, 3 places promised and 4 asked for, capacity for 9 is reserved. The promise is
    // raised only afterwards, so a failed reservation leaves it unchanged.
    mKept.reserve(mKept.size() + mKeptRoom + count);
    mKeptRoom += count;
}

void EffectRunner::GiveBackRoomToKeep(size_t count) noexcept
{
    const std::lock_guard lock(mKeptMutex);
    // Limited to what was promised, since the unsigned count would wrap round below zero. The
    // vector's capacity stays as it is.
    mKeptRoom -= std::min(count, mKeptRoom);
}

void EffectRunner::DisposeKept(const EffectInstance* going) noexcept
{
    size_t left = 0;
    {
        const std::lock_guard lock(mKeptMutex);
        // The number of tries is fixed at the start. Values that fail again go to the back of the
        // list, and without this limit a lasting shortage would keep the loop running for ever.
        left = mKept.size();
    }
    for (; left > 0; --left) {
        // The value is taken out under the lock but disposed of without it: freeing runs the
        // effect's code, and the handler for a shortage below locks the same mutex.
        std::optional<KeptValue> taken;
        {
            const std::lock_guard lock(mKeptMutex);
            if (mKept.empty())
                return;
            taken.emplace(mKept.front());
            mKept.erase(mKept.begin());
        }
        const KeptValue& kept = *taken;
        try {
            kept.values.Dispose(kept.value);
        } catch (const Error& error) {
            LogQuietly(error.what());
        } catch (const std::bad_alloc&) {
            const std::lock_guard lock(mKeptMutex);
            // Values of the instance being removed are not put back, as their instance pointer
            // would outlive it.
            if (kept.instance != going && mKept.size() < mKept.capacity())
                mKept.push_back(kept); // in the place it left
        }
    }
}

// Adding an entry copies the text, which can itself run out of memory. The entry is then lost,
// because an exception leaving a noexcept function would end the program.
void EffectRunner::LogQuietly(std::string_view entry) noexcept
{
    try {
        mHost.GetLog().Add(std::string(entry));
    } catch (const std::bad_alloc&) { // no memory left to record it
    }
}

// Fills in the defaults for a command. Call runs the caller's `prepare` afterwards, so time, scale
// or size can still be changed for a single call.
void EffectRunner::FillInData(PF_InData& inData, EffectRefData& ref) const
{
    inData.inter.checkout_param = Guarded<&CheckoutParam>;
    inData.inter.checkin_param = Guarded<&CheckinParam>;
    inData.inter.add_param = Guarded<&AddParam>;
    inData.inter.abort = Guarded<&Abort>;
    inData.inter.progress = Guarded<&Progress>;
    inData.inter.register_ui = Guarded<&RegisterUI>;
    inData.utils = &gUtilCallbacks;
    // Callbacks get this pointer back and read the call's state through it. It points to a local
    // of Call, so it is valid only until the command returns.
    inData.effect_ref = reinterpret_cast<PF_ProgPtr>(&ref);
    inData.version_major = 13;
    inData.version_minor = 27;
    inData.appl_id = mHost.GetSettings().applicationId;
    inData.num_params = static_cast<A_long>(mParameters.size());
    inData.time_step = 1;
    inData.local_time_step = 1;
    inData.time_scale = kCallTimeScale;
    inData.total_time = 300;
    inData.downsample_x = PF_RationalScale{1, 1};
    inData.downsample_y = PF_RationalScale{1, 1};
    inData.pixel_aspect_ratio = PF_RationalScale{1, 1};
    inData.global_data = mGlobalData;
    inData.pica_basicP = mHost.GetBasicSuite();
    // Without an instance, as in global and parameter setup, the sequence data and sizes keep the
    // zeros Call started them with.
    if (ref.instance != nullptr) {
        inData.sequence_data = ref.instance->sequenceData;
        const Item& size = ref.instance->layer->GetSizeItem();
        inData.width = size.GetWidth();
        inData.height = size.GetHeight();
        inData.extent_hint = PF_LRect{0, 0, inData.width, inData.height};
    }
}

bool CallResult::IsShortOfMemory() const
{
    // The effect's words for a shortage: its entry's answer to a std::bad_alloc it caught, the text
    // a destructor of its writes for one (its settings' names the shortage itself).
    constexpr std::string_view kShortages[] = {
        "Unexpected exception with message \"std::bad_alloc\"",
        "std::bad_alloc",
        "Failed to save the persistent settings: there is not enough memory",
    };
    // Messages are compared whole, so a longer text that merely contains one of these phrases does
    // not count as a shortage.
    return error == PF_Err_OUT_OF_MEMORY ||
           std::find(std::begin(kShortages), std::end(kShortages), message) != std::end(kShortages);
}

CallResult EffectRunner::Call(PF_Cmd cmd, const CallOptions& options)
{
    // A host unloads an effect whose global setup failed: it sends it nothing more but the About
    // box, which needs no setup, and global setdown, which releases what the failed setup left.
    if (!mGlobalSetupDone && cmd != PF_Cmd_GLOBAL_SETUP && cmd != PF_Cmd_GLOBAL_SETDOWN && cmd != PF_Cmd_ABOUT) {
        // The refusal comes back as an ordinary failed result, so callers handle it as they would
        // an error from the effect.
        CallResult refused;
        refused.error = PF_Err_INTERNAL_STRUCT_DAMAGED;
        refused.message = "the effect is not set up: its global setup did not succeed";
        refused.messageIsError = true;
        mHost.GetLog().Add(fmt::format("command {} refused: {}", cmd, refused.message));
        return refused;
    }
    PF_InData inData{};
    ParameterCheckouts checkouts;
    EffectRefData ref{this, options.instance, &inData, cmd, options.params, &checkouts};
    FillInData(inData, ref);
    // Must come before the records are built: CallSeconds reads the time from inData, and a time
    // set here decides which values the effect sees.
    if (options.prepare)
        options.prepare(inData);

    CallResult result;
    // The instance's records at the call's time, rebuilt for this call; changes are taken back after it.
    std::optional<CallRecords> records;
    try {
        // Records passed by the caller take precedence. Without them they are built from the
        // instance, and a call with neither hands the effect a null array.
        if (ref.params == nullptr && options.instance != nullptr && !options.instance->values.empty()) {
            records.emplace(*this, *options.instance, CallSeconds(inData), ChangesParameters(cmd));
            ref.params = records->GetArray();
        }
    } catch (const Error& error) {
        mHost.GetLog().Add(error.what());
        result.error = PF_Err_OUT_OF_MEMORY;
        return result;
    } catch (const std::bad_alloc&) { // no memory for the records: the call cannot be made
        LogQuietly("a call's parameter records could not be made: there is not enough memory");
        result.error = PF_Err_OUT_OF_MEMORY;
        return result;
    }

    // Anything the plug-in does not write must not pass for its answer.
    std::memset(result.out.return_msg, 'x', sizeof(result.out.return_msg) - 1);
    const PF_EffectMainFunc main = options.main != nullptr ? options.main : mModule.GetMain();
    result.error = main(cmd, &inData, &result.out, ref.params, nullptr, options.extra);
    // Ends the text even where the effect filled the whole buffer, since the assignment to
    // `message` below reads up to the first zero.
    result.out.return_msg[PF_MAX_RETURN_MSG_LEN] = 0;
    // Saved because inData ends with this call, and the effect may have changed the pointer in it.
    result.inGlobalData = inData.global_data;
    result.messageIsError = (result.out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0;
    // What follows the effect's own work answers a shortage of memory as the call's error, never by
    // throwing: calls are made while instances are set down too, where nothing may throw, and what
    // the effect handed back (a new handle in its output) must reach the caller to be freed.
    try {
        result.message = result.out.return_msg;
        if (!result.message.empty())
            LogQuietly(fmt::format("{} message: {}", result.messageIsError ? "error" : "info", result.message));
    } catch (const std::bad_alloc&) { // its message could not be kept
        // Here and below, an error the effect itself returned is kept; a later failure of the
        // host's is reported only where there was none.
        if (result.error == PF_Err_NONE)
            result.error = PF_Err_OUT_OF_MEMORY;
    }
    try {
        // Copies left open are taken back before the changes are read. If closing throws, the
        // changes are not taken.
        CloseCheckouts(options.instance, checkouts, result);
        // Only records built here are read back; with the caller's own array, any edits are left
        // in it for the caller.
        if (records && ChangesParameters(cmd))
            result.changed = records->TakeChanges();
    } catch (const Error& error) {
        LogQuietly(error.what());
        if (result.error == PF_Err_NONE)
            result.error = PF_Err_INTERNAL_STRUCT_DAMAGED;
    } catch (const std::bad_alloc&) {
        LogQuietly("a call's results could not be taken: there is not enough memory");
        if (result.error == PF_Err_NONE)
            result.error = PF_Err_OUT_OF_MEMORY;
    }
    return result;
}

// A call that returns with parameters still checked out fails: the host takes their copies back.
void EffectRunner::CloseCheckouts(EffectInstance* instance, ParameterCheckouts& checkouts, CallResult& result)
{
    const auto open = checkouts.TakeOpen();
    if (open.empty())
        return;
    for (const auto& [index, copy] : open) {
        mHost.GetLog().Add(fmt::format("parameter {} was checked out and not checked in", index));
        // The instance's own record of the same index tells how to free the copy, because the
        // effect's record may have been a local that is gone by now.
        if (copy != nullptr && instance != nullptr)
            DisposeQuietly(instance->values.at(static_cast<size_t>(index)), copy);
    }
    if (result.error == PF_Err_NONE)
        result.error = PF_Err_INTERNAL_STRUCT_DAMAGED;
}

CallResult EffectRunner::GlobalSetup()
{
    CallResult result = Call(PF_Cmd_GLOBAL_SETUP);
    mGlobalData = result.out.global_data; // kept even when setup failed: it may hold the object
    // From here on Call lets the other commands through, or goes on refusing them when setup
    // failed.
    mGlobalSetupDone = result.error == PF_Err_NONE;
    // Kept for later decisions such as the one in UpdateParamsUI.
    mOutFlags = result.out.out_flags;
    return result;
}

CallResult EffectRunner::GlobalSetdown()
{
    // As a host lets an effect go: its instances and the defaults of its custom parameters first,
    // while the effect can still free the values it made.
    while (!mInstances.empty())
        RemoveInstance(*mInstances.front());
    DisposeDefaults();
    CallResult result = Call(PF_Cmd_GLOBAL_SETDOWN);
    // Cleared only now, because Call would have refused the sequence setdowns of the instances
    // above. It also keeps the destructor from sending a second global setdown.
    mGlobalSetupDone = false;
    mGlobalData = nullptr;
    return result;
}

CallResult EffectRunner::ParamsSetup(const CallOptions& options)
{
    // Parameter setup may run more than once, so the old defaults are freed before their
    // definitions are dropped.
    DisposeDefaults();
    mParameters.clear();
    // The host adds the input layer itself as parameter 0, so the effect's first parameter gets
    // index 1.
    ParameterDefinition input;
    input.def.param_type = PF_Param_LAYER;
    std::strcpy(input.def.name, "Input");
    input.def.u.ld.dephault = PF_LayerDefault_MYSELF;
    mParameters.push_back(input);
    CallResult result = Call(PF_Cmd_PARAMS_SETUP, options);
    // The count the effect declares must be the count it added, the input layer included.
    const auto added = static_cast<A_long>(mParameters.size());
    // An effect that adds 3 parameters must therefore declare 4.
    if (result.error == PF_Err_NONE && result.out.num_params != added) {
        mHost.GetLog().Add(fmt::format("parameter setup declared {} parameters but added {}", result.out.num_params,
                                       added));
        result.error = PF_Err_INVALID_INDEX;
    }
    return result;
}

PF_Err EffectRunner::AddParameter(PF_ParamIndex index, const PF_ParamDef& def)
{
    // -1 appends; any other index must be the next free one. With the input layer and one
    // parameter present, only -1 and 2 are accepted.
    if (index != -1 && index != static_cast<PF_ParamIndex>(mParameters.size()))
        return PF_Err_INVALID_INDEX;
    ParameterDefinition definition;
    definition.def = def;
    // Ends the name even if the effect filled the whole field.
    definition.def.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = 0;
    // The effect's strings need not outlive the call: keep copies.
    if (def.param_type == PF_Param_POPUP && def.u.pd.namesptr != nullptr)
        definition.names = def.u.pd.namesptr;
    if (def.param_type == PF_Param_BUTTON && def.u.button_d.namesptr != nullptr)
        definition.names = def.u.button_d.namesptr;
    if (def.param_type == PF_Param_CHECKBOX && def.u.bd.nameptr != nullptr)
        definition.checkboxText = def.u.bd.nameptr;
    mParameters.push_back(std::move(definition));
    ParameterDefinition& added = mParameters.back();
    // The text now lives in the definition's own strings. The effect's pointers are cleared so
    // that nothing reads them after the call.
    if (added.def.param_type == PF_Param_POPUP)
        added.def.u.pd.namesptr = nullptr;
    if (added.def.param_type == PF_Param_BUTTON)
        added.def.u.button_d.namesptr = nullptr;
    if (added.def.param_type == PF_Param_CHECKBOX)
        added.def.u.bd.nameptr = nullptr;
    // A custom parameter without a default gets a new value of the effect's making.
    if (added.def.param_type == PF_Param_ARBITRARY_DATA && added.def.u.arb_d.dephault == nullptr) {
        try {
            added.def.u.arb_d.dephault = CustomValues(*this, added.def).New();
        } catch (const Error& error) {
            mHost.GetLog().Add(error.what());
            // Taken out again, so that the list holds no custom parameter without a default and
            // the count matches what was accepted.
            mParameters.pop_back();
            return PF_Err_OUT_OF_MEMORY;
        }
    }
    return PF_Err_NONE;
}

void EffectRunner::RegisterCustomUI(const PF_CustomUIInfo& info)
{
    // A later registration replaces an earlier one.
    mCustomUI = info;
    mHasCustomUI = true;
}

// Defaults in the host's encoding; point defaults are percent of the layer, values are pixels.
void EffectRunner::InitialiseValues(EffectInstance& instance)
{
    const Item& size = instance.layer->GetSizeItem();
    const double width = size.GetWidth();
    const double height = size.GetHeight();
    for (const ParameterDefinition& definition : mParameters) {
        // A copy, so the definition keeps its defaults for the next instance.
        PF_ParamDef value = definition.def;
        value.uu.change_flag = PF_ChangeFlag_NONE;
        switch (value.param_type) {
        case PF_Param_SLIDER: value.u.sd.value = value.u.sd.dephault; break;
        case PF_Param_FLOAT_SLIDER: value.u.fs_d.value = value.u.fs_d.dephault; break;
        case PF_Param_ANGLE: value.u.ad.value = value.u.ad.dephault; break;
        case PF_Param_CHECKBOX: value.u.bd.value = value.u.bd.dephault; break;
        case PF_Param_COLOR: value.u.cd.value = value.u.cd.dephault; break;
        case PF_Param_POPUP: value.u.pd.value = value.u.pd.dephault; break;
        case PF_Param_POINT:
            // The percentage is a 16.16 fixed-point number and scaling keeps it one: 50% of a
            // width of 1920 is 3276800 / 100 * 1920 = 62914560, which stands for 960 pixels.
            value.u.td.x_value = static_cast<PF_Fixed>(std::lround(value.u.td.x_dephault / 100.0 * width));
            value.u.td.y_value = static_cast<PF_Fixed>(std::lround(value.u.td.y_dephault / 100.0 * height));
            break;
        case PF_Param_POINT_3D:
            value.u.point3d_d.x_value = value.u.point3d_d.x_dephault / 100.0 * width;
            value.u.point3d_d.y_value = value.u.point3d_d.y_dephault / 100.0 * height;
            // Depth is relative to the layer's height, as the effect's relative values are.
            value.u.point3d_d.z_value = value.u.point3d_d.z_dephault / 100.0 * height;
            break;
        case PF_Param_ARBITRARY_DATA:
            // Each instance gets its own copy of the default, made by the effect: the handle holds
            // the effect's object, which only the effect knows how to copy.
            value.u.arb_d.value = CustomValues(*this, definition.def).Copy(value.u.arb_d.dephault);
            break;
        default: break;
        }
        // The three lists are parallel, indexed by parameter. Types that carry no value get their
        // entries too; skipping one would shift all the indices after it.
        instance.values.push_back(value);
        instance.layerIds.push_back(0);
        instance.parameterStreams.push_back(MakeParameterStream(value));
    }
}

EffectInstance& EffectRunner::AddInstance(Layer& layer, CallResult* result)
{
    auto instance = std::make_unique<EffectInstance>();
    instance->layer = &layer;
    // The values come before sequence setup, so the effect already finds its parameter records in
    // that first command.
    InitialiseValues(*instance);
    mInstances.push_back(std::move(instance));
    // The instance is owned through a pointer, so this reference stays valid while others are
    // added or removed. It is returned even when setup failed; `result` is where the caller learns
    // of it.
    EffectInstance& added = *mInstances.back();
    const CallResult setup = SequenceSetup(added);
    if (result != nullptr)
        *result = setup;
    return added;
}

EffectInstance& EffectRunner::OpenInstance(Layer& layer, PF_Handle flatSequenceData, CallResult* result)
{
    auto instance = std::make_unique<EffectInstance>();
    instance->layer = &layer;
    InitialiseValues(*instance);
    // The instance takes over the flat handle. After a successful resetup it holds the effect's
    // own data, while after a failed one it still holds the flat data.
    instance->sequenceData = flatSequenceData;
    mInstances.push_back(std::move(instance));
    EffectInstance& opened = *mInstances.back();
    const CallResult resetup = SequenceResetup(opened);
    if (result != nullptr)
        *result = resetup;
    return opened;
}

// Releases an instance in a fixed order: its kept values, its sequence data, its custom values,
// and last the object itself. The first steps still need the instance, and the caller's reference
// is dangling once this returns.
CallResult EffectRunner::RemoveInstance(EffectInstance& instance)
{
    DisposeKept(&instance);
    CallResult result = SequenceSetdown(instance);
    try {
        DisposeCustomValues(*this, instance);
    } catch (const Error& error) {
        LogQuietly(error.what());
    } catch (const std::bad_alloc&) {
    }
    // Runs whatever failed before it, so the loops that remove the front instance until none is
    // left come to an end.
    mInstances.remove_if([&](const auto& owned) { return owned.get() == &instance; });
    return result;
}

CallResult EffectRunner::SequenceSetup(EffectInstance& instance)
{
    CallResult result = Call(PF_Cmd_SEQUENCE_SETUP, CallOptions{.instance = &instance});
    // Taken even when setup failed, so that the later setdown hands the effect whatever it had
    // made.
    instance.sequenceData = result.out.sequence_data;
    return result;
}

CallResult EffectRunner::SequenceSetdown(EffectInstance& instance)
{
    CallResult result = Call(PF_Cmd_SEQUENCE_SETDOWN, CallOptions{.instance = &instance});
    // Only forgotten, not freed here: releasing the data is the effect's part of this command.
    instance.sequenceData = nullptr;
    return result;
}

CallResult EffectRunner::SequenceFlatten(EffectInstance& instance)
{
    CallResult result = Call(PF_Cmd_SEQUENCE_FLATTEN, CallOptions{.instance = &instance});
    // On failure the instance keeps its previous handle. On success the flat data takes its place,
    // and SequenceResetup must run before the effect can work with the instance again.
    if (result.error == PF_Err_NONE)
        instance.sequenceData = result.out.sequence_data;
    return result;
}

// Unlike SequenceFlatten, this leaves the instance's own data in place and gives the caller a
// separate flat handle, or null when the call failed. The handle freed below is never the
// instance's own, which is still in use.
CallResult EffectRunner::GetFlattenedSequenceData(EffectInstance& instance, PF_Handle& flat)
{
    CallResult result = Call(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, CallOptions{.instance = &instance});
    flat = result.error == PF_Err_NONE ? result.out.sequence_data : nullptr;
    // A copy the effect made in a call that failed after it, as where the host then ran short of
    // memory, is no one's but the host's: it is freed.
    if (flat == nullptr && result.out.sequence_data != nullptr && result.out.sequence_data != instance.sequenceData)
        mHost.GetHandles().Dispose(result.out.sequence_data);
    return result;
}

CallResult EffectRunner::SequenceResetup(EffectInstance& instance)
{
    // Remembered because the effect's answer replaces it. The host frees it only after success,
    // and only if the effect did not hand back the same handle.
    const PF_Handle flat = instance.sequenceData;
    CallResult result = Call(PF_Cmd_SEQUENCE_RESETUP, CallOptions{.instance = &instance});
    if (result.error != PF_Err_NONE)
        return result;
    instance.sequenceData = result.out.sequence_data;
    if (flat != nullptr && flat != instance.sequenceData)
        mHost.GetHandles().Dispose(flat);
    return result;
}

CallResult EffectRunner::UserChangedParam(EffectInstance& instance, PF_ParamIndex index)
{
    // A local is enough, as the effect reads it only during the call. What it changes in the
    // parameters comes back in the result's `changed`.
    PF_UserChangedParamExtra extra{index};
    return Call(PF_Cmd_USER_CHANGED_PARAM, CallOptions{.extra = &extra, .instance = &instance});
}

// Sent only to an effect whose global setup asked for it.
CallResult EffectRunner::UpdateParamsUI(EffectInstance& instance)
{
    if ((mOutFlags & PF_OutFlag_SEND_UPDATE_PARAMS_UI) == 0) {
        mHost.GetLog().Add("update-parameters-UI not sent: the effect did not ask for it");
        return CallResult{.error = PF_Err_INVALID_CALLBACK};
    }
    return Call(PF_Cmd_UPDATE_PARAMS_UI, CallOptions{.instance = &instance});
}

// The user duplicates the effect: the copy gets the layer, the values and keyframes (custom ones
// copied by the effect) and a flat copy of the sequence data, which it sets up again.
EffectInstance& EffectRunner::DuplicateInstance(EffectInstance& original, CallResult* result)
{
    auto instance = std::make_unique<EffectInstance>();
    instance->layer = original.layer;
    // A plain copy, so custom values still share the original's handles at this point; the loop
    // below replaces each with a copy of its own.
    instance->values = original.values;
    instance->layerIds = original.layerIds;
    for (size_t index = 0; index < original.values.size(); ++index) {
        const Stream& from = *original.parameterStreams[index];
        instance->parameterStreams.push_back(std::make_unique<Stream>(from));
        if (original.values[index].param_type != PF_Param_ARBITRARY_DATA)
            continue;
        const CustomValues custom(*this, original.values[index]);
        instance->values[index].u.arb_d.value = custom.Copy(original.values[index].u.arb_d.value);
        Stream& to = *instance->parameterStreams.back();
        // The loop walks the original's keyframes by value while the copy's are overwritten at the
        // same times, so only the handles differ and the number of keyframes stays the same.
        for (auto [seconds, keyframe] : from.GetKeyframes()) {
            keyframe.value.arbH = custom.Copy(keyframe.value.arbH);
            to.SetKeyframe(seconds, keyframe);
        }
    }
    mInstances.push_back(std::move(instance));
    EffectInstance& copy = *mInstances.back();
    // The original stays set up while its data is flattened for the copy. If that fails, the copy
    // has no sequence data and no resetup is sent.
    CallResult done = GetFlattenedSequenceData(original, copy.sequenceData);
    if (done.error == PF_Err_NONE)
        done = SequenceResetup(copy);
    if (result != nullptr)
        *result = done;
    return copy;
}

CallResult EffectRunner::Event(EffectInstance& instance, PF_EventExtra& extra, std::unique_ptr<Drawing>* drawing,
                              Canvas* canvas)
{
    // A draw event needs its drawing opened before the effect is called and closed after it, both
    // under the same context handle.
    const bool draws = extra.e_type == PF_Event_DRAW;
    if (draws)
        mHost.GetDrawings().Begin(extra.contextH, mHost.GetSettings().drawbotPrefersBGRA, canvas);
    CallResult result = Call(PF_Cmd_EVENT, CallOptions{.extra = &extra, .instance = &instance});
    if (draws) {
        // Ended even when the caller does not want the drawing, so that none stays open on this
        // context.
        std::unique_ptr<Drawing> done = mHost.GetDrawings().End(extra.contextH);
        if (drawing != nullptr)
            *drawing = std::move(done);
    }
    return result;
}

void EffectRunner::RecordProgress(A_long current, A_long total)
{
    const std::lock_guard lock(mProgressMutex);
    mProgress.emplace_back(current, total);
    // Called while the mutex is held, which keeps reports in order. A listener must not call
    // GetProgress or SetProgressListener, as both lock the same mutex.
    if (mProgressListener)
        mProgressListener(current, total);
}

void EffectRunner::SetProgressListener(std::function<void(A_long current, A_long total)> listener)
{
    // Since listeners run under this lock, the old one is no longer running once this returns. An
    // empty function turns the reports off.
    const std::lock_guard lock(mProgressMutex);
    mProgressListener = std::move(listener);
}

std::vector<std::pair<A_long, A_long>> EffectRunner::GetProgress() const
{
    const std::lock_guard lock(mProgressMutex);
    // A copy made under the lock, so the caller can read it while further progress is recorded.
    return mProgress;
}

} // namespace brimlow::host
