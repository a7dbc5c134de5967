// libFuzzer target: a settings section of the dx12 flavour (one file of the application-data
// folder, which another program may have written) loaded by the plug-in's persistent settings as
// the effect starts. A refusal must be a qe::Exception or the JSON library's error; what the
// settings write back at their end of a section they loaded loads again as the same value. Where
// the input's shortage of memory was met, the load fails with std::bad_alloc or loads what it
// loads without, and the section's file, whether written back or not, loads as before.
#include "SettingsLoad.h"

#include "PluginBase/Misc/PersistentJsonData.h"

#include <nlohmann/json.hpp>

#include <optional>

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

// The section as loaded (and written back), under the input's shortage when `counted`; nothing when
// the load is refused.
std::optional<nlohmann::json> Load(bool counted = false)
{
    const auto read = [](const qe::PersistentJsonData& settings) { return settings.GetSection(kSection); };
    return brimlow::fuzz::LoadSettings(read, counted);
}

void WriteSection(std::string_view text)
{
    fs::remove_all(SectionsFolder());
    fs::create_directories(SectionsFolder());
    brimlow::fuzz::WriteFile(SectionsFolder() / (std::string(kSection) + ".json"), text);
}

void WriteSeeds()
{
    {
        qe::PersistentJsonData settings;
        settings.SetSection(kSection, {{"Recent", {"/models/a.ply", "/models/b.ply"}}, {"Size", 2.5}, {"On", true}});
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(SectionsFolder()))
        brimlow::fuzz::WriteSeed(entry.path().filename().string(), brimlow::fuzz::Contents(entry.path()));
    brimlow::fuzz::WriteSeed("list.json", "[\r\n    1,\r\n    \"x\"\r\n]");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fs::create_directories(SectionsFolder());
    WriteSeeds();
    return 0;
}

int brimlow::fuzz::TestOneInput(const uint8_t* data, size_t size)
{
    WriteSection(Text(data, size));
    const std::optional<nlohmann::json> loaded = Load(true); // and written back at the settings' end
    if (ShortageMet()) {
        const std::optional<nlohmann::json> left = Load();
        WriteSection(Text(data, size));
        const std::optional<nlohmann::json> without = Load();
        Require(left == without, "a shortage of memory changed the section's file");
        Require(!loaded || loaded == without, "a section loaded under a shortage of memory loads otherwise without it");
        return 0;
    }
    if (!loaded)
        return 0;
    const std::optional<nlohmann::json> again = Load();
    Require(again.has_value() && *again == *loaded, "the section written back does not load as it was");
    return 0;
}
