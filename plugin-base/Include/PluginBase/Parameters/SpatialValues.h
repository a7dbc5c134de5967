#pragma once

#include "PluginBase/Parameters/ParameterDescription.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace qe {

// The scales of one value getter or setter, and the rules by which spatial values (sliders
// flagged X, Y or Z coordinate, Point2 and Point3 values) move between the host's units and
// the plug-in's forms:
// - plain: the host value times mScale when mUseScale is set (the host side never sets it);
// - raw: relative values (without "SerializeAbsoluteCoordinate") times mRelativeScale when
//   mUseRelativeScale is set, which the host side sets to 1 / scene width, height, height so
//   that they become fractions of the scene; absolute values as plain.
// A scale that is not in use leaves the value unchanged; the other is never taken instead.
struct SpatialValues {
    int32_t mMode = 0;
    bool mUseScale = false;
    glm::vec3 mScale{1.0f};
    bool mUseRelativeScale = false;
    glm::vec3 mRelativeScale{1.0f};

    // Accepts mode 0; throws qe::Exception 512 "Failed to get spacial parameter {}" for mode 1,
    // "Unexpected spatial values processing mode of {}" for others.
    void CheckMode(const ParameterDescription& description) const;

    static bool UsesAbsolutePosition(const ParameterDescription& description);

    // The component of a scalar: X when any flag is XCoordinate, else Y, else Z; Whole when
    // the scalar is not spatial.
    static SpatialValueComponents GetScalarComponents(const ParameterDescription& description);

    static float GetScaleComponents(double value, const glm::vec3& scale, SpatialValueComponents components);
    static glm::vec2 GetScaleComponents(const glm::vec2& value, const glm::vec3& scale,
                                        SpatialValueComponents components);
    static glm::vec3 GetScaleComponents(const glm::vec3& value, const glm::vec3& scale,
                                        SpatialValueComponents components);

    // Reads: host value -> plug-in form. A scalar without coordinate flags is returned as it is.
    double GetPlain(const ParameterDescription& description, double value) const;
    double GetRaw(const ParameterDescription& description, double value) const;
    glm::vec2 GetPlain(const ParameterDescription& description, const glm::vec2& value) const;
    glm::vec2 GetRaw(const ParameterDescription& description, const glm::vec2& value) const;
    glm::vec3 GetPlain(const ParameterDescription& description, const glm::vec3& value) const;
    glm::vec3 GetRaw(const ParameterDescription& description, const glm::vec3& value) const;

    // Writes: plug-in form -> host value (the inverse of the reads).
    double SetPlain(const ParameterDescription& description, double value) const;
    double SetRaw(const ParameterDescription& description, double value) const;
    glm::vec2 SetPlain(const ParameterDescription& description, const glm::vec2& value) const;
    glm::vec2 SetRaw(const ParameterDescription& description, const glm::vec2& value) const;
    glm::vec3 SetPlain(const ParameterDescription& description, const glm::vec3& value) const;
    glm::vec3 SetRaw(const ParameterDescription& description, const glm::vec3& value) const;

    // The scale of each form for a description, or null when that form leaves values as they
    // are; both check the mode first.
    const glm::vec3* PlainScale(const ParameterDescription& description) const;
    const glm::vec3* RawScale(const ParameterDescription& description) const;
};

} // namespace qe
