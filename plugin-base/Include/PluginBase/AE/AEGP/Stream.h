#pragma once

#include "PluginBase/AE/AEGP/Suites.h"

namespace qe::AEGP {

class StreamValue;

// A stream (an animatable property); owned, disposed when destroyed.
class Stream : public ObjectBase {
public:
    Stream(Suites& suites, AEGP_StreamRefH handle);
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&&) = delete;
    ~Stream();

    StreamValue GetNewStreamValue(AEGP_LTimeMode timeMode, const A_Time& timeT, bool preExpression);
    void SetStreamValue(StreamValue& value);
    // Sets a bare value (sent with a null stream handle in the record).
    void SetStreamVal(const AEGP_StreamVal2& value);
    AEGP_DynStreamFlags GetDynamicStreamFlags();
    void SetDynamicStreamFlag(AEGP_DynStreamFlags oneFlag, bool undoable, bool set);
    std::string GetStreamName();
    void SetStreamName(const std::string& name);
    bool GetExpressionState();
    void SetExpressionState(bool enabled);
    std::string GetExpression();
    // The empty text clears the expression.
    void SetExpression(const std::string& expression);

    AEGP_StreamRefH GetHandle() const { return mStreamHandle; }

private:
    AEGP_StreamRefH mStreamHandle;
};

// One value of a stream; owned, disposed when destroyed.
class StreamValue : public ObjectBase {
public:
    StreamValue(Suites& suites, const AEGP_StreamValue2& value);
    StreamValue(StreamValue&& other) noexcept;
    StreamValue& operator=(StreamValue&&) = delete;
    ~StreamValue();

    AEGP_StreamValue2& GetValue() { return mValue; }
    const AEGP_StreamValue2& GetValue() const { return mValue; }

private:
    AEGP_StreamValue2 mValue;
};

} // namespace qe::AEGP
