// Every test process keeps the OS stand-ins' files (settings, clipboard, fonts folder) in a folder
// of its own below the root ctest gives its executable, since ctest runs the tests of one
// executable side by side and they would otherwise read and rewrite the same files at once.
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

class ProcessStandInRoot {
public:
    ProcessStandInRoot()
    {
        const char* root = std::getenv("BRIMLOW_STANDIN_ROOT");
        if (root == nullptr || *root == '\0')
            return;
        std::filesystem::create_directories(root);
        mFolder.emplace("process", root);
        setenv("BRIMLOW_STANDIN_ROOT", mFolder->Path().c_str(), 1);
    }

private:
    std::optional<brimlow::test::TempFolder> mFolder;
};

const ProcessStandInRoot gProcessStandInRoot;

} // namespace
