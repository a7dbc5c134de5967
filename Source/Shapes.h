#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace qe {
class PackedParameters;
class ParameterPacker;
} // namespace qe

struct ModelInfo;

// One gizmo shape: its centre and half extents in its own space, placed in the scene by a
// transform (column-major).
struct ShapeInfo {
    glm::mat4 mTransform{0.0f};
    glm::vec4 mColor{0.0f};
    glm::vec3 mPosition{0.0f};
    glm::vec3 mSize{0.0f}; // half extents; zero for a point; (x, 0, z) extents for a Y grid
};

// The gizmo shapes of the models for one drawing of the overlay.
struct Shapes {
    enum ShapeType : int32_t { kSphere = 0, kBox = 1 };

    std::vector<ShapeInfo> mSpheres;
    std::vector<ShapeInfo> mBoxes;
    std::vector<ShapeInfo> mPoints;
    std::vector<ShapeInfo> mYGrids;

    // A new shape with every field zero, in the list of its type; qe::Exception 512 "Unknown shape
    // type {}" for another type.
    ShapeInfo& AddShape(int32_t type);
    ShapeInfo& AddShape(int32_t type, const glm::vec3& position, const glm::vec3& size, const glm::mat4& transform,
                        const glm::vec4& color);
    // A feathered region: its inner shape where the feather leaves one (grey), then the white outline.
    void AddShapeWithFeather(int32_t type, const glm::vec3& position, const glm::vec3& size, float feather,
                             const glm::mat4& transform);
    void AddPoint(const glm::vec3& position, const glm::mat4& transform, const glm::vec4& color);
    void AddYGrid(const glm::vec3& centre, const glm::vec2& extent, const glm::mat4& transform, const glm::vec4& color);
    // The pivot cross and the previewed region shapes of model n (1 to 10), from its packs.
    void AddModelShapesByIndex(int32_t n, const glm::mat4& transform, const qe::ParameterPacker& packer,
                               const qe::PackedParameters& packed);
    // The shapes of every placed copy of every model, each by its slot's packs and transform.
    void AddModelsShapes(const std::vector<ModelInfo>& models, const qe::ParameterPacker& packer,
                         const qe::PackedParameters& packed);
};
