// A process that becomes another user, run again as a container's root (support/ContainerShapes.h):
// where the runtime withholds the right it may keep, and where every right is inheritable.

#include "support/ContainerShapes.h"

#include <gtest/gtest.h>

namespace {

class SupportAsAContainersRoot : public ::testing::TestWithParam<brimlow::test::ContainerShape> {};

TEST_P(SupportAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(
        GetParam(), {"BecomingAnotherUser.KeepsTheReadingOfEveryFileOnlyWhereAPlaceIsClosedToTheUser"});
}

INSTANTIATE_TEST_SUITE_P(Shapes, SupportAsAContainersRoot, brimlow::test::ContainerShapes(),
                         brimlow::test::TestNameOfShape);

} // namespace
