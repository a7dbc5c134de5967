#pragma once

#include "Brimlow/PLYFileReader.h"
#include "Source/ExceptionText.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

namespace fixtures {

// The exception that the load failure the call throws stands for, as a caller that passes it on
// meets it: a qe::Exception as its full text with the line of its throw as N, another standard
// exception as "standard error: " and its text; "" when the failure has no cause.
inline std::string CauseOf(const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no load failure";
    } catch (const PLYFileReader::LoadModelException& failure) {
        if (!failure.GetCause())
            return "";
        try {
            std::rethrow_exception(failure.GetCause());
        } catch (const qe::Exception& cause) {
            return brimlow::test::WithoutLine(cause.what());
        } catch (const std::exception& cause) {
            return std::string("standard error: ") + cause.what();
        }
    }
    return "";
}

} // namespace fixtures
