#pragma once

#include "BrimlowHost/modules/Library.h"

#include "ae/Effect.h"
#include "ae/Registration.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace brimlow::host {

// What the effect's registration entry reported to the host.
struct EffectRegistration {
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    A_long kind = 0;
    A_long apiVersionMajor = 0;
    A_long apiVersionMinor = 0;
    A_long reservedInfo = 0;
    int32_t callbackCount = 0;
    PF_Err result = 0;
};

// The registration data the build writes beside the library (a resource of the plug-in on the
// real platforms): what the host knows before it runs any of the plug-in's code.
struct EffectRegistrationData {
    std::string kind;
    std::string name;
    std::string category;
    std::string matchName;
    std::string entryPoint;
    // Versions are two 16-bit words in the plug-in's resource, major first.
    uint16_t registrationVersionMajor = 0;
    uint16_t registrationVersionMinor = 0;
    uint16_t apiVersionMajor = 0;
    uint16_t apiVersionMinor = 0;
    A_u_long version = 0; // packed
    A_long infoFlags = 0;
    PF_OutFlags outFlags = 0;
    PF_OutFlags2 outFlags2 = 0;
    A_long reservedInfo = 0;
};

// A loaded effect: its library, its registration data and what its registration entry reported.
class EffectModule {
public:
    // Reads the registration data (the .json beside the library), loads the library and runs its
    // registration entry, then looks up the entry point that both name. Throws Error with a message
    // for the user on any failure, an entry point the two name differently included.
    explicit EffectModule(const std::filesystem::path& library);
    // An effect linked into the host's own program (a test's effect): its two entry points and
    // the registration data its library would carry. Throws as above when registration fails.
    EffectModule(PF_PluginDataEntryFunc entry, PF_EffectMainFunc main, EffectRegistrationData data);

    const EffectRegistration& GetRegistration() const { return mRegistration; }
    const EffectRegistrationData& GetRegistrationData() const { return mData; }
    PF_EffectMainFunc GetMain() const { return mMain; }
    // The library's path; empty for a linked-in effect.
    const std::filesystem::path& GetPath() const { return mPath; }

private:
    // The library's file checked, its registration data read, then the library loaded from that file.
    explicit EffectModule(const LibraryFile& library);

    void Register(PF_PluginDataEntryFunc entry);

    std::filesystem::path mPath;
    EffectRegistrationData mData; // read before the library is loaded
    std::optional<Library> mLibrary;
    EffectRegistration mRegistration;
    PF_EffectMainFunc mMain = nullptr;
};

// Reads the registration data of an effect; throws Error "FILE: WHAT IS WRONG" when the file cannot be
// read, is not JSON, is another kind of plug-in's, or lacks a value or holds one of the wrong kind.
EffectRegistrationData ReadRegistrationData(const std::filesystem::path& file);

// "1.3.5 release, build 0" from the host's packed version layout.
std::string DescribePackedVersion(A_u_long packed);
// "eFKT" from a four-character code.
std::string FourCharToString(A_long code);

} // namespace brimlow::host
