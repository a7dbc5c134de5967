#pragma once

#include <glm/mat4x4.hpp>

namespace brimlow::cli {

class ModelScene;

// Where model slot 1 of the scene puts its file's coordinates in the composition: the effect's
// own align and transform matrices, from the instance's current parameter values.
glm::dmat4 ModelPlacement(ModelScene& scene);

} // namespace brimlow::cli
