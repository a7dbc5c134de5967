#pragma once

#include "BrimlowHost/PrintableText.h"

#include <string>
#include <string_view>

namespace brimlow::cli {

// A name of a project (a layer, a composition, footage) or one the user typed, as the commands
// print it: whole, in double quotes, its control characters and stray bytes escaped ("\x1b"), so
// that a name cannot move a terminal's cursor or change its state.
inline std::string QuotedName(std::string_view name)
{
    return host::Quoted(name, std::string_view::npos);
}

} // namespace brimlow::cli
