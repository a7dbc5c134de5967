#pragma once

#include "EffectSession.h"

#include <string>
#include <vector>

namespace brimlow::cli {

// Presses the button as a user does (see EffectSession::Press); the dialogs it raises are
// answered from the host's settings. Gives what the press showed the user, in order: each
// message box ("TITLE:\nTEXT"), each save dialog with its answer, then the effect's message.
std::vector<std::string> PressButton(EffectSession& session, host::EffectInstance& instance, const std::string& button,
                        int occurrence = 1);

} // namespace brimlow::cli
