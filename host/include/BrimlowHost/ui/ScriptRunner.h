#pragma once

#include "BrimlowHost/HostSettings.h"

#include <string>

namespace brimlow::host {

// The host's script engine, reduced to the scripts the plug-ins run: a message box answers
// HostSettings::messageBoxResult, a save dialog HostSettings::saveDialogPath; anything else
// answers "". Nothing blocks. Each script is described in one log line.
struct ScriptOutcome {
    std::string result;
    std::string logLine;
};

ScriptOutcome RunScript(const std::string& script, const HostSettings& settings);

// The text that the body of a script's string literal stands for (a message box's log line
// holds the literal): its escapes undone. A body that is no valid literal comes back as it is.
std::string ScriptLiteralText(const std::string& literal);

} // namespace brimlow::host
