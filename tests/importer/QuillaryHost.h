#pragma once

// A headless host with the importer loaded, and files to import in a fresh folder.

#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/ImportedFootage.h"
#include "BrimlowHost/modules/InputModules.h"
#include "support/Flavour.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brimlow::test {

inline std::filesystem::path QuillaryLibraryPath()
{
    return std::filesystem::path(brimlow::test::QuillaryLibrary());
}

class QuillaryHost : public ::testing::Test {
protected:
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
        return mFolder.Write(name, content);
    }

    AEIO_BasicData BasicData(const host::InputModule& module) const { return module.MakeBasicData(); }

    host::Host mHost;
    TempFolder mFolder{"quillary"};
};

} // namespace brimlow::test
