#include "ModelPlacement.h"
#include "EffectSession.h"

#include "ModelsAndAssets.h"
#include "Plugin.h"

#include "PluginBase/Identity.h"
#include "PluginBase/Parameters/PackedParameters.h"

#include <glm/trigonometric.hpp>

#include <array>
#include <cstring>

namespace brimlow::cli {

namespace {

// The instance's values of slot 1 in the layout of its pack "ModelCpp1", which the effect's
// transforms read: positions in composition pixels, scales as factors, angles in radians.
class SlotValues {
public:
    SlotValues(const EffectSession& session, const host::EffectInstance& instance)
        : mSession(session), mInstance(instance)
    {
    }

    void Point(size_t offset, const char* name)
    {
        const PF_Point3DDef& point = Record(name).u.point3d_d;
        Vec3(offset, point.x_value, point.y_value, point.z_value);
    }
    void Percent(size_t offset, const char* name) { Float(offset, Record(name).u.fs_d.value / 100.0); }
    void Flag(size_t offset, const char* name)
    {
        const int32_t value = Record(name).u.bd.value != 0 ? 1 : 0;
        std::memcpy(mBytes.data() + offset, &value, sizeof(value));
    }
    void Angles(size_t offset, const char* x, const char* y, const char* z)
    {
        Vec3(offset, Degrees(x), Degrees(y), Degrees(z));
    }

    const std::array<uint8_t, 256>& Bytes() const { return mBytes; }

private:
    const PF_ParamDef& Record(const char* name)
    {
        return mInstance.values.at(static_cast<size_t>(mSession.FindParameter(name)));
    }
    double Degrees(const char* name) { return glm::radians(Record(name).u.ad.value / 65536.0); }
    void Float(size_t offset, double value)
    {
        const float single = static_cast<float>(value);
        std::memcpy(mBytes.data() + offset, &single, sizeof(single));
    }
    void Vec3(size_t offset, double x, double y, double z)
    {
        Float(offset, x);
        Float(offset + 4, y);
        Float(offset + 8, z);
    }

    const EffectSession& mSession;
    const host::EffectInstance& mInstance;
    std::array<uint8_t, 256> mBytes{};
};

} // namespace

glm::dmat4 ModelPlacement(const EffectSession& session, const host::EffectInstance& instance)
{
    SlotValues values(session, instance);
    values.Point(16, "1 Align Anchor Point");
    values.Percent(32, "1 Align Scale");
    values.Angles(48, "1 Align X Rotation", "1 Align Y Rotation", "1 Align Z Rotation");
    values.Point(96, "1 Transform Position");
    values.Percent(112, "1 Transform Scale");
    values.Flag(116, "1 Transform Uniform Scale");
    values.Percent(120, "1 Transform X Scale");
    values.Percent(124, "1 Transform Y Scale");
    values.Percent(128, "1 Transform Z Scale");
    values.Angles(144, "1 Transform X Rotation", "1 Transform Y Rotation", "1 Transform Z Rotation");

    qe::PackedParameters packed;
    packed.AddStruct("ModelCpp1", {values.Bytes().data(), values.Bytes().size()});
    // The rotations do not depend on the plug-in object they are given; a bare one serves.
    const qe::UniquePtr<qe::PluginBase> plugin = qe::CreatePlugin();
    const ModelTransforms transforms = CalcModelTransforms(*plugin, packed, 1);
    return glm::dmat4(transforms.mModel * transforms.mAlign);
}

} // namespace brimlow::cli
