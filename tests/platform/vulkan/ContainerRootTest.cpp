// A death test under a limit of processes, which runs as a user of its own where the tests run as
// root, run again as the root of a container runtime's default shape (support/ContainerShapes.h).
// The others under that limit ask the same of the machine.

#include "support/ContainerShapes.h"

#include <gtest/gtest.h>

namespace {

TEST(VulkanCoreAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(brimlow::test::ContainerShape::RuntimesDefault,
                                                  {"ThreadsUnderLimits.TheLimitOfProcessesIsNamedWhereItRefusedAThread"});
}

} // namespace
