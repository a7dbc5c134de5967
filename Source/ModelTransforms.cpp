/*
 * Builds the matrices that place a slot's model in the scene, and the extra data an export needs.
 * Both start from the ModelCppPack of the slot, so draw and export work from the same values.
 * Matrix and quaternion products apply right to left throughout: the factor written last acts
 * first, and an inverse lists the inverse factors the other way round.
 */
#include "ModelsAndAssets.h"
#include "ModelPacks.h"

#include "Brimlow/SHRotation.h"

#include "PluginBase/Misc/Rotation.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/PluginBase.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

// File coordinates are multiplied by this to give scene units.
constexpr float kSceneScale = 1000.0f;

glm::mat4 Translation(const glm::vec3& offset)
{
    return glm::translate(glm::mat4(1.0f), offset);
}

glm::mat4 Scaling(const glm::vec3& factors)
{
    return glm::scale(glm::mat4(1.0f), factors);
}

const qe::ParameterPacker& Packer(const qe::PluginBase& plugin)
{
    return plugin.GetParametersManagerBase()->GetParameterPacker();
}

std::vector<float> BandValues(const sh::Rotation& rotation, int32_t band)
{
    return rotation.band_rotation(band).mData;
}

} // namespace

ModelTransforms CalcModelTransforms(const qe::PluginBase& plugin, const qe::PackedParameters& packed,
                                          int32_t modelNumber)
{
    return CalcModelTransforms(plugin, ModelCppPack::Read(Packer(plugin), packed, modelNumber));
}

ModelTransforms CalcModelTransforms(const qe::PluginBase& plugin, const ModelCppPack& pack)
{
    // Used in mModel and, as a reciprocal, in mInverse; the two undo each other only while no
    // component is 0.
    const glm::vec3 scale = pack.GetScaleVector();

    ModelTransforms transforms;
    // The anchor is subtracted after the file scale, so it is given in scene units. With anchor x
    // 100, align scale 2 and no rotation, file x 0.3 becomes 300, then 200, then 400.
    transforms.mAlign = qe::GetRotationMat(plugin, pack.mAlignRotation) * Scaling(glm::vec3(pack.mAlignScale)) *
                        Translation(-pack.mAnchorPoint) * Scaling(glm::vec3(kSceneScale));
    transforms.mModel = Translation(pack.mPosition) * qe::GetRotationMat(plugin, pack.mRotation) * Scaling(scale);
    // Composed from the inverse factors, in reverse order.
    transforms.mInverse = Scaling(glm::vec3(1.0f / kSceneScale)) * Translation(pack.mAnchorPoint) *
                          Scaling(glm::vec3(1.0f / pack.mAlignScale)) *
                          qe::GetInvRotationMat(plugin, pack.mAlignRotation) * Scaling(1.0f / scale) *
                          qe::GetInvRotationMat(plugin, pack.mRotation) * Translation(-pack.mPosition);
    return transforms;
}

ModelExportTransforms CalcExportTransforms(const qe::PluginBase& plugin, const qe::PackedParameters& packed,
                                                 int32_t modelNumber, std::pair<int32_t, int32_t> sceneSize)
{
    const ModelCppPack pack = ModelCppPack::Read(Packer(plugin), packed, modelNumber);
    // For a 1920 by 1080 scene this is (960, 540, 0).
    const glm::vec3 centre(static_cast<float>(sceneSize.first) / 2.0f, static_cast<float>(sceneSize.second) / 2.0f,
                           0.0f);

    ModelExportTransforms data;
    // Scene point (1960, 540, 0) in that scene goes to (1000, 0, 0) and then to (1, 0, 0) in file
    // units.
    data.mTransform = Scaling(glm::vec3(1.0f / kSceneScale)) * Translation(-centre);
    // The align rotation acts first, matching the order of mModel * mAlign.
    const glm::quat rotation =
        qe::GetRotationQuat(plugin, pack.mRotation) * qe::GetRotationQuat(plugin, pack.mAlignRotation);
    data.mRotation = {rotation.x, rotation.y, rotation.z, rotation.w};
    // The axis factors do not enter this product.
    data.mScale = pack.mScale * pack.mAlignScale;
    const sh::Rotation harmonics(3, qe::GetInvRotationQuat(plugin, pack.mAlignRotation) *
                                        qe::GetInvRotationQuat(plugin, pack.mRotation));
    data.mSHRotation1 = BandValues(harmonics, 1);
    data.mSHRotation2 = BandValues(harmonics, 2);
    data.mSHRotation3 = BandValues(harmonics, 3);
    return data;
}
