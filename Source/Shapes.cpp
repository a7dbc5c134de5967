/*
 * Collects the gizmo shapes to draw for the placed models, reading switches, types and sizes from
 * each model's parameter packs. AddModelsShapes walks the instances, AddModelShapesByIndex turns
 * one model's packs into a pivot point, a crop shape and feathered regions, and the smaller
 * functions append to the list of each kind. Positions and sizes stay in the model's own space,
 * with the instance's transform stored beside them. Nothing here empties the lists, so a second
 * walk on the same object adds the shapes again.
 */
#include "Shapes.h"

#include "ModelInfo.h"
#include "ModelPacks.h"

#include "PluginBase/AE/Exception.h"

#include <glm/common.hpp>

namespace {

const glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 kInnerGrey{0.9f, 0.9f, 0.9f, 0.7f};

// The preview switch and the members of one feathered region in a pack.
struct FeatheredRegion {
    const char* preview;  // in the ModelCpp pack
    const char* pack;     // "ModelConstants" or "NoiseConstants"
    const char* type;
    const char* center;
    const char* halfSize;
    const char* feather;
};

// The member names follow no single pattern: the first three half sizes lack the model_effects_
// prefix, and the noise pack's members lack it throughout. Each row therefore spells its names in
// full, and the loop in AddModelShapesByIndex treats all rows alike.
constexpr FeatheredRegion kRegions[] = {
    {"model_effects_splatColor_shape_preview", "ModelConstants", "model_effects_splatColor_shape_type",
     "model_effects_splatColor_shape_center", "splatColor_shape_halfSize", "model_effects_splatColor_shape_feather"},
    {"model_effects_splatOpacity_shape_preview", "ModelConstants", "model_effects_splatOpacity_shape_type",
     "model_effects_splatOpacity_shape_center", "splatOpacity_shape_halfSize",
     "model_effects_splatOpacity_shape_feather"},
    {"model_effects_splatScale_shape_preview", "ModelConstants", "model_effects_splatScale_shape_type",
     "model_effects_splatScale_shape_center", "splatScale_shape_halfSize", "model_effects_splatScale_shape_feather"},
    {"model_effects_splatDisplacement_shape_preview", "NoiseConstants", "displacement_shape_type",
     "displacement_shape_center", "displacement_shape_halfSize", "displacement_shape_feather"},
    {"model_effects_noise_shape_preview", "NoiseConstants", "noise_shape_type", "noise_shape_center",
     "noise_shape_halfSize", "noise_shape_feather"},
};

} // namespace

// The reference points into a vector, so it holds only until the next shape of the same type is
// added. Fill it at once, as the overload below does.
ShapeInfo& Shapes::AddShape(int32_t type)
{
    switch (type) {
    case kSphere: return mSpheres.emplace_back();
    case kBox: return mBoxes.emplace_back();
    default: QE_THROW(512, "Unknown shape type {}", type);
    }
}

ShapeInfo& Shapes::AddShape(int32_t type, const glm::vec3& position, const glm::vec3& size, const glm::mat4& transform,
                            const glm::vec4& color)
{
    ShapeInfo& shape = AddShape(type);
    shape.mTransform = transform;
    shape.mColor = color;
    shape.mPosition = position;
    shape.mSize = size;
    return shape;
}

void Shapes::AddShapeWithFeather(int32_t type, const glm::vec3& position, const glm::vec3& size, float feather,
                                 const glm::mat4& transform)
{
    // A feather of 1 leaves no inner shape. With size (2, 1, 1), a feather of 0.25 gives the inner
    // size (1.5, 0.75, 0.75).
    if (feather <= 0.999999f) {
        const glm::vec3 inner = (1.0f - feather) * size;
        // One positive extent is enough to add the inner shape; the clamp then raises negative
        // extents to zero, so (1, -0.5, 0) becomes (1, 0, 0).
        if (inner.x > 0.0f || inner.y > 0.0f || inner.z > 0.0f)
            AddShape(type, position, glm::max(inner, glm::vec3(0.0f)), transform, kInnerGrey);
    }
    AddShape(type, position, size, transform, kWhite);
}

void Shapes::AddPoint(const glm::vec3& position, const glm::mat4& transform, const glm::vec4& color)
{
    mPoints.push_back({transform, color, position, glm::vec3(0.0f)});
}

void Shapes::AddYGrid(const glm::vec3& centre, const glm::vec2& extent, const glm::mat4& transform,
                      const glm::vec4& color)
{
    // The second component of the extent runs along z: (5, 3) is stored as (5, 0, 3).
    mYGrids.push_back({transform, color, centre, glm::vec3(extent.x, 0.0f, extent.y)});
}

void Shapes::AddModelShapesByIndex(int32_t n, const glm::mat4& transform, const qe::ParameterPacker& packer,
                                   const qe::PackedParameters& packed)
{
    const PackView cpp = ModelPackView(packer, packed, "ModelCpp", n);
    const PackView constants = ModelPackView(packer, packed, "ModelConstants", n);
    const PackView noise = ModelPackView(packer, packed, "NoiseConstants", n);

    if (cpp.GetBool("model_showPivot"))
        AddPoint(glm::vec3(0.0f), transform, kWhite);
    if (cpp.GetBool("model_crop_shape_preview"))
        AddShape(constants.GetInt("model_crop_shape_type"), constants.GetVec3("model_crop_shape_center"),
                 constants.GetVec3("crop_shape_halfSize"), transform, kWhite);
    for (const FeatheredRegion& region : kRegions) {
        if (!cpp.GetBool(region.preview))
            continue;
        // The string_view compares the text, where == on two char pointers would compare
        // addresses. A name other than "ModelConstants" selects the noise pack.
        const PackView& pack = std::string_view(region.pack) == "ModelConstants" ? constants : noise;
        AddShapeWithFeather(pack.GetInt(region.type), pack.GetVec3(region.center), pack.GetVec3(region.halfSize),
                            pack.GetFloat(region.feather), transform);
    }
}

void Shapes::AddModelsShapes(const std::vector<ModelInfo>& models, const qe::ParameterPacker& packer,
                             const qe::PackedParameters& packed)
{
    for (const ModelInfo& model : models)
        for (const ModelInfo::Instance& instance : model.mInstances)
            AddModelShapesByIndex(instance.mModelNumber, instance.mModelTransform, packer, packed);
}
