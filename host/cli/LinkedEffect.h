#pragma once

#include "BrimlowHost/modules/EffectModule.h"

namespace brimlow::cli {

// The effect linked into this program rather than loaded from its library, with the registration
// data beside the library (LinkedEffectData): commands that ask the plug-in base's own objects
// inside a call run it. Throws host::Error when the registration data is missing or broken.
host::EffectModule LinkedEffect();

// The registration data the linked effect runs with: its library's, beside the program
// (../lib/Brimlow.json).
std::filesystem::path LinkedEffectData();

} // namespace brimlow::cli
