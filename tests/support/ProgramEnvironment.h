#pragma once

// What a program that a test starts is given: its environment and the lists exec takes.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace brimlow::test {

// "NAME=..." for a program the test starts: the test's own value of the variable `name`, then
// `addition` after `separator`; `addition` alone where the test has none.
inline std::string ExtendedVariable(const std::string& name, const std::string& separator, const std::string& addition)
{
    const char* own = std::getenv(name.c_str());
    return name + "=" + (own != nullptr ? std::string(own) + separator : std::string()) + addition;
}

// "LD_PRELOAD=..." that preloads `library` into a program the test starts, after what the test's own
// variable preloads (a sanitizer's runtime stays first).
inline std::string PreloadVariable(const std::string& library)
{
    return ExtendedVariable("LD_PRELOAD", " ", library);
}

// The test's environment with `set` ("NAME=value") in place of the test's own variables of those
// names, for a program it starts.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set)
{
    std::vector<std::string> variables = set;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        const std::string_view name = text.substr(0, text.find('=') + 1); // with its '='
        const auto isSet = [&](const std::string& own) { return own.starts_with(name); };
        if (std::none_of(set.begin(), set.end(), isSet))
            variables.emplace_back(text);
    }
    return variables;
}

// The value of the variable `name` in `environment` ("NAME=value", the whole of a program's); empty
// where it has none.
inline std::string ValueIn(const std::vector<std::string>& environment, const std::string& name)
{
    const std::string prefix = name + "=";
    for (const std::string& variable : environment)
        if (variable.starts_with(prefix))
            return variable.substr(prefix.size());
    return {};
}

// The texts as exec takes them: a pointer to each, then a null pointer. The texts outlive the list.
inline std::vector<char*> ExecList(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

} // namespace brimlow::test
