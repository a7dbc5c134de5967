#pragma once

#include "BrimlowHost/modules/ImporterLibrary.h"
#include "BrimlowHost/modules/InSpec.h"
#include "BrimlowHost/modules/InputModule.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace brimlow::host {

// The host's importers: the libraries it loaded, the input modules they registered and the
// InSpecs the modules are describing (checked before a module's handle is used). Modules are
// kept until the host ends, and with them their libraries.
class InputModules {
public:
    InputModules();
    ~InputModules();

    // Loads an importer library and runs its entry point, which registers its modules. Throws
    // Error with a message for the user.
    const ImporterLibrary& LoadImporter(const std::filesystem::path& library);

    // AEGP_RegisterIO: the host copies the records. A_Err_PARAMETER for a missing record.
    A_Err Register(AEGP_PluginID pluginId, AEGP_IORefcon refcon, const AEIO_ModuleInfo* info,
                   const AEIO_FunctionBlock4* functions);
    std::vector<const InputModule*> GetModules() const;
    // The input module that reads files with this extension, or null.
    const InputModule* FindForExtension(std::string_view extension) const;
    const InputModule* FindBySignature(AEIO_ModuleSignature signature) const;

    void AddInSpec(InSpec& inSpec);
    void RemoveInSpec(InSpec& inSpec);
    // The InSpec behind a module's handle; null for a handle the host did not give out.
    InSpec* FindInSpec(AEIO_InSpecH handle) const;

private:
    mutable std::mutex mMutex;
    // Declared before the modules: the libraries stay loaded until the modules are gone.
    std::vector<std::unique_ptr<ImporterLibrary>> mLibraries;
    std::vector<std::unique_ptr<InputModule>> mModules;
    std::set<const InSpec*> mInSpecs;
};

} // namespace brimlow::host
