#pragma once

#include "Brimlow/Executor.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>

namespace brimlow::cli {

// Where most of a model lies, in the model file's coordinates: the box of the splat centres that
// are no far outliers, widened on every side by the size of a typical splat (three standard
// deviations of its largest axis, the median over the splats). A centre is a far outlier when on
// some axis it lies more than three times the model's largest interquartile range beyond the
// quartiles of that axis: one stray splat far away does not make the model look small. The
// quartiles and the typical size come from at most 65,536 splats spread evenly over the file.
struct ModelBounds {
    glm::dvec3 min{0.0};
    glm::dvec3 max{0.0};
    uint64_t outliers = 0; // centres left out of the box
};

// Reads the bounds of a plain model from its rows and of a compressed one from its chunks' ranges
// (each chunk's two corners stand for its splats), on the executor's threads; the model is not
// converted. A model without a usable centre has the empty box at the origin. Throws
// PLYFileReader::LoadModelException for a file the reader refuses.
ModelBounds ReadModelBounds(const std::filesystem::path& model, const splat::Executor& executor);

} // namespace brimlow::cli
