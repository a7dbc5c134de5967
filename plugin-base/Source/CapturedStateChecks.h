#pragma once

#include "PluginBase/DrawInfo.h"

namespace qe {

// Whether a draw read back from a state dump can be replayed: every field passed the reader's
// checks of form, these are checks of sense, made before anything is allocated or drawn. Throws
// qe::Exception 512 naming the field and its value.
void CheckCapturedDraw(const DrawInfo& drawInfo, const ImageInfo& image);

} // namespace qe
