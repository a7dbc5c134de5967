#pragma once

#include <string>

namespace brimlow::test {

// Function names in exception texts: bare in the metal flavour, qualified in dx12.
inline std::string FunctionName(const std::string& qualified)
{
    if (std::string(BRIMLOW_FLAVOUR) == "dx12")
        return qualified;
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

inline std::string EffectLibrary()
{
    return std::string(BRIMLOW_FLAVOUR_DIR) + "/lib/Brimlow.so";
}

} // namespace brimlow::test
