#pragma once

#include "BrimlowHost/modules/EffectModule.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>

namespace qe {
struct ImageInfo;
}

namespace brimlow::cli {

// Draws a render-state dump again through an effect linked into this program, over a headless host of
// its own: global setup, then one call in which the plug-in base checks the dump's shape against its
// packs (StateDumpShape.h) and draws it. The effect is handed the dump as this program read it: the
// file named `file` is not opened again, so what is drawn is what was checked. `take` is given the
// image while the effect that made it is loaded. A shortage of memory on the way, the host's, the
// effect's or the GPU stand-in's that cannot make its device, throws host::OutOfMemory "FILE: there is
// not enough memory to draw it again"; any other failure host::Error naming the file and the reason
// ("FILE: not a render state dump: PLACE: WHAT").
void ReplayDump(const host::EffectModule& effect, const std::filesystem::path& file, const nlohmann::json& dump,
                const std::function<void(const qe::ImageInfo& image)>& take);

} // namespace brimlow::cli
