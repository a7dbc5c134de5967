#pragma once

#include "BrimlowHost/project/EffectInstance.h"

#include <glm/mat4x4.hpp>

namespace brimlow::cli {

class EffectSession;

// Where model slot 1 of the instance puts its file's coordinates in the composition: the
// effect's own align and transform matrices, from the instance's current parameter values.
glm::dmat4 ModelPlacement(const EffectSession& session, const host::EffectInstance& instance);

} // namespace brimlow::cli
