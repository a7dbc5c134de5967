#pragma once

#include "ae/AEIO.h"

#include <string>
#include <string_view>
#include <vector>

namespace brimlow::host {

// An input module as its plug-in registered it: its description and callbacks, copied, with the
// plug-in id and refcon it registered under. The callbacks live in the plug-in's library, which
// the host keeps loaded as long as the module is registered.
class InputModule {
public:
    InputModule(AEGP_PluginID pluginId, AEGP_IORefcon refcon, const AEIO_ModuleInfo& info,
                const AEIO_FunctionBlock4& functions);

    AEIO_ModuleSignature GetSignature() const { return mInfo.sig; }
    std::string GetName() const;
    AEGP_PluginID GetPluginId() const { return mPluginId; }
    const AEIO_ModuleInfo& GetInfo() const { return mInfo; }
    const AEIO_FunctionBlock4& GetFunctions() const { return mFunctions; }
    bool IsInput() const { return (mInfo.flags & AEIO_MFlag_INPUT) != 0; }

    // The extensions the module reads, in lower case without the dot ("ply").
    const std::vector<std::string>& GetExtensions() const { return mExtensions; }
    // Whether the module reads files with this extension ("ply", ".ply" or ".PLY").
    bool ClaimsExtension(std::string_view extension) const;

    // What every callback of the module gets.
    AEIO_BasicData MakeBasicData() const;

private:
    AEGP_PluginID mPluginId;
    AEGP_IORefcon mRefcon;
    AEIO_ModuleInfo mInfo;
    AEIO_FunctionBlock4 mFunctions;
    std::vector<std::string> mExtensions;
};

// "ply" from ".PLY" or "ply".
std::string NormaliseExtension(std::string_view extension);

} // namespace brimlow::host
