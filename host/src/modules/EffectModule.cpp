/*
 * Loads an effect plug-in and compares what it registers with the registration data stored beside
 * it. The constructor reads that data, runs the plug-in's registration function, which calls back
 * into RecordRegistration, and then resolves the main entry point. An effect can also be built
 * from function pointers given directly, without a library file. Two helpers turn packed versions
 * and four-character codes into text.
 */
#include "BrimlowHost/modules/EffectModule.h"

#include "RegistrationJson.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"

#include "ae/Registration.h"

#include <fmt/format.h>

namespace brimlow::host {

namespace {

// A plug-in may pass null for a text, and a std::string cannot be built from a null pointer, so
// null becomes empty text.
std::string Text(const A_u_char* text)
{
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The callback given to the plug-in's registration function. The plug-in must hand back inPtr
// unchanged, since it is cast straight to the EffectRegistration that Register passed in.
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
    // A second call overwrites the fields above, so the calls are counted and Register can reject
    // more than one.
    ++registration->callbackCount;
    return PF_Err_NONE;
}

} // namespace

EffectRegistrationData ReadRegistrationData(const std::filesystem::path& file)
{
    const RegistrationJson json(file, "eFKT");
    using Version = std::array<uint16_t, 2>;
    EffectRegistrationData data{.kind = "eFKT",
                                .name = json.Get<std::string>("name"),
                                .category = json.Get<std::string>("category"),
                                .matchName = json.Get<std::string>("matchName"),
                                .entryPoint = json.Get<std::string>("entryPoint")};
    // Stored as a pair, major number first; the API version below has the same form.
    const Version registrationVersion = json.Get<Version>("registrationVersion");
    data.registrationVersionMajor = registrationVersion[0];
    data.registrationVersionMinor = registrationVersion[1];
    const Version apiVersion = json.Get<Version>("apiVersion");
    data.apiVersionMajor = apiVersion[0];
    data.apiVersionMinor = apiVersion[1];
    data.version = json.Get<A_u_long>("version");
    data.infoFlags = json.GetBits<A_long>("infoFlags");
    data.outFlags = json.GetBits<PF_OutFlags>("outFlags");
    data.outFlags2 = json.GetBits<PF_OutFlags2>("outFlags2");
    data.reservedInfo = json.Get<A_long>("reservedInfo");
    return data;
}

EffectModule::EffectModule(const std::filesystem::path& library) : EffectModule(LibraryFile(library)) {}

EffectModule::EffectModule(const LibraryFile& library)
    : mPath(library.Path())
    , mData(ReadRegistrationData(RegistrationFile(library.Path())))
    , mLibrary(std::in_place, library)
{
    Register(reinterpret_cast<PF_PluginDataEntryFunc>(mLibrary->GetSymbol("PluginDataEntryFunction")));
    // The host calls the entry point with every command's arguments: it looks up only the function
    // the effect registers as its entry point, never another the registration data names.
    if (mData.entryPoint != mRegistration.entryPoint)
        throw Error(fmt::format("{}: the registration data's \"entryPoint\" is \"{}\", but the effect registers \"{}\" "
                                "as its entry point",
                                RegistrationFile(mPath).string(), PrintableText(mData.entryPoint),
                                PrintableText(mRegistration.entryPoint)));
    // Looked up after registration, once the name in the data is known to match the one the effect
    // gave.
    mMain = reinterpret_cast<PF_EffectMainFunc>(mLibrary->GetSymbol(mData.entryPoint));
}

// With no library there is no symbol to look up and no comparison of entry point names; mPath
// stays empty.
EffectModule::EffectModule(PF_PluginDataEntryFunc entry, PF_EffectMainFunc main, EffectRegistrationData data)
    : mData(std::move(data)), mMain(main)
{
    Register(entry);
}

// Success takes both a clean result and exactly one callback: a plug-in that returns no error but
// never calls back is refused too. Without a path, the message falls back on the name the effect
// registered, which is empty if it made no call.
void EffectModule::Register(PF_PluginDataEntryFunc entry)
{
    mRegistration.result = entry(reinterpret_cast<PF_PluginDataPtr>(&mRegistration), &RecordRegistration);
    if (mRegistration.result != PF_Err_NONE || mRegistration.callbackCount != 1)
        throw Error(fmt::format("The plug-in {} failed to register (error {}, {} registrations)",
                                mPath.empty() ? mRegistration.name : mPath.string(), mRegistration.result,
                                mRegistration.callbackCount));
}

// The major number is split: its low 3 bits sit at bit 19 and its high 4 bits at bit 26. For
// 67706373 these are 1 and 1, giving 1 + 8 = 9; minor is 2, bug 3, stage 3 and build 5, so the
// text is "9.2.3 release, build 5". The two-bit mask keeps the stage within the four names.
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

// Takes the highest byte first, so 0x65464B54 becomes "eFKT". The result has four characters even
// when some bytes are zero.
std::string FourCharToString(A_long code)
{
    const auto value = static_cast<uint32_t>(code);
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

} // namespace brimlow::host
