/*
 * Computes the matrix from file coordinates to the composition by copying slot 1's parameter
 * values into a pack and handing it to the effect's own transform code. Values are looked up by
 * parameter name through the session and converted from the units of the parameter records on the
 * way.
 */
#include "ModelPlacement.h"
#include "EffectSession.h"

#include "ModelPacks.h"
#include "ModelsAndAssets.h"
#include "Plugin.h"

#include "PluginBase/Identity.h"

#include <glm/trigonometric.hpp>

namespace brimlow::cli {

namespace {

// The instance's values of slot 1 as the effect's transforms take them: positions in
// composition pixels, scales as factors, angles in radians.
class SlotValues {
public:
    // Keeps references, so the session and the instance must outlive this object.
    SlotValues(const EffectSession& session, const host::EffectInstance& instance)
        : mSession(session), mInstance(instance)
    {
    }

    glm::vec3 Point(const char* name)
    {
        const PF_Point3DDef& point = Record(name).u.point3d_d;
        return glm::dvec3(point.x_value, point.y_value, point.z_value);
    }
    float Percent(const char* name) { return static_cast<float>(Record(name).u.fs_d.value / 100.0); }
    bool Flag(const char* name) { return Record(name).u.bd.value != 0; }
    glm::vec3 Angles(const char* x, const char* y, const char* z) { return glm::dvec3(Degrees(x), Degrees(y), Degrees(z)); }

private:
    const PF_ParamDef& Record(const char* name)
    {
        // at() throws when the index lies outside the values, which a negative one does too once
        // cast.
        return mInstance.values.at(static_cast<size_t>(mSession.FindParameter(name)));
    }
    // Angles are 16.16 fixed-point degrees: 5898240 / 65536 = 90 degrees, about 1.5708 radians.
    double Degrees(const char* name) { return glm::radians(Record(name).u.ad.value / 65536.0); }

    const EffectSession& mSession;
    const host::EffectInstance& mInstance;
};

} // namespace

glm::dmat4 ModelPlacement(const EffectSession& session, const host::EffectInstance& instance)
{
    SlotValues values(session, instance);
    ModelCppPack pack;
    pack.mAnchorPoint = values.Point("1 Align Anchor Point");
    pack.mAlignScale = values.Percent("1 Align Scale");
    pack.mAlignRotation = values.Angles("1 Align X Rotation", "1 Align Y Rotation", "1 Align Z Rotation");
    pack.mPosition = values.Point("1 Transform Position");
    pack.mScale = values.Percent("1 Transform Scale");
    pack.mUniformScale = values.Flag("1 Transform Uniform Scale");
    pack.mAxisScales = {values.Percent("1 Transform X Scale"), values.Percent("1 Transform Y Scale"),
                        values.Percent("1 Transform Z Scale")};
    pack.mRotation = values.Angles("1 Transform X Rotation", "1 Transform Y Rotation", "1 Transform Z Rotation");

    // The rotations do not depend on the plug-in object they are given; a bare one serves.
    const qe::UniquePtr<qe::PluginBase> plugin = qe::CreatePlugin();
    const ModelTransforms transforms = CalcModelTransforms(*plugin, pack);
    // Read from right to left: a point is aligned first, then moved by the slot's transform.
    // Swapping the factors would apply the alignment in the already transformed space.
    return glm::dmat4(transforms.mModel * transforms.mAlign);
}

} // namespace brimlow::cli
