#pragma once

// For tests that link the host: what a call says when the host refuses it.

#include "BrimlowHost/Error.h"

#include <functional>
#include <string>

namespace brimlow::test {

// The message of the host::Error that `call` throws, or "" when it throws none.
inline std::string HostErrorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const host::Error& error) {
        return error.what();
    }
    return "";
}

} // namespace brimlow::test
