#pragma once

#include <stdexcept>

namespace brimlow::host {

// A failure of the host itself (a library that does not load, a missing file): its text is meant
// for the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure for want of memory, the host's or the plug-in's (which answered PF_Err_OUT_OF_MEMORY).
class OutOfMemory : public Error {
public:
    using Error::Error;
};

} // namespace brimlow::host
