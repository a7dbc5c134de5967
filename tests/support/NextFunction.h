#pragma once

// A C library function that the test's own definition of it stands in front of (interposes): the
// definition next in the loader's order, which the test's calls on to.

#include <dlfcn.h>

namespace brimlow::test {

template <class Function>
Function* NextFunction(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace brimlow::test
