// libFuzzer target: a settings section of the dx12 flavour (one file of the application-data
// folder, which another program may have written) loaded by the plug-in's persistent settings as
// the effect starts. A refusal must be a qe::Exception or the JSON library's error; what the
// settings write back at their end of a section they loaded loads again as the same value.
#include "FuzzSupport.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/PersistentJsonData.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::Require;

constexpr const char* kSection = "Fuzzed";

// The folder of the sections, as the Windows stand-in lays out its root.
const fs::path& SectionsFolder()
{
    static const fs::path folder =
        brimlow::fuzz::StandInRoot("win32") / "AppData" / "Roaming" / "vantorel" / "Plugins" / "BrimlowAE";
    return folder;
}

// The section as loaded, or nothing when the load is refused.
std::optional<nlohmann::json> Load()
{
    try {
        const qe::PersistentJsonData settings;
        return settings.GetSection(kSection);
    } catch (const qe::Exception&) {
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

void WriteSeeds()
{
    {
        qe::PersistentJsonData settings;
        settings.SetSection(kSection, {{"Recent", {"/models/a.ply", "/models/b.ply"}}, {"Size", 2.5}, {"On", true}});
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(SectionsFolder())) {
        std::ostringstream text;
        text << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        brimlow::fuzz::WriteSeed(entry.path().filename().string(), text.str());
    }
    brimlow::fuzz::WriteSeed("list.json", "[\r\n    1,\r\n    \"x\"\r\n]");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fs::create_directories(SectionsFolder());
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fs::remove_all(SectionsFolder());
    fs::create_directories(SectionsFolder());
    brimlow::fuzz::WriteFile(SectionsFolder() / (std::string(kSection) + ".json"), brimlow::fuzz::Text(data, size));
    const std::optional<nlohmann::json> loaded = Load(); // and written back at the settings' end
    if (!loaded)
        return 0;
    const std::optional<nlohmann::json> again = Load();
    Require(again.has_value() && *again == *loaded, "the section written back does not load as it was");
    return 0;
}
