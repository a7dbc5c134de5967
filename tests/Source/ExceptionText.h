#pragma once

#include "support/Flavour.h"

#include <fmt/format.h>

#include <cctype>
#include <string>
#include <string_view>

namespace brimlow::test {

// The text of a qe::Exception thrown in `file` by `function` (qualified; the flavour's form of the
// name is taken) with `message` and the code named `code`, its line written as N. Compare it with
// WithoutLine of the text at hand, so that an edit above the throw breaks no test.
inline std::string ThrowText(std::string_view file, const std::string& function, std::string_view message,
                             std::string_view code)
{
    return fmt::format("{}(N): Throw in function {}() with message \"{}\" and code {}", file, FunctionName(function),
                       message, code);
}

// `text` with the line of the throw it names, the number in "file(123): Throw in function ", as N;
// any other text as it is.
inline std::string WithoutLine(std::string text)
{
    const size_t site = text.find("): Throw in function ");
    const size_t open = text.rfind('(', site);
    if (site == std::string::npos || open == std::string::npos || open + 1 == site)
        return text;
    for (size_t i = open + 1; i < site; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return text;
    return text.replace(open + 1, site - open - 1, "N");
}

} // namespace brimlow::test
