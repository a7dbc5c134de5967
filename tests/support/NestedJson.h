#pragma once

#include <cstddef>
#include <string>

// JSON texts nested many levels deep: values that any walk by recursion (a copy, a comparison, a
// message that spells them whole) takes too deep for the stack.
namespace brimlow::test {

// `levels` arrays nested in one another: "[[]]" for two.
inline std::string NestedArrays(size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

// `levels` objects nested in one another under the name "a", the innermost holding 0:
// "{"a":{"a":0}}" for two.
inline std::string NestedObjects(size_t levels)
{
    std::string text;
    text.reserve(levels * 6 + 1);
    for (size_t level = 0; level < levels; ++level)
        text += "{\"a\":";
    return text.append("0").append(levels, '}');
}

} // namespace brimlow::test
