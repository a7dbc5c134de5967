#pragma once

#include "Shapes.h"

#include "PluginBase/Parameters/Custom/Graphics.h"

#include <glm/mat4x4.hpp>

// The gizmos stroked over the composition window, projected as the splats are: a point q of a
// shape's space lands at ((c.x / c.w + 1) / 2 * W, (c.y / c.w + 1) / 2 * H) with
// c = VP * transform * (q, 1), W and H the scene size times the window's view scale. Lines are cut
// where they pass behind the camera (w at or below 0), so that nothing behind it is drawn mirrored.
namespace gizmo {

qe::ui::Point Project(const glm::mat4& viewProjection, const glm::mat4& transform, const glm::vec3& q, float width,
                      float height);

// Three axis lines through the shape's position, each 50 scene pixels long on either side.
void DrawCross(const qe::ui::Graphics& graphics, const ShapeInfo& shape, float width, float height, float scale,
               const glm::mat4& viewProjection, const glm::mat4& inverseViewProjection);
// Three ellipses around the x, y and z axes, 100 segments each.
void DrawSphere(const qe::ui::Graphics& graphics, const ShapeInfo& shape, float width, float height,
                const glm::mat4& viewProjection);
// The box's 12 edges.
void DrawBox(const qe::ui::Graphics& graphics, const ShapeInfo& shape, float width, float height,
             const glm::mat4& viewProjection);
// Every point, then every sphere, then every box; Y grids are not drawn.
void DrawShapes(const qe::ui::Graphics& graphics, const Shapes& shapes, float width, float height, float scale,
                const glm::mat4& viewProjection);

} // namespace gizmo
