#pragma once

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace qe {

// The common part of a typed handle: a description index and the two readers of one host call
// (borrowed; they must outlive every read). A default handle has index 0 and no readers.
class ParameterBase {
public:
    void Bind(int32_t descriptionIndex, const ParameterCurrentValueGetter* current,
              const ParameterTemporalValueGetter* temporal)
    {
        mDescriptionIndex = descriptionIndex;
        mCached = false;
        mCurrent = current;
        mTemporal = temporal;
    }

    int32_t GetDescriptionIndex() const { return mDescriptionIndex; }

    // Throw qe::Exception 512 when the reader is not bound.
    const ParameterCurrentValueGetter& GetCurrentValueGetter() const;
    const ParameterTemporalValueGetter& GetTemporalValueGetter() const;

protected:
    int32_t mDescriptionIndex = 0;
    bool mCached = false;
    const ParameterCurrentValueGetter* mCurrent = nullptr;
    const ParameterTemporalValueGetter* mTemporal = nullptr;
};

// How each value type is read: the plain reads (host units), never the raw ones.
template <class T>
struct ParameterReads;

#define QE_PARAMETER_READS(Type, Read)                                                                   \
    template <>                                                                                        \
    struct ParameterReads<Type> {                                                                      \
        static Type Get(const ParameterCurrentValueGetter& getter, int32_t index) { return getter.Read(index); } \
        static Type Get(const ParameterTemporalValueGetter& getter, int32_t index, const ClipTime& time) \
        {                                                                                              \
            return getter.Read(index, time);                                                           \
        }                                                                                              \
    };

QE_PARAMETER_READS(int, GetInt)
QE_PARAMETER_READS(double, GetDouble)
QE_PARAMETER_READS(float, GetFloat)
QE_PARAMETER_READS(bool, GetBool)
QE_PARAMETER_READS(glm::vec2, GetVec2)
QE_PARAMETER_READS(glm::vec3, GetVec3)
QE_PARAMETER_READS(std::filesystem::path, GetFilePath)

#undef QE_PARAMETER_READS

// A handle that reads its current value once per call and keeps it; reads at a time are not kept.
template <class T, class Reads = ParameterReads<T>>
class CachedParameter : public ParameterBase {
public:
    // The current value, read on first use. A failed read leaves the handle unread.
    const T& GetCached()
    {
        if (!mCached) {
            mValue = Reads::Get(GetCurrentValueGetter(), mDescriptionIndex);
            mCached = true;
        }
        return mValue;
    }

    T GetAt(const ClipTime& time) const { return Reads::Get(GetTemporalValueGetter(), mDescriptionIndex, time); }

protected:
    T mValue{};
};

template <class T>
class Parameter : public CachedParameter<T> {
public:
    T Get() { return this->GetCached(); }
    T Get(const ClipTime& time) const { return this->GetAt(time); }
};

struct EnumReads {
    static int32_t Get(const ParameterCurrentValueGetter& getter, int32_t index) { return getter.GetEnumValue(index); }
    static int32_t Get(const ParameterTemporalValueGetter& getter, int32_t index, const ClipTime& time)
    {
        return getter.GetEnumValue(index, time);
    }
};

struct CustomStringReads {
    static std::string Get(const ParameterCurrentValueGetter& getter, int32_t index)
    {
        return getter.GetCustomString(index);
    }
    static std::string Get(const ParameterTemporalValueGetter& getter, int32_t index, const ClipTime& time)
    {
        return getter.GetCustomString(index, time);
    }
};

// A popup: the zero-based index of the chosen entry.
class EnumParameterBase : public CachedParameter<int32_t, EnumReads> {
public:
    int32_t GetValue() { return GetCached(); }
    int32_t GetValue(const ClipTime& time) const { return GetAt(time); }
};

// A custom parameter: the custom value's text form. GetValue() returns the same string object
// on every call after the first.
class CustomParameterBase : public CachedParameter<std::string, CustomStringReads> {
public:
    const std::string& GetValue() { return GetCached(); }
    std::string GetValue(const ClipTime& time) const { return GetAt(time); }
};

} // namespace qe
