#pragma once

#include <cstddef>
#include <string>

namespace brimlow::test {

// The JSON text of `levels` arrays nested in one another: "[[]]" for two.
inline std::string NestedArrays(size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

} // namespace brimlow::test
