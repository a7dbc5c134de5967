#pragma once

#include "EffectSession.h"

#include <string>
#include <vector>

namespace brimlow::cli {

// What a press showed the user.
struct ButtonPress {
    // In order: each message box ("TITLE:\nTEXT"), each save dialog with its answer, then the
    // effect's message.
    std::vector<std::string> shown;
    std::string message; // the effect's message ("" when it showed none), also the last of `shown`
    bool failed = false; // the effect reported its message as an error: the press did not do its work
};

// Presses the button as a user does (see EffectSession::Press); the dialogs it raises are
// answered from the host's settings. Throws host::Error when the call fails.
ButtonPress PressButton(EffectSession& session, host::EffectInstance& instance, const std::string& button,
                        int occurrence = 1);

} // namespace brimlow::cli
