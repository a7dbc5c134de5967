#pragma once

#include "BrimlowHost/render/EffectRunner.h"

#include <ostream>
#include <string_view>

namespace brimlow::cli {

// What the effect said as a runner let it go (the global setdown of its destructor: a failure to save
// its settings), kept until the command ends; a setdown that said nothing is not kept, one short of
// memory is kept as the program's line for a shortage (kShortOfMemory). A runner's setdown listener.
void KeepSetdownMessage(const host::CallResult& result) noexcept;

// Prints the kept messages on `err` after the command's name, one a line, and forgets them; answers
// whether one was an error, which ends the run with exit code 1. A message is printed once, and not
// at all when it is `said`: kShortOfMemory where the command ended with a shortage line of its own,
// so that one shortage gives one line.
bool ReportSetdownMessages(std::ostream& err, std::string_view command, std::string_view said = {});

} // namespace brimlow::cli
