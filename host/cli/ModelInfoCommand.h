#pragma once

#include "Brimlow/Executor.h"
#include "Brimlow/ModelFile.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace brimlow::cli {

// `brimlow info MODEL.ply [--quality N]`: the model file's form (plain or compressed), splat
// count, spherical-harmonics degree and bounding box, and the formats and byte sizes of its
// splat asset at quality N (0 to 5). Returns the exit code: 0, or 1 when the file is refused (the
// reader's message goes to `err`).
int RunModelInfo(const std::filesystem::path& model, int quality, std::ostream& out, std::ostream& err);

// The report for one model at one quality level, read from the open file and converted on the
// executor's threads; throws what reading and converting throw.
void WriteModelInfo(const splat::ModelFile& model, int quality, const splat::Executor& executor, std::ostream& out);

} // namespace brimlow::cli
