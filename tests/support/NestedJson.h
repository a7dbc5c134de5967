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

// `count` zeros in an array `levels` arrays deep: short as it is, and long once written indented,
// each zero on a line of its own 4 blanks a level in (200 levels, 25,000 zeros: 50 KB, 20 MB
// indented).
inline std::string DeepList(size_t levels, size_t count)
{
    std::string text(levels, '[');
    for (size_t number = 0; number < count; ++number)
        text += number == 0 ? "0" : ",0";
    return text.append(levels, ']');
}

} // namespace brimlow::test
