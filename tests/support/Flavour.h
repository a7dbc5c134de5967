#pragma once

#include <string>
#include <string_view>

namespace brimlow::test {

// The flavour this test program is linked for: "metal" (the macOS shape) or "dx12" (the Windows
// shape). A flavoured test's sources are compiled once for both flavours and ask here at run time.
const char* Flavour();

// That flavour's build folder (build/<flavour>): its program in bin/, its plug-ins in lib/.
const char* FlavourDir();

inline bool IsMetal()
{
    return std::string_view(Flavour()) == "metal";
}

// Function names in exception texts: bare in the metal flavour, qualified in dx12.
inline std::string FunctionName(const std::string& qualified)
{
    if (!IsMetal())
        return qualified;
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

inline std::string EffectLibrary()
{
    return std::string(FlavourDir()) + "/lib/Brimlow.so";
}

inline std::string QuillaryLibrary()
{
    return std::string(FlavourDir()) + "/lib/Quillary.so";
}

} // namespace brimlow::test
