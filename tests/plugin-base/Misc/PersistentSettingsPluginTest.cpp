// The plug-in's persistent settings through its lifetimes in the host: loaded at global setup,
// written back at global setdown, in the store of the flavour (user defaults on macOS, one file
// per section on Windows).

#include "ScopedStandInRoot.h"

#include "support/Flavour.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

namespace {

namespace fs = std::filesystem;

bool IsMac() { return brimlow::test::IsMetal(); }

class PersistentSettingsPlugin : public ::testing::Test {
protected:
    // The section's text as the store holds it; empty when absent.
    std::string Stored(const std::string& section) const
    {
        if (IsMac()) {
            std::ifstream file(Defaults());
            const nlohmann::json defaults = nlohmann::json::parse(file, nullptr, false);
            const nlohmann::json::json_pointer entry("/vantorelPlugins_Brimlow_AE/" + section);
            return defaults.contains(entry) ? defaults[entry].get<std::string>() : "";
        }
        std::ifstream file(WindowsFolder() / (section + ".json"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Stores a section as an earlier run of the host left it.
    void Store(const std::string& section, const std::string& text) const
    {
        const fs::path path = IsMac() ? Defaults() : WindowsFolder() / (section + ".json");
        fs::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary);
        if (IsMac())
            file << nlohmann::json{{"vantorelPlugins_Brimlow_AE", {{section, text}}}}.dump();
        else
            file << text;
    }

    // One lifetime of the plug-in object: global setup, then global setdown.
    brimlow::host::CallResult RunLifetime()
    {
        brimlow::host::EffectRunner runner(mHost, mModule);
        const brimlow::host::CallResult setup = runner.GlobalSetup();
        if (setup.error == PF_Err_NONE) {
            EXPECT_EQ(runner.GlobalSetdown().error, PF_Err_NONE);
        }
        return setup;
    }

    fs::path Defaults() const { return mRoot.Path() / "Library" / "Preferences" / "CurrentApplication.json"; }
    fs::path WindowsFolder() const
    {
        return mRoot.Path() / "AppData" / "Roaming" / "vantorel" / "Plugins" / "BrimlowAE";
    }

    ScopedStandInRoot mRoot{IsMac() ? "BRIMLOW_FOUNDATION_ROOT" : "BRIMLOW_WIN32_ROOT"};
    brimlow::host::Host mHost;
    brimlow::host::EffectModule mModule{brimlow::test::EffectLibrary()};
};

TEST_F(PersistentSettingsPlugin, SectionsOutliveThePluginObject)
{
    Store("x", R"({"k":1,"name":"Größe"})");
    const std::string indented = IsMac() ? "{\n    \"k\": 1,\n    \"name\": \"Größe\"\n}"
                                         : "{\r\n    \"k\": 1,\r\n    \"name\": \"Größe\"\r\n}";
    for (int lifetime = 1; lifetime <= 2; ++lifetime) {
        const brimlow::host::CallResult setup = RunLifetime();
        ASSERT_EQ(setup.error, PF_Err_NONE) << setup.message;
        EXPECT_EQ(Stored("x"), indented) << "after lifetime " << lifetime;
    }
}

// A section that is no JSON fails global setup in both flavours and stays as it was: on macOS a
// text inside a store that reads well, on Windows a file of its own.
TEST_F(PersistentSettingsPlugin, BrokenSectionFailsSetupAndStaysAsItWas)
{
    Store("x", R"({"k":)");
    const brimlow::host::CallResult setup = RunLifetime();
    EXPECT_EQ(setup.error, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(setup.messageIsError);
    EXPECT_TRUE(setup.message.starts_with("Unexpected exception with message \"[json.exception.parse_error"))
        << setup.message;
    EXPECT_EQ(Stored("x"), R"({"k":)");
}

} // namespace
