/*
 * Loads importer libraries and keeps the modules they register, together with the InSpecs
 * announced to it. LoadImporter gets a plug-in id for the library and runs its entry point, which
 * calls back into Register; the lookups then search the modules in order of registration. One
 * mutex guards the three containers, and it must be free whenever a library's entry point runs.
 */
#include "BrimlowHost/modules/InputModules.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"

#include <fmt/format.h>

namespace brimlow::host {

InputModules::InputModules() = default;

InputModules::~InputModules() = default;

const ImporterLibrary& InputModules::LoadImporter(const std::filesystem::path& library)
{
    auto loaded = std::make_unique<ImporterLibrary>(library);
    // The library is loaded first, because the id is registered under the name in its registration
    // data.
    const AEGP_PluginID pluginId = Host::Current().RegisterPlugin(loaded->GetRegistrationData().name);
    // Not under the lock: the entry point calls back into Register.
    if (const A_Err error = loaded->CallEntryPoint(pluginId)) {
        // The library goes: nothing it registered may stay behind.
        const std::lock_guard lock(mMutex);
        std::erase_if(mModules, [&](const auto& module) { return module->GetPluginId() == pluginId; });
        throw Error(fmt::format("The importer {} failed to start (error {})", library.string(), error));
    }
    const std::lock_guard lock(mMutex);
    mLibraries.push_back(std::move(loaded));
    // The reference outlasts growth of the vector, which moves the owning pointers and not the
    // libraries.
    return *mLibraries.back();
}

A_Err InputModules::Register(AEGP_PluginID pluginId, AEGP_IORefcon refcon, const AEIO_ModuleInfo* info,
                             const AEIO_FunctionBlock4* functions)
{
    if (info == nullptr || functions == nullptr)
        return A_Err_PARAMETER;
    auto module = std::make_unique<InputModule>(pluginId, refcon, *info, *functions);
    const std::lock_guard lock(mMutex);
    mModules.push_back(std::move(module));
    return A_Err_NONE;
}

std::vector<const InputModule*> InputModules::GetModules() const
{
    const std::lock_guard lock(mMutex);
    std::vector<const InputModule*> modules;
    for (const auto& module : mModules)
        modules.push_back(module.get());
    return modules;
}

const InputModule* InputModules::FindForExtension(std::string_view extension) const
{
    // Where two modules claim the same extension, the one registered first wins; a module that is
    // no input is passed over.
    const std::lock_guard lock(mMutex);
    for (const auto& module : mModules)
        if (module->IsInput() && module->ClaimsExtension(extension))
            return module.get();
    return nullptr;
}

const InputModule* InputModules::FindBySignature(AEIO_ModuleSignature signature) const
{
    const std::lock_guard lock(mMutex);
    for (const auto& module : mModules)
        if (module->GetSignature() == signature)
            return module.get();
    return nullptr;
}

void InputModules::AddInSpec(InSpec& inSpec)
{
    const std::lock_guard lock(mMutex);
    mInSpecs.insert(&inSpec);
}

void InputModules::RemoveInSpec(InSpec& inSpec)
{
    const std::lock_guard lock(mMutex);
    mInSpecs.erase(&inSpec);
}

InSpec* InputModules::FindInSpec(AEIO_InSpecH handle) const
{
    const std::lock_guard lock(mMutex);
    // The handle is the InSpec's own address and is only compared here, not followed, so one that
    // was removed or never added gives null.
    const auto it = mInSpecs.find(reinterpret_cast<const InSpec*>(handle));
    return it == mInSpecs.end() ? nullptr : const_cast<InSpec*>(*it);
}

} // namespace brimlow::host
