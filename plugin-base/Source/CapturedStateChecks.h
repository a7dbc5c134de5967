#pragma once

#include "PluginBase/DrawInfo.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>

namespace qe {

// Whether a draw read back from a state dump can be replayed: every field passed the reader's
// checks of form, these are checks of sense, made before anything is allocated or drawn. Throws
// qe::Exception 512 naming the field and its value.
void CheckCapturedDraw(const DrawInfo& drawInfo, const ImageInfo& image);

class ParameterPacker;

// Reads the draw of a state dump as a replay draws it: the state (with the effect's packer), the
// draw's output and camera, then the image, checked (CheckCapturedDraw) before `draw` is called
// with them; the draw info points into the state, which lives until `draw` returns. Throws
// qe::Exception or the JSON library's error from the reads and checks.
void ReadCapturedDraw(const nlohmann::json& dump, const ParameterPacker& packer,
                      const std::function<void(DrawInfo& drawInfo, const ImageInfo& image)>& draw);

} // namespace qe
