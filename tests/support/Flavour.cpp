#include "support/Flavour.h"

// The one unit of the tests compiled for each flavour on its own (cmake/BrimlowTests.cmake).
namespace brimlow::test {

const char* Flavour()
{
    return BRIMLOW_FLAVOUR;
}

const char* FlavourDir()
{
    return BRIMLOW_FLAVOUR_DIR;
}

} // namespace brimlow::test
