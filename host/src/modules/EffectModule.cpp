#include "BrimlowHost/modules/EffectModule.h"

#include "BrimlowHost/Error.h"

#include "ae/Registration.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace brimlow::host {

namespace {

std::string Text(const A_u_char* text)
{
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

PF_Err RecordRegistration(PF_PluginDataPtr inPtr, const A_u_char* name, const A_u_char* matchName,
                          const A_u_char* category, const A_u_char* entryPointName, A_long kind, A_long apiMajor,
                          A_long apiMinor, A_long reservedInfo)
{
    auto* registration = reinterpret_cast<EffectRegistration*>(inPtr);
    registration->name = Text(name);
    registration->matchName = Text(matchName);
    registration->category = Text(category);
    registration->entryPoint = Text(entryPointName);
    registration->kind = kind;
    registration->apiVersionMajor = apiMajor;
    registration->apiVersionMinor = apiMinor;
    registration->reservedInfo = reservedInfo;
    ++registration->callbackCount;
    return PF_Err_NONE;
}

} // namespace

EffectRegistrationData ReadRegistrationData(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    if (!stream)
        throw Error(fmt::format("The registration data {} is missing", file.string()));
    try {
        const nlohmann::json json = nlohmann::json::parse(stream);
        EffectRegistrationData data;
        data.kind = json.at("kind").get<std::string>();
        data.name = json.at("name").get<std::string>();
        data.category = json.at("category").get<std::string>();
        data.matchName = json.at("matchName").get<std::string>();
        data.entryPoint = json.at("entryPoint").get<std::string>();
        data.registrationVersionMajor = json.at("registrationVersion").at(0).get<A_long>();
        data.registrationVersionMinor = json.at("registrationVersion").at(1).get<A_long>();
        data.apiVersionMajor = json.at("apiVersion").at(0).get<A_long>();
        data.apiVersionMinor = json.at("apiVersion").at(1).get<A_long>();
        data.version = json.at("version").get<A_u_long>();
        data.infoFlags = json.at("infoFlags").get<A_long>();
        data.outFlags = json.at("outFlags").get<PF_OutFlags>();
        data.outFlags2 = json.at("outFlags2").get<PF_OutFlags2>();
        data.reservedInfo = json.at("reservedInfo").get<A_long>();
        return data;
    } catch (const nlohmann::json::exception& e) {
        throw Error(fmt::format("The registration data {} is broken: {}", file.string(), e.what()));
    }
}

EffectModule::EffectModule(const std::filesystem::path& library)
    : mLibrary(std::in_place, library), mPath(library),
      mData(ReadRegistrationData(std::filesystem::path(library).replace_extension(".json")))
{
    if (mData.kind != "eFKT")
        throw Error(fmt::format("The plug-in library {} is not an effect (kind \"{}\")", library.string(), mData.kind));
    Register(reinterpret_cast<PF_PluginDataEntryFunc>(mLibrary->GetSymbol("PluginDataEntryFunction")));
    mMain = reinterpret_cast<PF_EffectMainFunc>(mLibrary->GetSymbol(mData.entryPoint));
}

EffectModule::EffectModule(PF_PluginDataEntryFunc entry, PF_EffectMainFunc main, EffectRegistrationData data)
    : mData(std::move(data)), mMain(main)
{
    Register(entry);
}

void EffectModule::Register(PF_PluginDataEntryFunc entry)
{
    mRegistration.result = entry(reinterpret_cast<PF_PluginDataPtr>(&mRegistration), &RecordRegistration);
    if (mRegistration.result != PF_Err_NONE || mRegistration.callbackCount != 1)
        throw Error(fmt::format("The plug-in {} failed to register (error {}, {} registrations)",
                                mPath.empty() ? mRegistration.name : mPath.string(), mRegistration.result,
                                mRegistration.callbackCount));
}

std::string DescribePackedVersion(A_u_long packed)
{
    const A_u_long major = ((packed >> 19) & 0x7) | (((packed >> 26) & 0xF) << 3);
    const A_u_long minor = (packed >> 15) & 0xF;
    const A_u_long bug = (packed >> 11) & 0xF;
    const A_u_long stage = (packed >> 9) & 0x3;
    const A_u_long build = packed & 0x1FF;
    static constexpr const char* kStages[] = {"develop", "alpha", "beta", "release"};
    return fmt::format("{}.{}.{} {}, build {}", major, minor, bug, kStages[stage], build);
}

std::string FourCharToString(A_long code)
{
    const auto value = static_cast<uint32_t>(code);
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

} // namespace brimlow::host
