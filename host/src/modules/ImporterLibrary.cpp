#include "BrimlowHost/modules/ImporterLibrary.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace brimlow::host {

namespace {

// The version of the general plug-in interface the host offers to entry points.
constexpr A_long kInterfaceVersionMajor = 1;
constexpr A_long kInterfaceVersionMinor = 0;

} // namespace

ImporterRegistrationData ReadImporterRegistrationData(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    if (!stream)
        throw Error(fmt::format("The registration data {} is missing", file.string()));
    try {
        const nlohmann::json json = nlohmann::json::parse(stream);
        ImporterRegistrationData data;
        data.kind = json.at("kind").get<std::string>();
        data.name = json.at("name").get<std::string>();
        data.category = json.at("category").get<std::string>();
        data.version = json.at("version").get<A_u_long>();
        data.entryPoint = json.at("entryPoint").get<std::string>();
        return data;
    } catch (const nlohmann::json::exception& e) {
        throw Error(fmt::format("The registration data {} is broken: {}", file.string(), e.what()));
    }
}

ImporterLibrary::ImporterLibrary(const std::filesystem::path& library)
    : mLibrary(library),
      mData(ReadImporterRegistrationData(std::filesystem::path(library).replace_extension(".json")))
{
    if (mData.kind != "AEgx")
        throw Error(fmt::format("The plug-in library {} is not a general plug-in (kind \"{}\")", library.string(),
                                mData.kind));
    mEntryPoint = reinterpret_cast<AEGP_PluginInitFuncPrototype>(mLibrary.GetSymbol(mData.entryPoint));
}

A_Err ImporterLibrary::CallEntryPoint(AEGP_PluginID pluginId)
{
    mPluginId = pluginId;
    AEGP_GlobalRefcon refcon = nullptr;
    return mEntryPoint(Host::Current().GetBasicSuite(), kInterfaceVersionMajor, kInterfaceVersionMinor, pluginId,
                       &refcon);
}

} // namespace brimlow::host
