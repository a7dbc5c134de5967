/*
 * Reads and writes one host stream: its values, flags, name and expression. Stream owns the stream
 * reference, while GetNewStreamValue hands out a StreamValue that owns a separate host value, and
 * both give their resource back in the destructor. Moving either one leaves the source with
 * nothing to release. Text is UTF-8 for callers and UTF-16 for the host, so it is converted on the
 * way in and out. Failed host calls throw, except in the destructors, which write the message
 * instead.
 */
#include "PluginBase/AE/AEGP/Stream.h"

#include "PluginBase/AE/AEGP/MemHandle.h"
#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/StringUtils.h"

#include <utility>

namespace qe::AEGP {

Stream::Stream(Suites& suites, AEGP_StreamRefH handle) : ObjectBase(suites, 1), mStreamHandle(handle)
{
}

Stream::Stream(Stream&& other) noexcept : ObjectBase(other), mStreamHandle(std::exchange(other.mStreamHandle, nullptr))
{
}

Stream::~Stream()
{
    // Null after a move: the reference then belongs to the other object.
    if (mStreamHandle == nullptr)
        return;
    // An exception leaving a destructor would end the process, so a failed disposal is only
    // written out.
    try {
        QE_CHECK_AE(GetSuites().StreamSuite4()->AEGP_DisposeStream(mStreamHandle));
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

// The returned object disposes of the host value when it goes out of scope. preExpression asks for
// the value before the stream's expression is applied.
StreamValue Stream::GetNewStreamValue(AEGP_LTimeMode timeMode, const A_Time& timeT, bool preExpression)
{
    const A_Boolean preExpressionB = preExpression ? TRUE : FALSE;
    AEGP_StreamValue2 value{};
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_GetNewStreamValue(
        GetPluginId(), mStreamHandle, timeMode, &timeT, preExpressionB, &value));
    return StreamValue(GetSuitesObject(), value);
}

// The value stays owned by the caller's StreamValue, which still disposes of it after the host has
// been given it.
void Stream::SetStreamValue(StreamValue& value)
{
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_SetStreamValue(
        GetPluginId(), mStreamHandle, &value.GetValue()));
}

void Stream::SetStreamVal(const AEGP_StreamVal2& val)
{
    // The null stream handle marks a value built here rather than obtained from a stream. It stays
    // a plain struct, not a StreamValue, because the host allocated nothing that would need
    // disposal.
    AEGP_StreamValue2 value{nullptr, val};
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_SetStreamValue(
        GetPluginId(), mStreamHandle, &value));
}

AEGP_DynStreamFlags Stream::GetDynamicStreamFlags()
{
    AEGP_DynStreamFlags flags = 0;
    QE_CHECK_AE(GetSuites().DynamicStreamSuite4()->AEGP_GetDynamicStreamFlags(
        mStreamHandle, &flags));
    return flags;
}

// The flag is named by one_flag, and set tells whether it is switched on or off. The host takes
// A_Boolean, hence the conversions.
void Stream::SetDynamicStreamFlag(AEGP_DynStreamFlags one_flag, bool undoable, bool set)
{
    const A_Boolean undoableB = undoable ? TRUE : FALSE;
    const A_Boolean setB = set ? TRUE : FALSE;
    QE_CHECK_AE(GetSuites().DynamicStreamSuite4()->AEGP_SetDynamicStreamFlag(
        mStreamHandle, one_flag, undoableB, setB));
}

std::string Stream::GetStreamName()
{
    AEGP_MemHandle handle = nullptr;
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_GetStreamName(
        GetPluginId(), mStreamHandle, FALSE, &handle));
    // The host allocates the name and leaves its release to the caller. TakeStringUTF8 frees it,
    // and a null handle gives an empty string.
    return TakeStringUTF8(GetSuitesObject(), handle);
}

void Stream::SetStreamName(const std::string& name)
{
    // The converted string must be a named local: the host reads through its c_str() pointer
    // during the call below.
    const std::u16string u16Str = UTF8ToUTF16(StrAsUTF8View(name));
    QE_CHECK_AE(GetSuites().DynamicStreamSuite4()->AEGP_SetStreamName(
        mStreamHandle, reinterpret_cast<const A_UTF16Char*>(u16Str.c_str())));
}

bool Stream::GetExpressionState()
{
    A_Boolean enabled = FALSE;
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_GetExpressionState(
        GetPluginId(), mStreamHandle, &enabled));
    return enabled != FALSE;
}

void Stream::SetExpressionState(bool enabled)
{
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_SetExpressionState(
        GetPluginId(), mStreamHandle, enabled ? TRUE : FALSE));
}

std::string Stream::GetExpression()
{
    AEGP_MemHandle handle = nullptr;
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_GetExpression(
        GetPluginId(), mStreamHandle, &handle));
    return TakeStringUTF8(GetSuitesObject(), handle);
}

void Stream::SetExpression(const std::string& expression)
{
    const std::u16string u16Value = UTF8ToUTF16(StrAsUTF8View(expression));
    QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_SetExpression(
        GetPluginId(), mStreamHandle, reinterpret_cast<const A_UTF16Char*>(u16Value.c_str())));
}

StreamValue::StreamValue(Suites& suites, const AEGP_StreamValue2& value) : ObjectBase(suites, 1), mValue(value)
{
}

// Copies the host struct as it is, so for a moment two objects refer to the same host value.
// Clearing mOwned in the source leaves one of them to dispose of it.
StreamValue::StreamValue(StreamValue&& other) noexcept : ObjectBase(other), mValue(other.mValue)
{
    other.mOwned = 0;
}

StreamValue::~StreamValue()
{
    if (!mOwned)
        return;
    try {
        QE_CHECK_AE(GetSuites().StreamSuite5()->AEGP_DisposeStreamValue(&mValue));
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

} // namespace qe::AEGP
