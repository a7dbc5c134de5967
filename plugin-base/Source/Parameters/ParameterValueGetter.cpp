/*
 * Turns a parameter index into a value for two kinds of reader, one for current values and one
 * that is given a ClipTime with each call. A public read looks up the description for the index
 * and the expected value type, calls the matching DoGet operation of the concrete reader, and for
 * doubles and vectors converts the result through the spatial values. Points and angles built from
 * several controls are put together by CompositeReads first. The last class joins the two kinds:
 * it is a current reader that passes each DoGet call to a temporal reader at one stored time.
 */
#include "PluginBase/Parameters/ParameterValueGetter.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"

namespace qe {

// Composite controls read through the concrete reader's virtual operations, for both reader
// kinds (the temporal one passes its time along). Sub-controls are read directly: their own
// coordinate flags are not applied, the composite is converted once.
struct CompositeReads {
    // Time is an empty pack for the current reader and one ClipTime for the temporal one, so the
    // same body compiles for both. The mode tells which controls hold the point: the description
    // itself (0), a 2D point plus a Z slider (1), or three sliders (2). The result is still in the
    // form the host stores; converting it is left to the caller, as Vec3 does. GetPoint3 hands it
    // out unconverted.
    template <class Getter, class... Time>
    static glm::vec3 Point3(const Getter& getter, const ParameterDescription& description, const Time&... time)
    {
        const auto& settings = description.GetSettings<ParameterPoint3Settings>();
        switch (settings.mMode) {
        case 0:
            return getter.DoGetVec3(description, time...);
        // With mXY holding (10, 20) and mZ holding 5, the result is (10, 20, 5).
        // ParameterValueSetter::SetPoint3 splits a point the same way, so the two switches must
        // stay in step.
        case 1: {
            const glm::vec2 xy = getter.DoGetVec2(settings.mXY, time...);
            return {xy.x, xy.y, static_cast<float>(getter.DoGetDouble(settings.mZ, time...))};
        }
        case 2:
            return {static_cast<float>(getter.DoGetDouble(settings.mX, time...)),
                    static_cast<float>(getter.DoGetDouble(settings.mY, time...)),
                    static_cast<float>(getter.DoGetDouble(settings.mZ, time...))};
        // No return follows, so this branch has to throw: a mode outside 0 to 2 has no known
        // controls to read from.
        default:
            QE_THROW(kErrInternalStructDamaged, "Unexpected Point3 config.");
        }
    }

    // Mode 0 reads one control that holds all three angles, mode 1 reads a slider per axis and
    // narrows each double to float. The numbering differs from Point3, where 1 means a 2D point
    // plus Z. Angles are not coordinates, so no spatial conversion follows in Vec3 or in
    // GetAngle3.
    template <class Getter, class... Time>
    static glm::vec3 Angle3(const Getter& getter, const ParameterDescription& description, const Time&... time)
    {
        const auto& settings = description.GetSettings<ParameterAngle3DSettings>();
        switch (settings.mMode) {
        case 0:
            return getter.DoGetVec3(description, time...);
        case 1:
            return {static_cast<float>(getter.DoGetDouble(settings.mX, time...)),
                    static_cast<float>(getter.DoGetDouble(settings.mY, time...)),
                    static_cast<float>(getter.DoGetDouble(settings.mZ, time...))};
        default:
            QE_THROW(kErrInternalStructDamaged, "Unexpected Angle3 config.");
        }
    }

    // Shared body of GetVec3 and GetRawVec3. The raw flag matters just for Point3 controls; for
    // angles and the remaining Vec3 controls both public reads return the same numbers.
    template <class Getter, class... Time>
    static glm::vec3 Vec3(const Getter& getter, bool raw, int32_t index, const Time&... time)
    {
        const auto& description = getter.GetDescriptions().GetDesc(index, ParameterValueType::Vec3);
        switch (description.mControl) {
        case ControlType::Angle3D:
            return Angle3(getter, description, time...);
        // The point is assembled first and then converted whole, with the description of the
        // composite. Reading the parts through the public GetVec2 or GetDouble instead would
        // convert them by their own flags and then a second time here.
        case ControlType::Point3: {
            const glm::vec3 value = Point3(getter, description, time...);
            const auto& spatial = getter.GetSpatialValues();
            return raw ? spatial.GetRaw(description, value) : spatial.GetPlain(description, value);
        }
        default:
            return getter.DoGetVec3(description, time...);
        }
    }
};

// The public reads, written once for both reader kinds: TIME_PARAMETER and TIME_ARGUMENT are
// empty for the current reader and carry the ClipTime for the temporal one.
#define QE_DEFINE_PUBLIC_READS(Class, TIME_PARAMETER, TIME_ARGUMENT)                                       \
    Class::Class(const ParametersManagerBase& manager, const SpatialValues& spatialValues)                  \
        : mDescriptions(manager), mSpatialValues(spatialValues)                                              \
    {                                                                                                        \
    }                                                                                                        \
    int32_t Class::GetInt(int32_t index TIME_PARAMETER) const                                                \
    {                                                                                                        \
        return DoGetInt(mDescriptions.GetDesc(index, ParameterValueType::Int) TIME_ARGUMENT);                \
    }                                                                                                        \
    double Class::GetDouble(int32_t index TIME_PARAMETER) const                                              \
    {                                                                                                        \
        const auto& description = mDescriptions.GetDesc(index, ParameterValueType::Double);                 \
        return mSpatialValues.GetPlain(description, DoGetDouble(description TIME_ARGUMENT));                 \
    }                                                                                                        \
    double Class::GetRawDouble(int32_t index TIME_PARAMETER) const                                           \
    {                                                                                                        \
        const auto& description = mDescriptions.GetDesc(index, ParameterValueType::Double);                 \
        return mSpatialValues.GetRaw(description, DoGetDouble(description TIME_ARGUMENT));                   \
    }                                                                                                        \
    float Class::GetFloat(int32_t index TIME_PARAMETER) const                                                \
    {                                                                                                        \
        return static_cast<float>(GetDouble(index TIME_ARGUMENT));                                           \
    }                                                                                                        \
    glm::vec2 Class::GetVec2(int32_t index TIME_PARAMETER) const                                             \
    {                                                                                                        \
        const auto& description = mDescriptions.GetDesc(index, ParameterValueType::Vec2);                   \
        return mSpatialValues.GetPlain(description, DoGetVec2(description TIME_ARGUMENT));                   \
    }                                                                                                        \
    glm::vec2 Class::GetRawVec2(int32_t index TIME_PARAMETER) const                                          \
    {                                                                                                        \
        const auto& description = mDescriptions.GetDesc(index, ParameterValueType::Vec2);                   \
        return mSpatialValues.GetRaw(description, DoGetVec2(description TIME_ARGUMENT));                     \
    }                                                                                                        \
    glm::vec3 Class::GetVec3(int32_t index TIME_PARAMETER) const                                             \
    {                                                                                                        \
        return CompositeReads::Vec3(*this, false, index TIME_ARGUMENT);                                      \
    }                                                                                                        \
    glm::vec3 Class::GetRawVec3(int32_t index TIME_PARAMETER) const                                          \
    {                                                                                                        \
        return CompositeReads::Vec3(*this, true, index TIME_ARGUMENT);                                       \
    }                                                                                                        \
    bool Class::GetBool(int32_t index TIME_PARAMETER) const                                                  \
    {                                                                                                        \
        return DoGetBool(mDescriptions.GetDesc(index, ParameterValueType::Bool) TIME_ARGUMENT);              \
    }                                                                                                        \
    std::filesystem::path Class::GetFilePath(int32_t index TIME_PARAMETER) const                             \
    {                                                                                                        \
        return DoGetFilePath(mDescriptions.GetDesc(index, ParameterValueType::FilePath) TIME_ARGUMENT);      \
    }                                                                                                        \
    int32_t Class::GetEnumValue(int32_t index TIME_PARAMETER) const                                          \
    {                                                                                                        \
        return DoGetEnumValue(mDescriptions.GetDesc(index, ParameterValueType::Enum) TIME_ARGUMENT);         \
    }                                                                                                        \
    std::string Class::GetCustomString(int32_t index TIME_PARAMETER) const                                   \
    {                                                                                                        \
        return DoGetCustomString(mDescriptions.GetDesc(index, ParameterValueType::CustomString) TIME_ARGUMENT); \
    }                                                                                                        \
    glm::vec3 Class::GetPoint3(const ParameterDescription& description TIME_PARAMETER) const                 \
    {                                                                                                        \
        return CompositeReads::Point3(*this, description TIME_ARGUMENT);                                     \
    }                                                                                                        \
    glm::vec3 Class::GetAngle3(const ParameterDescription& description TIME_PARAMETER) const                 \
    {                                                                                                        \
        return CompositeReads::Angle3(*this, description TIME_ARGUMENT);                                     \
    }

// A bare comma inside a macro argument would start the next argument. QE_COMMA is expanded after
// the arguments have been split, so "QE_COMMA const ClipTime& time" arrives as one argument and
// GetInt becomes GetInt(int32_t index, const ClipTime& time).
#define QE_COMMA ,
// Both empty arguments vanish, which leaves GetInt(int32_t index) and DoGetInt(description). In
// the generated bodies GetFloat goes through GetDouble, so it gets the plain conversion and then
// loses precision to float. GetPoint3 and GetAngle3 take a description instead of an index, so
// they skip the lookup, the value type check and the conversion. CompositeReads has to be defined
// above this point, because these bodies are ordinary functions that need its name when they are
// compiled.
QE_DEFINE_PUBLIC_READS(ParameterCurrentValueGetter, , )
QE_DEFINE_PUBLIC_READS(ParameterTemporalValueGetter, QE_COMMA const ClipTime& time, QE_COMMA time)

#undef QE_COMMA
#undef QE_DEFINE_PUBLIC_READS

ParameterCurrentValueGetterFromTemporal::ParameterCurrentValueGetterFromTemporal(
    const ParametersManagerBase& manager, const SpatialValues& spatialValues,
    const ParameterTemporalValueGetter& temporal, const ClipTime& time)
    : ParameterCurrentValueGetter(manager, spatialValues), mTemporal(&temporal), mTime(time)
{
}

// Takes over the temporal reader, while the constructor above just keeps its address and so needs
// the reader to outlive this object. The pointer comes from mOwnedTemporal because the parameter
// is empty after the move. Members are initialised in the order the class declares them, not in
// the order of this list, so mOwnedTemporal must be declared before mTemporal. The reader must not
// be null, as the reads below use it without a check.
ParameterCurrentValueGetterFromTemporal::ParameterCurrentValueGetterFromTemporal(
    const ParametersManagerBase& manager, const SpatialValues& spatialValues,
    UniquePtr<ParameterTemporalValueGetter> temporal, const ClipTime& time)
    : ParameterCurrentValueGetter(manager, spatialValues), mOwnedTemporal(std::move(temporal)),
      mTemporal(mOwnedTemporal.get()), mTime(time)
{
}

int32_t ParameterCurrentValueGetterFromTemporal::DoGetInt(const ParameterDescription& description) const
{
    // Calls the DoGet operation and not the public GetInt of the temporal reader: the base class
    // has already found the description, and it applies any conversion itself after this returns.
    return mTemporal->DoGetInt(description, mTime);
}

double ParameterCurrentValueGetterFromTemporal::DoGetDouble(const ParameterDescription& description) const
{
    // GetDouble, GetRawDouble and GetFloat of the base class all arrive here, as do the slider
    // parts of composites. The value must go back unconverted, or the base class would convert it
    // twice.
    return mTemporal->DoGetDouble(description, mTime);
}

glm::vec2 ParameterCurrentValueGetterFromTemporal::DoGetVec2(const ParameterDescription& description) const
{
    // Besides plain 2D reads this serves the XY part of a mode 1 point. Its Z part comes through
    // DoGetDouble with the same mTime, so both parts belong to one moment.
    return mTemporal->DoGetVec2(description, mTime);
}

glm::vec3 ParameterCurrentValueGetterFromTemporal::DoGetVec3(const ParameterDescription& description) const
{
    // Reached for mode 0 points and angles and for other Vec3 controls; composites in the other
    // modes are read part by part and do not come here.
    return mTemporal->DoGetVec3(description, mTime);
}

bool ParameterCurrentValueGetterFromTemporal::DoGetBool(const ParameterDescription& description) const
{
    return mTemporal->DoGetBool(description, mTime);
}

std::filesystem::path ParameterCurrentValueGetterFromTemporal::DoGetFilePath(
    const ParameterDescription& description) const
{
    return mTemporal->DoGetFilePath(description, mTime);
}

int32_t ParameterCurrentValueGetterFromTemporal::DoGetEnumValue(const ParameterDescription& description) const
{
    return mTemporal->DoGetEnumValue(description, mTime);
}

std::string ParameterCurrentValueGetterFromTemporal::DoGetCustomString(const ParameterDescription& description) const
{
    return mTemporal->DoGetCustomString(description, mTime);
}

} // namespace qe
