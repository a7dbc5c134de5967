#pragma once

#include "PluginBase/AE/Exception.h"

#include <string_view>

// Makes one host call and throws qe::Exception when it fails: the host's result is the code and
// the message is "Failed to call " followed by the call as written (each run of blanks and line
// breaks in it becomes one blank).
#define QE_CHECK_AE(call)                                                           \
    do {                                                                            \
        if (const auto qeHostResult = (call); qeHostResult != 0) [[unlikely]]       \
            ::qe::ThrowFailedCallAE(QE_HERE, #call, static_cast<int32_t>(qeHostResult)); \
    } while (false)

namespace qe {

[[noreturn]] void ThrowFailedCallAE(const char* file, int line, const char* function, std::string_view call,
                                    int32_t result);

} // namespace qe
