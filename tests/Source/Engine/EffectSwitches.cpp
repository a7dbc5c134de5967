/*
 * Edits the constant packs of model slot 1 in place, so that the next draw shows one chosen
 * effect. Most functions write an int32 flag, then the effect's values, then the sphere that
 * bounds it; Grade writes a single value and HideModel clears a flag. Members that a function does
 * not write keep what they held, so edits add up until the packs are reset. SplatGrid touches no
 * pack and only builds the splats to draw.
 */
#include "EffectSwitches.h"

namespace brimlow::test::switches {
namespace {

// T is deduced from the argument, so the callers' spelling matters: flags are int32_t{1}, and a
// literal 1.0 without its f would hand Write a double.
template <typename T>
void Set(std::vector<uint8_t>& pack, size_t offset, T value)
{
    ScenePacks::Write(pack, offset, value);
}

void Sphere(std::vector<uint8_t>& pack, size_t centerOffset, size_t halfSizeOffset, glm::vec3 center, float halfSize)
{
    ScenePacks::WriteVec3(pack, centerOffset, center);
    ScenePacks::WriteVec3(pack, halfSizeOffset, glm::vec3(halfSize));
}

} // namespace

void Grade(ScenePacks& packs, size_t member, float value)
{
    Set(packs.Model(1), member, value);
}

void HideModel(ScenePacks& packs)
{
    Set(packs.Model(1), 64, int32_t{0});
}

void CropSphere(ScenePacks& packs, glm::vec3 center, float halfSize, bool invert)
{
    Set(packs.Model(1), 68, int32_t{1});
    Set(packs.Model(1), 72, int32_t{invert ? 1 : 0});
    Sphere(packs.Model(1), 80, 0, center, halfSize);
}

void CropYPlane(ScenePacks& packs, float altitude)
{
    Set(packs.Model(1), 96, int32_t{1});
    Set(packs.Model(1), 100, altitude);
}

void SplatColor(ScenePacks& packs, int32_t blending, glm::vec3 gradient, glm::vec3 center, float halfSize)
{
    Set(packs.Model(1), 128, int32_t{1});
    Set(packs.Model(1), 132, blending);
    Sphere(packs.Model(1), 144, 16, center, halfSize);
    // Fills the 1,024 entries, 16 bytes apart, with one colour, so the result does not depend on
    // where along the gradient a splat falls.
    for (size_t i = 0; i < 1024; ++i)
        ScenePacks::WriteVec3(packs.Gradients(1), i * 16, gradient);
}

void SplatOpacity(ScenePacks& packs, float factor, glm::vec3 center, float halfSize)
{
    Set(packs.Model(1), 164, int32_t{1});
    // Both members take the same factor, so neither is left at its earlier value.
    Set(packs.Model(1), 168, factor);
    Set(packs.Model(1), 172, factor);
    Sphere(packs.Model(1), 192, 32, center, halfSize);
}

void SplatScale(ScenePacks& packs, float factor, glm::vec3 center, float halfSize)
{
    Set(packs.Model(1), 212, int32_t{1});
    Set(packs.Model(1), 216, factor);
    Sphere(packs.Model(1), 224, 48, center, halfSize);
}

void Displace(ScenePacks& packs, glm::vec3 offset, glm::vec3 center, float halfSize)
{
    Set(packs.Noise(1), 96, int32_t{1});
    ScenePacks::WriteVec3(packs.Noise(1), 112, offset);
    ScenePacks::WriteVec3(packs.Noise(1), 64, {1, 1, 1}); // scale factor 1: no scaling
    Sphere(packs.Noise(1), 160, 80, center, halfSize);
}

void Noise(ScenePacks& packs, glm::vec3 amplitude, float frequency, glm::vec3 center, float halfSize)
{
    Set(packs.Noise(1), 180, int32_t{1});
    ScenePacks::WriteVec3(packs.Noise(1), 16, amplitude);
    ScenePacks::WriteVec3(packs.Noise(1), 32, glm::vec3(frequency));
    Set(packs.Noise(1), 44, 1.0f);
    Sphere(packs.Noise(1), 224, 48, center, halfSize);
}

} // namespace brimlow::test::switches

namespace brimlow::test {

std::vector<fixtures::Splat> SplatGrid(glm::vec3 color, float opacity, glm::vec3 logScale)
{
    // The constant spherical harmonic, 1 / (2 sqrt(pi)). A degree-0 splat shows 0.5 + kC0 * dc,
    // which the loop inverts: a channel of 0.7 is stored as 0.2 / 0.2821, about 0.709, and 0.5 as
    // 0.
    constexpr float kC0 = 0.28209479f;
    std::vector<fixtures::Splat> splats;
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            fixtures::Splat s;
            s.mPosition = {10.0f * i, 10.0f * j, 100.0f};
            s.mDc = (color - 0.5f) / kC0;
            s.mOpacity = opacity;
            s.mLogScale = logScale;
            splats.push_back(s);
        }
    }
    return splats;
}

} // namespace brimlow::test
