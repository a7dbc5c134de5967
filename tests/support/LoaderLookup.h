#pragma once

#include <dlfcn.h>

#include <string>

namespace brimlow::test {

// The file in which this process's loader finds the function `name`, as the host names it in a
// refusal: the C library's, or a library loaded before it that defines the function too (a
// sanitizer's runtime, through LD_PRELOAD). A child process started with this environment finds the
// same. Empty when no library defines it.
inline std::string FileThatDefines(const char* name)
{
    Dl_info info{};
    const void* found = dlsym(RTLD_DEFAULT, name);
    return found != nullptr && dladdr(found, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

} // namespace brimlow::test
