#pragma once

// A headless host with the importer loaded, and files to import in a fresh folder.

#include "BrimlowHost/Host.h"
#include "BrimlowHost/ImportedFootage.h"
#include "BrimlowHost/InputModules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brimlow::test {

inline std::filesystem::path QuillaryLibraryPath()
{
    return std::filesystem::path(BRIMLOW_FLAVOUR_DIR) / "lib" / "Quillary.so";
}

class QuillaryHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mFolder = std::filesystem::temp_directory_path() /
                  (std::string("quillary-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // Loads the importer; its module is then the host's only one.
    const host::InputModule& LoadImporter()
    {
        mHost.GetInputModules().LoadImporter(QuillaryLibraryPath());
        const auto modules = mHost.GetInputModules().GetModules();
        EXPECT_EQ(modules.size(), 1u);
        return *modules.front();
    }

    // A file in the test's folder; the importer never reads it, so its content is arbitrary.
    std::filesystem::path MakeFile(const std::string& name, const std::string& content = "ply\n")
    {
        const std::filesystem::path path = mFolder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    AEIO_BasicData BasicData(const host::InputModule& module) const { return module.MakeBasicData(); }

    host::Host mHost;
    std::filesystem::path mFolder;
};

} // namespace brimlow::test
