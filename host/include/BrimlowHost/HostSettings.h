#pragma once

#include "ae/Basic.h"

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
};

} // namespace brimlow::host
