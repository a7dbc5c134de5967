#pragma once

#include "Brimlow/Executor.h"

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

namespace brimlow::cli {

// `brimlow info MODEL.ply [--quality N]`: the model file's form (plain or compressed), splat
// count, spherical-harmonics degree and bounding box, and the formats and byte sizes of its
// splat asset at quality N (2, the drawing quality, by default). Returns the exit code: 0, or
// 1 when the file is refused (the reader's message goes to `err`), 2 for bad arguments.
int RunModelInfo(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

// The report for one model at one quality level, converted on the executor's threads; throws
// what reading and converting throw.
void WriteModelInfo(const std::filesystem::path& model, int quality, const splat::Executor& executor,
                    std::ostream& out);

} // namespace brimlow::cli
