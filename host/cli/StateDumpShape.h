#pragma once

#include <nlohmann/json_fwd.hpp>

namespace qe {
class ParameterPacker;
}

namespace brimlow::cli {

// Checks that a render-state dump holds every member that the plug-in base's reader reads, each of
// the kind it reads, with the packs laid out as `packer` lays them out. A broken dump is refused in
// one line that names the place in it and what was expected there, as a project file is, rather
// than in the JSON library's words: throws host::Error "not a render state dump: PLACE: WHAT"
// ("... State.Lights[0].mColor: an array of 4 numbers was expected, not [1,2]"). Walks no deeper
// than the form of a dump, whatever the nesting of the file.
void CheckStateDumpShape(const nlohmann::json& dump, const qe::ParameterPacker& packer);

} // namespace brimlow::cli
