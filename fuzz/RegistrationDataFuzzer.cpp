// libFuzzer target: the registration data beside a plug-in's library, which the host reads before
// it loads the library: the effect's (host::ReadRegistrationData) or the importer's
// (host::ReadImporterRegistrationData); the first byte picks which, the rest is the file. A refusal
// must be the host's Error "FILE: WHAT IS WRONG" in one printable line, the host's line for a
// shortage of memory where the input's shortage was met; data read holds what the file's JSON
// holds under each key, reads the same once written again as the build writes it, and reads the
// same without a shortage as under it.
#include "FuzzSupport.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/modules/ImporterLibrary.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <optional>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;
using nlohmann::json;

// The first byte of an input: whose data.
constexpr uint8_t kImporter = 1;

// The data as the build writes it (Source/Registration.json.in, importer/Registration.json.in):
// versions as two 16-bit words, words of bits as the unsigned numbers they spell.
json Written(const brimlow::host::EffectRegistrationData& data)
{
    return {{"kind", data.kind},
            {"name", data.name},
            {"category", data.category},
            {"matchName", data.matchName},
            {"entryPoint", data.entryPoint},
            {"registrationVersion", {data.registrationVersionMajor, data.registrationVersionMinor}},
            {"apiVersion", {data.apiVersionMajor, data.apiVersionMinor}},
            {"version", data.version},
            {"infoFlags", std::bit_cast<uint32_t>(data.infoFlags)},
            {"outFlags", std::bit_cast<uint32_t>(data.outFlags)},
            {"outFlags2", std::bit_cast<uint32_t>(data.outFlags2)},
            {"reservedInfo", data.reservedInfo}};
}

json Written(const brimlow::host::ImporterRegistrationData& data)
{
    return {{"kind", data.kind},
            {"name", data.name},
            {"category", data.category},
            {"version", data.version},
            {"entryPoint", data.entryPoint}};
}

// The data of the file, as written again; under the input's shortage when `counted`. The refusal's
// text instead when it is refused.
std::optional<std::string> Read(const fs::path& file, bool importer, bool counted, json& read)
{
    std::optional<brimlow::host::EffectRegistrationData> effect;
    std::optional<brimlow::host::ImporterRegistrationData> general;
    const auto take = [&] {
        if (importer)
            general = brimlow::host::ReadImporterRegistrationData(file);
        else
            effect = brimlow::host::ReadRegistrationData(file);
    };
    if (std::optional<std::string> refusal = brimlow::fuzz::HostRefusal(take, counted))
        return refusal;
    read = importer ? Written(*general) : Written(*effect);
    return std::nullopt;
}

void WriteSeeds()
{
    const fs::path folder = fs::path(BRIMLOW_FLAVOUR_DIR) / "lib";
    using brimlow::fuzz::Contents;
    brimlow::fuzz::WriteSeed("effect.json", std::string(1, 0) + Contents(folder / "Brimlow.json"));
    brimlow::fuzz::WriteSeed("importer.json", std::string(1, kImporter) + Contents(folder / "Quillary.json"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool importer = (data[0] & kImporter) != 0;
    const std::string_view text = Text(data + 1, size - 1);
    const fs::path file = ProcessFolder() / "Registration.json";
    WriteFile(file, text);
    json read;
    if (const std::optional<std::string> refusal = Read(file, importer, true, read)) {
        RequireHostRefusal(*refusal, [&] { return Read(file, importer, false, read); });
        Require(refusal->starts_with(file.string() + ": ") || ShortageMet(), "a refusal names no file: " + *refusal);
        return 0;
    }
    if (ShortageMet()) {
        json without;
        Require(!Read(file, importer, false, without) && without == read,
                "data read under a shortage of memory reads otherwise without it");
    }
    // What was read is what the file holds under each key (the last of a key given twice).
    const json held = json::parse(text);
    for (const auto& [key, value] : read.items())
        Require(held.at(key) == value, "the data read of \"" + key + "\" is not what the file holds");
    WriteFile(file, read.dump(4));
    json again;
    const std::optional<std::string> refusal = Read(file, importer, false, again);
    Require(!refusal && again == read, "data written again does not read as it was: " + refusal.value_or(""));
    return 0;
}
