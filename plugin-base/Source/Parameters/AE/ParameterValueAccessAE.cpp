/*
 * Reads and writes effect parameters through the host's PF_ParamDef records. The current-value
 * getter and the setter work on the record array passed to them for the call, while the temporal
 * getter checks a record out of the host for a given time, converts it and checks it in again.
 * Turning a record into a C++ value, or back, is left to the encoding functions, so the code here
 * mainly decides which records they get. File paths bypass the records and go by host index alone.
 */
#include "PluginBase/Parameters/AE/ParameterValueAccessAE.h"

#include "ParameterEncodingAE.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/AE/FilePathParameterAE.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/StringUtils.h"

namespace qe {
namespace {

// A negative index marks a description that the host has no parameter for. Every access goes
// through this test, because such an index would otherwise address memory before the start of the
// record array.
int32_t HostIndex(const ParameterDescription& description)
{
    if (description.mParameterIndex < 0)
        QE_THROW(kErrInvalidIndex, "Parameter {} has no host parameter", description.mFullName);
    return description.mParameterIndex;
}

// One parameter checked out of the host at a time; checked in again when destroyed.
class ParameterCheckoutAE {
public:
    // A failed checkout leaves the constructor by exception, so the destructor does not run and
    // nothing is checked in that was not checked out.
    ParameterCheckoutAE(int32_t index, const ClipTime& time)
    {
        QE_CHECK_AE(PF_CHECKOUT_PARAM(qe::InData(), index, time.mTime, time.mTimeStep, time.mTimeScale, &mDef));
    }

    // The host's answer is not examined; a failure on the way is written as the call's message.
    ~ParameterCheckoutAE()
    {
        // Destructors are noexcept by default, so an exception leaving this block would end the
        // process.
        try {
            static_cast<void>(PF_CHECKIN_PARAM(qe::InData(), &mDef));
        } catch (...) {
            WriteCurrentExceptionMessage();
        }
    }

    // A copy would check the same record in a second time.
    ParameterCheckoutAE(const ParameterCheckoutAE&) = delete;
    ParameterCheckoutAE& operator=(const ParameterCheckoutAE&) = delete;

    // The reference is good only while this object lives, since the destructor gives the record
    // back.
    const PF_ParamDef& Get() const { return mDef; }

private:
    PF_ParamDef mDef{};
};

// Reads one record at a time: checked out, converted, checked in (also when converting fails).
template <class Read>
auto ReadAt(const ParameterDescription& description, const ClipTime& time, Read&& read)
{
    // HostIndex runs first, so a parameter without a host index throws before the host is asked
    // for anything.
    const ParameterCheckoutAE checkout(HostIndex(description), time);
    // The result is built before the checkout is destroyed. The plain auto return type drops
    // references, but a pointer or view into the record would dangle, so read has to return a
    // value that stands on its own.
    return read(checkout.Get());
}

// The records of a call; a call without them (Params() answers null outside parameter calls)
// cannot be read or written.
PF_ParamDef& CallRecord(PF_ParamDef** params, const ParameterDescription& description, int32_t offset)
{
    if (!params)
        QE_THROW(kErrInternalStructDamaged, "No parameter records in this call to access {}", description.mFullName);
    // Only the base index is tested; the offset is added afterwards. With index 5 and offset 2
    // this is params[7], so a caller may pass an offset only for a control that really spans that
    // many records.
    return *params[HostIndex(description) + offset];
}

} // namespace

ParameterCurrentValueGetterAE::ParameterCurrentValueGetterAE(const ParametersManagerBase& manager,
                                                             const SpatialValues& spatialValues, PF_ParamDef** params)
    : ParameterCurrentValueGetter(manager, spatialValues), mParams(params)
{
}

const PF_ParamDef& ParameterCurrentValueGetterAE::Record(const ParameterDescription& description, int32_t offset) const
{
    return CallRecord(mParams, description, offset);
}

int32_t ParameterCurrentValueGetterAE::DoGetInt(const ParameterDescription& description) const
{
    return encoding::ReadInt(Record(description));
}

double ParameterCurrentValueGetterAE::DoGetDouble(const ParameterDescription& description) const
{
    return encoding::ReadDouble(description, Record(description));
}

glm::vec2 ParameterCurrentValueGetterAE::DoGetVec2(const ParameterDescription& description) const
{
    return encoding::ReadVec2(Record(description));
}

// A 3D angle takes three host parameters in a row: with index 4 the records are 4, 5 and 6. The
// other controls keep the whole vector in one record, and the two null pointers fill the unused
// places.
glm::vec3 ParameterCurrentValueGetterAE::DoGetVec3(const ParameterDescription& description) const
{
    if (description.mControl == ControlType::Angle3D)
        return encoding::ReadVec3(description, {&Record(description), &Record(description, 1), &Record(description, 2)});
    return encoding::ReadVec3(description, {&Record(description), nullptr, nullptr});
}

bool ParameterCurrentValueGetterAE::DoGetBool(const ParameterDescription& description) const
{
    return encoding::ReadBool(Record(description));
}

// Does not use mParams, so a call without parameter records can still ask for a path; a missing
// host index throws as elsewhere.
std::filesystem::path ParameterCurrentValueGetterAE::DoGetFilePath(const ParameterDescription& description) const
{
    return GetParameterFilePath(HostIndex(description));
}

int32_t ParameterCurrentValueGetterAE::DoGetEnumValue(const ParameterDescription& description) const
{
    return encoding::ReadEnumValue(Record(description));
}

std::string ParameterCurrentValueGetterAE::DoGetCustomString(const ParameterDescription& description) const
{
    return encoding::ReadCustomString(Record(description));
}

int32_t ParameterTemporalValueGetterAE::DoGetInt(const ParameterDescription& description, const ClipTime& time) const
{
    return ReadAt(description, time, [](const PF_ParamDef& record) { return encoding::ReadInt(record); });
}

double ParameterTemporalValueGetterAE::DoGetDouble(const ParameterDescription& description, const ClipTime& time) const
{
    // Capturing the description by reference is enough, because ReadAt runs the lambda before it
    // returns.
    return ReadAt(description, time,
                  [&description](const PF_ParamDef& record) { return encoding::ReadDouble(description, record); });
}

glm::vec2 ParameterTemporalValueGetterAE::DoGetVec2(const ParameterDescription& description, const ClipTime& time) const
{
    return ReadAt(description, time, [](const PF_ParamDef& record) { return encoding::ReadVec2(record); });
}

glm::vec3 ParameterTemporalValueGetterAE::DoGetVec3(const ParameterDescription& description, const ClipTime& time) const
{
    if (description.mControl != ControlType::Angle3D)
        return ReadAt(description, time, [&description](const PF_ParamDef& record) {
            return encoding::ReadVec3(description, {&record, nullptr, nullptr});
        });
    // The three angles are held at once and checked in in reverse order.
    const int32_t index = HostIndex(description);
    // Each checkout is its own object, so when the second or third one throws, those already made
    // are checked in while the stack unwinds.
    const ParameterCheckoutAE x(index, time);
    const ParameterCheckoutAE y(index + 1, time);
    const ParameterCheckoutAE z(index + 2, time);
    // The records are read in place, so all three checkouts have to stay alive until the vector
    // has been built.
    return encoding::ReadVec3(description, {&x.Get(), &y.Get(), &z.Get()});
}

bool ParameterTemporalValueGetterAE::DoGetBool(const ParameterDescription& description, const ClipTime& time) const
{
    return ReadAt(description, time, [](const PF_ParamDef& record) { return encoding::ReadBool(record); });
}

std::filesystem::path ParameterTemporalValueGetterAE::DoGetFilePath(const ParameterDescription& description,
                                                                    const ClipTime&) const
{
    // The layer choice cannot vary over time.
    return GetParameterFilePath(HostIndex(description));
}

int32_t ParameterTemporalValueGetterAE::DoGetEnumValue(const ParameterDescription& description,
                                                       const ClipTime& time) const
{
    return ReadAt(description, time, [](const PF_ParamDef& record) { return encoding::ReadEnumValue(record); });
}

std::string ParameterTemporalValueGetterAE::DoGetCustomString(const ParameterDescription& description,
                                                              const ClipTime& time) const
{
    return ReadAt(description, time, [](const PF_ParamDef& record) { return encoding::ReadCustomString(record); });
}

ParameterValueSetterAE::ParameterValueSetterAE(const ParametersManagerBase& manager, const SpatialValues& spatialValues,
                                               PF_ParamDef** params)
    : ParameterValueSetter(manager, spatialValues), mParams(params)
{
}

// A const method that hands out a writable record: constness covers the mParams pointer, not the
// records behind it. That is how the const DoSet methods can change values.
PF_ParamDef& ParameterValueSetterAE::Record(const ParameterDescription& description, int32_t offset) const
{
    return CallRecord(mParams, description, offset);
}

void ParameterValueSetterAE::DoSetInt(const ParameterDescription& description, int32_t value) const
{
    encoding::WriteInt(Record(description), value);
}

void ParameterValueSetterAE::DoSetDouble(const ParameterDescription& description, double value) const
{
    encoding::WriteDouble(description, Record(description), value);
}

void ParameterValueSetterAE::DoSetVec2(const ParameterDescription& description, const glm::vec2& value) const
{
    encoding::WriteVec2(Record(description), value);
}

// Mirrors the getter's layout. The choice between three records and one has to stay the same in
// both, or a written vector would be read back from other records.
void ParameterValueSetterAE::DoSetVec3(const ParameterDescription& description, const glm::vec3& value) const
{
    if (description.mControl == ControlType::Angle3D)
        encoding::WriteVec3(description, {&Record(description), &Record(description, 1), &Record(description, 2)}, value);
    else
        encoding::WriteVec3(description, {&Record(description), nullptr, nullptr}, value);
}

void ParameterValueSetterAE::DoSetBool(const ParameterDescription& description, bool value) const
{
    encoding::WriteBool(Record(description), value);
}

// Stores the path under the host index together with an imported-files group, which the plugin
// object derives from the path's UTF-8 form. The call's records are left alone.
void ParameterValueSetterAE::DoSetPath(const ParameterDescription& description, const std::filesystem::path& path) const
{
    SetParameterFilePath(HostIndex(description), path, GetPluginBase().AEGetImportedFilesGroup(PathToUTF8(path)));
}

void ParameterValueSetterAE::DoResetPath(const ParameterDescription& description) const
{
    ResetParameterFilePath(HostIndex(description));
}

void ParameterValueSetterAE::DoSetEnumValue(const ParameterDescription& description, int32_t value) const
{
    encoding::WriteEnumValue(Record(description), value);
}

// The first string is ignored; only the text reaches the record.
void ParameterValueSetterAE::DoSetCustomString(const ParameterDescription& description, std::string_view,
                                               std::string_view text) const
{
    encoding::WriteCustomString(Record(description), text);
}

} // namespace qe
