#pragma once

#include "BrimlowHost/modules/Library.h"

#include "ae/AEIO.h"

#include <filesystem>
#include <string>

namespace brimlow::host {

// The registration data the build writes beside an importer library (a resource of the plug-in on
// the real platforms): what the host knows of a general plug-in before it runs any of its code.
struct ImporterRegistrationData {
    std::string kind; // "AEgx"
    std::string name;
    std::string category;
    A_u_long version = 0; // packed
    std::string entryPoint;
};

// Reads the registration data of a general plug-in; throws Error "FILE: WHAT IS WRONG" when the
// file cannot be read, is not JSON, is another kind of plug-in's, or lacks a value or holds one of
// the wrong kind.
ImporterRegistrationData ReadImporterRegistrationData(const std::filesystem::path& file);

// A loaded importer: its library and registration data. The host calls the entry point once.
class ImporterLibrary {
public:
    // Reads the registration data (the .json beside the library), loads the library and looks up the
    // entry point the data names, a function the library defines. Throws Error with a message for the
    // user when either file is missing or broken, or the entry point is not such a function.
    explicit ImporterLibrary(const std::filesystem::path& library);

    // Runs the entry point with the host's basic suite and the plug-in id the host gave the
    // library; the entry point registers the library's input modules. Returns its error code.
    A_Err CallEntryPoint(AEGP_PluginID pluginId);

    const ImporterRegistrationData& GetRegistrationData() const { return mData; }
    AEGP_PluginID GetPluginId() const { return mPluginId; }
    const std::filesystem::path& GetPath() const { return mLibrary.GetPath(); }

private:
    // The library's file checked, its registration data read, then the library loaded from that file.
    explicit ImporterLibrary(const LibraryFile& library);

    ImporterRegistrationData mData; // read before the library is loaded
    Library mLibrary;
    AEGP_PluginInitFuncPrototype mEntryPoint = nullptr;
    AEGP_PluginID mPluginId = 0;
};

} // namespace brimlow::host
