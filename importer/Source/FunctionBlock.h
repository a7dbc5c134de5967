#pragma once

#include "ae/AEIO.h"

namespace quillary {

// Writes the module's callbacks into a zero-filled block; the slots of sound, output, idle and
// auxiliary channels stay null. A_Err_STRUCT for a null block.
A_Err FillFunctionBlock(AEIO_FunctionBlock4* block);

} // namespace quillary
