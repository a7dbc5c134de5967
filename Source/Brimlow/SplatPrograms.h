#pragma once

#include "RenderHelper/ComputeProgram.h"

#include <string>

// The splat renderer's compute programs, each with its root parameters added in the order of its
// kernel's manifest (Shaders/CMakeLists.txt) and bound by register. Made on the thread that uses
// them; failures are those of ComputeProgram.

ComputeProgram MakeIndexProgram(qe::render::Device& device);    // "CSSetIndices"
ComputeProgram MakeDistanceProgram(qe::render::Device& device); // "CSCalcDistances"
ComputeProgram MakeViewDataProgram(qe::render::Device& device); // "CSCalcViewData"
// "CSExportData", or another build of it with the same root parameters first (a test's).
ComputeProgram MakeExportProgram(qe::render::Device& device, std::string library = "CSExportData");
