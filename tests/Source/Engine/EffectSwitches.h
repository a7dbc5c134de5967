#pragma once

#include "SplatScene.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <vector>

// Pack edits that each switch on one effect of model slot 1, at the byte offsets the packer
// gives the members. Shapes are spheres about `center` with the given half size; ramps keep the
// packs' defaults (rising from 0 to 1), so the full effect applies inside a shape.
namespace brimlow::test::switches {

// Colour-grading members of "ModelConstants", as byte offsets.
constexpr size_t kBrightness = 104;
constexpr size_t kContrast = 108;
constexpr size_t kTemperature = 112;
constexpr size_t kHue = 116;
constexpr size_t kSaturation = 120;
constexpr size_t kVibrance = 124;

void Grade(ScenePacks& packs, size_t member, float value);
void HideModel(ScenePacks& packs);
void CropSphere(ScenePacks& packs, glm::vec3 center, float halfSize, bool invert = false);
void CropYPlane(ScenePacks& packs, float altitude);
// Blending 0 Normal, 1 Add, 2 Multiply; the gradient is one colour.
void SplatColor(ScenePacks& packs, int32_t blending, glm::vec3 gradient, glm::vec3 center, float halfSize);
void SplatOpacity(ScenePacks& packs, float factor, glm::vec3 center, float halfSize);
void SplatScale(ScenePacks& packs, float factor, glm::vec3 center, float halfSize);
void Displace(ScenePacks& packs, glm::vec3 offset, glm::vec3 center, float halfSize);
void Noise(ScenePacks& packs, glm::vec3 amplitude, float frequency, glm::vec3 center, float halfSize);

} // namespace brimlow::test::switches

namespace brimlow::test {

// A 5 x 5 grid of equal splats of degree 0, 10 units apart, 100 units in front of a camera at
// the origin looking along +z.
std::vector<fixtures::Splat> SplatGrid(glm::vec3 color, float opacity, glm::vec3 logScale);

} // namespace brimlow::test
