/*
 * Loads a plug-in library whose registration data is of kind "AEgx" and resolves the entry point
 * named there. Construction only finds the function; the plug-in's own start-up code runs when
 * CallEntryPoint is called with the id it is to have.
 */
#include "BrimlowHost/modules/ImporterLibrary.h"

#include "RegistrationJson.h"

#include "BrimlowHost/Host.h"

namespace brimlow::host {

namespace {

// The version of the general plug-in interface the host offers to entry points.
constexpr A_long kInterfaceVersionMajor = 1;
// Passed together with the major number on each CallEntryPoint, so a plug-in can tell which
// interface it is given.
constexpr A_long kInterfaceVersionMinor = 0;

} // namespace

ImporterRegistrationData ReadImporterRegistrationData(const std::filesystem::path& file)
{
    const RegistrationJson json(file, "AEgx");
    return {.kind = "AEgx",
            .name = json.Get<std::string>("name"),
            .category = json.Get<std::string>("category"),
            .version = json.Get<A_u_long>("version"),
            .entryPoint = json.Get<std::string>("entryPoint")};
}

ImporterLibrary::ImporterLibrary(const std::filesystem::path& library) : ImporterLibrary(LibraryFile(library)) {}

ImporterLibrary::ImporterLibrary(const LibraryFile& library)
    : mData(ReadImporterRegistrationData(RegistrationFile(library.Path()))), mLibrary(library)
{
    mEntryPoint = reinterpret_cast<AEGP_PluginInitFuncPrototype>(mLibrary.GetSymbol(mData.entryPoint));
}

A_Err ImporterLibrary::CallEntryPoint(AEGP_PluginID pluginId)
{
    // Stored before the call, so the id is already set while the entry point runs, and it stays
    // set if that fails. The error is returned, not thrown.
    mPluginId = pluginId;
    AEGP_GlobalRefcon refcon = nullptr;
    return mEntryPoint(Host::Current().GetBasicSuite(), kInterfaceVersionMajor, kInterfaceVersionMinor, pluginId,
                       &refcon);
}

} // namespace brimlow::host
