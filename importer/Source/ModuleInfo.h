#pragma once

#include "ae/AEGPSuiteHandler.h"

namespace quillary {

// Writes the module's description into a zero-filled record: a file-based input module for
// still PLY footage without time, at most 128 x 128 pixels. The name goes through the host's
// string copy. A_Err_STRUCT for a null record; throws the handler's error for a missing suite.
A_Err FillModuleInfo(const AEGP_SuiteHandler& suites, AEIO_ModuleInfo* info);

} // namespace quillary
