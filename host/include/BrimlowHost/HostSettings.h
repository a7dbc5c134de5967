#pragma once

#include "ae/Basic.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace brimlow::host {

// How the headless host answers where a real one would ask the user or report itself.
struct HostSettings {
    // The application id the plug-ins see ('FXTC': the compositing host; 'PrMr' would be the editor).
    A_long applicationId = AE_FOUR_CHAR('F', 'X', 'T', 'C');
    bool scriptingAvailable = true;
    // The answer of a message box script: "1" is the OK button.
    std::string messageBoxResult = "1";
    // The path a save dialog answers; "" is a cancelled dialog.
    std::string saveDialogPath;
    // When set, every script answers exactly these bytes (no NUL added), or no result at all.
    std::optional<std::string> rawScriptResult;
    bool scriptReturnsNoResult = false;
    // The drawing supplier's preferred pixel layout: 32-bit BGRA instead of ARGB (both are supported).
    bool drawbotPrefersBGRA = false;
    // The colour picker's answer (alpha, red, green, blue); none: the user cancels.
    std::optional<std::array<float, 4>> pickedColor;
    // Compositions take no item as a new layer (AEGP_IsAddLayerValid answers false), as a real host
    // answers for an item that cannot go into a composition.
    bool refuseNewLayers = false;
    // Threads of the host's pool for the plug-ins' parallel work (the iterate suite), the calling
    // thread of a run counted; 0: the machine's hardware threads. Read when the pool is made, on
    // its first use.
    size_t threads = 0;
};

} // namespace brimlow::host
