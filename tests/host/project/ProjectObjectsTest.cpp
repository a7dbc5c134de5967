// The objects a project owns are found by the handles the plug-ins hold, whichever of them go.

#include "BrimlowHost/project/Project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brimlow::host;

// Loose footage disposed before others, as the importer disposes what it could not add: every other
// footage is still found by its handle, itself and no other.
TEST(ProjectObjects, FootageDisposedBeforeOthersLeavesEachOtherFoundByItsHandle)
{
    Project project;
    const std::vector<std::string> paths = {"a.ply", "b.ply", "c.ply", "d.ply"};
    std::vector<Footage*> footage;
    for (const std::string& path : paths)
        footage.push_back(&project.NewFootage(path, 16, 16));
    std::vector<bool> disposed(footage.size(), false);
    for (const size_t gone : {1, 0, 3}) {
        project.DisposeFootage(*footage[gone]);
        disposed[gone] = true;
        for (size_t i = 0; i < footage.size(); ++i) {
            SCOPED_TRACE("after " + paths[gone] + ", " + paths[i]);
            Footage* found = project.FindFootage(footage[i]);
            if (disposed[i]) {
                EXPECT_EQ(found, nullptr);
                continue;
            }
            ASSERT_EQ(found, footage[i]);
            EXPECT_EQ(found->GetPath(), paths[i]);
        }
    }
}

} // namespace
