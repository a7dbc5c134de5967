// AEGP Stream Suite (versions 7, 9 and 10) and AEGP Dynamic Stream Suite.

#include "Guarded.h"
#include "SuiteEntry.h"

#include "BrimlowHost/project/EffectInstance.h"
#include "BrimlowHost/suites/LayerExpression.h"

#include <fmt/format.h>
#include <utf8.h>

#include <optional>

namespace brimlow::host {

namespace {

// Brings a plug-in's time to composition time, which ValueOf expects. Layer time 2 s in a layer
// with offset 3 s gives 5 s; in the other mode, or without a layer, the seconds stay as they are.
double CompSeconds(const A_Time& time, AEGP_LTimeMode mode, const Layer* layer)
{
    const double seconds = ToSeconds(time);
    return mode == AEGP_LTimeMode_LayerTime && layer != nullptr ? seconds + layer->GetOffset() : seconds;
}

// The host runs no expression engine. Of expressions it evaluates only the one a layer parameter
// is usually given, thisComp.layer("name"), which chooses the composition's first layer of that
// name from the top; other expressions leave the value as it is.
std::optional<AEGP_LayerIDVal> LayerChosenByExpression(const StreamRef& ref)
{
    const auto index = static_cast<size_t>(ref.index);
    // The instance is tested first because the index means something only for an effect parameter;
    // a layer's own stream has a null instance. An expression that is switched off counts as none.
    if (ref.instance == nullptr || !ref.stream->IsExpressionEnabled() ||
        ref.instance->values[index].param_type != PF_Param_LAYER)
        return std::nullopt;
    const std::optional<std::string_view> name = LayerNamedByExpression(ref.stream->GetExpression());
    if (!name)
        return std::nullopt;
    // If no layer has that name, the result is empty and the parameter keeps the layer it was set
    // to.
    if (const Layer* layer = ref.instance->layer->GetComp().FindLayerByName(std::string(*name)))
        return layer->GetId();
    return std::nullopt;
}

// An effect parameter's keyframes lie in its layer's time; a keyframed custom value reads as the
// keyframe before the time (only the effect can blend two).
AEGP_StreamVal2 ValueOf(const StreamRef& ref, double compSeconds, bool preExpression)
{
    // A layer's own stream takes composition time directly. Neither this path nor the keyframe
    // path below looks at preExpression.
    if (ref.instance == nullptr)
        return ref.stream->GetValue(compSeconds);
    // With composition time 5 s and offset 3 s, the keyframes are read at 2 s. For a request made
    // in layer time this takes away the offset that CompSeconds added.
    if (ref.stream->HasKeyframes())
        return ref.stream->GetValue(compSeconds - ref.layer->GetOffset());
    const auto index = static_cast<size_t>(ref.index);
    // Without keyframes the value comes from the instance's parameter record and does not depend
    // on the time. The values and layerIds arrays must stay parallel, as one index serves both.
    AEGP_StreamVal2 value = ParameterToStreamValue(ref.instance->values[index], ref.instance->layerIds[index]);
    // Only the layer id is replaced, in the copy that is returned; the instance keeps the layer
    // set by the user or the plug-in.
    if (const std::optional<AEGP_LayerIDVal> chosen = preExpression ? std::nullopt : LayerChosenByExpression(ref))
        value.layer_id = *chosen;
    return value;
}

// A stream with keyframes has no single value to set: the host refuses, as it does for the user.
A_Err SetValueOf(const StreamRef& ref, const AEGP_StreamVal2& value)
{
    // Tested before the two kinds of stream part, so the refusal holds for layer streams and
    // effect parameters alike.
    if (ref.stream->HasKeyframes()) {
        Host::Current().GetLog().Add(fmt::format("AEGP_SetStreamValue refused: \"{}\" has keyframes",
                                                 ref.stream->GetName()));
        return A_Err_PARAMETER;
    }
    if (ref.instance == nullptr) {
        ref.stream->SetValue(value);
        return A_Err_NONE;
    }
    const auto index = static_cast<size_t>(ref.index);
    // The change is made on copies and stored only after KeepInRange accepts the record, so a
    // refused value leaves the instance as it was.
    PF_ParamDef record = ref.instance->values[index];
    AEGP_LayerIDVal layerId = ref.instance->layerIds[index];
    StreamValueToParameter(value, record, layerId);
    if (!KeepInRange(record)) {
        Host::Current().GetLog().Add(fmt::format("AEGP_SetStreamValue refused: \"{}\" takes finite numbers only",
                                                 ref.stream->GetName()));
        return A_Err_PARAMETER;
    }
    // The record and the layer id are stored together, since ValueOf builds its answer from both.
    ref.instance->values[index] = record;
    ref.instance->layerIds[index] = layerId;
    return A_Err_NONE;
}

// The text must not be null and must end in a zero unit; the callers test for null. Ill-formed
// UTF-16 makes utf16to8 throw before the stream is changed, so the old text stays.
std::string ToUTF8(const A_UTF16Char* text)
{
    return utf8::utf16to8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

// Makes a stream reference for one effect parameter. The instance and index stored in it are what
// lead ValueOf and SetValueOf to the parameter's record. The plug-in gives the reference back
// through DisposeStream.
A_Err GetNewEffectStreamByIndex(AEGP_PluginID, AEGP_EffectRefH effectH, PF_ParamIndex index,
                                AEGP_StreamRefH* streamPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetNewEffectStreamByIndex");
    const EffectHandle* effect = host.GetEffectHandles().Find(effectH);
    BRIMLOW_REQUIRE(effect != nullptr && streamPH != nullptr);
    const auto& streams = effect->instance->parameterStreams;
    // The upper bound is the number of streams, so an effect without parameters refuses every
    // index.
    BRIMLOW_REQUIRE(index >= 0 && index < static_cast<PF_ParamIndex>(streams.size()));
    *streamPH = reinterpret_cast<AEGP_StreamRefH>(
        host.GetStreamRefs().New(StreamRef{streams[static_cast<size_t>(index)].get(), effect->instance->layer,
                                           effect->instance, index}));
    return A_Err_NONE;
}

A_Err DisposeStream(AEGP_StreamRefH streamH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_DisposeStream");
    return host.GetStreamRefs().Dispose(streamH) ? A_Err_NONE : A_Err_PARAMETER;
}

// Reads a layer's own stream in one call, without a stream reference to dispose of. The type is
// optional and is written only if the plug-in asks for it.
A_Err GetLayerStreamValue(AEGP_LayerH layerH, AEGP_LayerStream which, AEGP_LTimeMode mode, const A_Time* timePT,
                          A_Boolean, AEGP_StreamVal2* valueP, AEGP_StreamType* typeP)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetLayerStreamValue");
    BRIMLOW_FIND(Layer, layer, layerH);
    const Stream* stream = layer->GetStream(which);
    // GetStream may answer null for the stream asked for, which is refused here before any output
    // is written.
    BRIMLOW_REQUIRE(stream != nullptr && timePT != nullptr && valueP != nullptr);
    *valueP = stream->GetValue(CompSeconds(*timePT, mode, layer));
    if (typeP != nullptr)
        *typeP = stream->GetType();
    return A_Err_NONE;
}

// The null instance marks the stream as the layer's own, so ValueOf and SetValueOf go to the
// stream itself and ignore the index of 0.
A_Err GetNewLayerStream(AEGP_PluginID, AEGP_LayerH layerH, AEGP_LayerStream which, AEGP_StreamRefH* streamPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetNewLayerStream");
    BRIMLOW_FIND(Layer, layer, layerH);
    Stream* stream = layer->GetStream(which);
    BRIMLOW_REQUIRE(stream != nullptr && streamPH != nullptr);
    *streamPH = reinterpret_cast<AEGP_StreamRefH>(host.GetStreamRefs().New(StreamRef{stream, layer, nullptr, 0}));
    return A_Err_NONE;
}

A_Err GetNewStreamValue(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_LTimeMode mode, const A_Time* timePT,
                        A_Boolean preExpressionB, AEGP_StreamValue2* valueP)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetNewStreamValue");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr && timePT != nullptr && valueP != nullptr);
    // The value carries the handle of the stream it was read from, beside the copy in val.
    valueP->streamH = streamH;
    valueP->val = ValueOf(*ref, CompSeconds(*timePT, mode, ref->layer), preExpressionB != FALSE);
    return A_Err_NONE;
}

A_Err DisposeStreamValue(AEGP_StreamValue2* valueP)
{
    BRIMLOW_SUITE_ENTRY("AEGP_DisposeStreamValue");
    BRIMLOW_REQUIRE(valueP != nullptr);
    return A_Err_NONE; // values are copies; nothing to free
}

// Takes no time, because SetValueOf refuses streams with keyframes. Only val is read; the stream
// is chosen by the streamH argument, not by the handle inside the value.
A_Err SetStreamValue(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_StreamValue2* valueP)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetStreamValue");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr && valueP != nullptr);
    return SetValueOf(*ref, valueP->val);
}

// The name is a UTF-16 copy in a new memory handle that the plug-in frees. The unnamed flag has no
// effect on which name is given.
A_Err GetStreamName(AEGP_PluginID, AEGP_StreamRefH streamH, A_Boolean, AEGP_MemHandle* namePH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetStreamName");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr && namePH != nullptr);
    *namePH = host.NewUTF16Handle(ref->stream->GetName());
    return A_Err_NONE;
}

A_Err GetExpressionState(AEGP_PluginID, AEGP_StreamRefH streamH, A_Boolean* enabledPB)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetExpressionState");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr && enabledPB != nullptr);
    *enabledPB = ref->stream->IsExpressionEnabled() ? TRUE : FALSE;
    return A_Err_NONE;
}

A_Err SetExpressionState(AEGP_PluginID, AEGP_StreamRefH streamH, A_Boolean enabled)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetExpressionState");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr);
    // Any value other than FALSE switches the expression on. For a layer parameter without
    // keyframes this decides whether ValueOf looks at the expression at all.
    ref->stream->SetExpressionEnabled(enabled != FALSE);
    return A_Err_NONE;
}

// Answers the stored text whether or not the expression is enabled, in a new memory handle that
// the plug-in frees.
A_Err GetExpression(AEGP_PluginID, AEGP_StreamRefH streamH, AEGP_MemHandle* expressionPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetExpression");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr && expressionPH != nullptr);
    *expressionPH = host.NewUTF16Handle(ref->stream->GetExpression());
    return A_Err_NONE;
}

A_Err SetExpression(AEGP_PluginID, AEGP_StreamRefH streamH, const A_UTF16Char* expression)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetExpression");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr && expression != nullptr);
    ref->stream->SetExpression(ToUTF8(expression));
    // Clearing the text also switches the expression off, so that no stream is left enabled with
    // nothing to evaluate after this call.
    if (ref->stream->GetExpression().empty())
        ref->stream->SetExpressionEnabled(false);
    return A_Err_NONE;
}

A_Err GetDynamicStreamFlags(AEGP_StreamRefH streamH, AEGP_DynStreamFlags* flagsP)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetDynamicStreamFlags");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr && flagsP != nullptr);
    *flagsP = ref->stream->GetFlags();
    return A_Err_NONE;
}

A_Err SetDynamicStreamFlag(AEGP_StreamRefH streamH, AEGP_DynStreamFlags oneFlag, A_Boolean, A_Boolean setB)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetDynamicStreamFlag");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    // Accepts exactly one flag. A single bit shares nothing with the number below it: 4 & 3 is 0,
    // while 6 & 5 is 4 and is refused. Zero would pass that test, so it is excluded separately.
    BRIMLOW_REQUIRE(ref != nullptr && oneFlag != 0 && (oneFlag & (oneFlag - 1)) == 0);
    ref->stream->SetFlag(oneFlag, setB != FALSE);
    return A_Err_NONE;
}

// Renames the stream itself, so the new name shows through every reference to it, in GetStreamName
// and in the log lines of SetValueOf.
A_Err SetStreamName(AEGP_StreamRefH streamH, const A_UTF16Char* nameZ)
{
    BRIMLOW_SUITE_ENTRY("AEGP_SetStreamName");
    const StreamRef* ref = host.GetStreamRefs().Find(streamH);
    BRIMLOW_REQUIRE(ref != nullptr && nameZ != nullptr);
    ref->stream->SetName(ToUTF8(nameZ));
    return A_Err_NONE;
}

// The three versions work on the host's one table of stream references. A reference made through
// this table can be read through version 10 and disposed of through version 9.
const AEGP_StreamSuite2 kStreamSuite7 = GuardedSuite<AEGP_StreamSuite2, &GetNewEffectStreamByIndex>();
const AEGP_StreamSuite4 kStreamSuite9 = GuardedSuite<AEGP_StreamSuite4, &DisposeStream>();
const AEGP_StreamSuite5 kStreamSuite10 =
    GuardedSuite<AEGP_StreamSuite5, &GetLayerStreamValue, &GetNewLayerStream, &GetNewStreamValue, &DisposeStreamValue,
                 &SetStreamValue, &GetStreamName, &GetExpressionState, &SetExpressionState, &GetExpression,
                 &SetExpression>();
const AEGP_DynamicStreamSuite4 kDynamicStreamSuite =
    GuardedSuite<AEGP_DynamicStreamSuite4, &GetDynamicStreamFlags, &SetDynamicStreamFlag, &SetStreamName>();

} // namespace

// The three stream tables share a suite name and are told apart by version; each holds only some
// of the functions, so a plug-in may need several at once.
void RegisterStreamSuites(SuiteRegistry& registry)
{
    registry.Add(kAEGPStreamSuite, kAEGPStreamSuiteVersion2, &kStreamSuite7);
    registry.Add(kAEGPStreamSuite, kAEGPStreamSuiteVersion4, &kStreamSuite9);
    registry.Add(kAEGPStreamSuite, kAEGPStreamSuiteVersion5, &kStreamSuite10);
    registry.Add(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion4, &kDynamicStreamSuite);
}

} // namespace brimlow::host
