// The program's tests that need a right a container may withhold, or that take rights away from what
// they run, run again as a container's root (support/ContainerShapes.h). One of each kind of run:
// the others of a kind differ in what the program does, not in the rights they ask of the machine.

#include "support/ContainerShapes.h"
#include "support/RestrictedNamespaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using brimlow::test::ContainerShape;

// Runs under a limit of processes, as a user of its own where the tests run as root: one whose
// places are open to it, and one that must read a folder closed to it. The sanitizer lane leaves
// such runs out (ProcessLimitsTest.cpp).
std::vector<std::string> UnderALimitOfProcesses()
{
#if defined(__SANITIZE_ADDRESS__)
    return {};
#else
    return {"ProgramUnderLimits.ACommandWhoseDriverFindsTheRoomTakenEndsNamingTheLimit",
            "ProgramUnderLimits.AModelInAFolderClosedToOtherUsersIsReadByTheRunsOwnUser"};
#endif
}

// In the runtime's default shape, the runs that need what it withholds: a user of its own, and new
// namespaces made by root and by the makers. Where every right is inheritable, the runs that take
// rights away: a user of its own, and the program without root's rights over files. The makers'
// runs there, the longest of all, are left to the stand-in files' tests, which run them through the
// same makers (support/RestrictedNamespaces.h) in a second.
std::vector<std::string> TestsIn(ContainerShape shape)
{
    std::vector<std::string> tests = UnderALimitOfProcesses();
    if (shape == ContainerShape::RuntimesDefault) {
        const std::vector<std::string> namespaces = brimlow::test::NamespaceTestsIn(
            shape, "InterruptedCommand.AsAContainersFirstProcessTheProgramExitsWithTheSignalsCode",
            "Makers/InterruptedCommandWhereNamespacesAreRestricted.TheFirstProcessTestSkipsOnlyWhereTheMapIsRefused");
        tests.insert(tests.end(), namespaces.begin(), namespaces.end());
    } else {
        tests.push_back("Program.ImportRefusesAFileTheHostCannotRead");
    }
    return tests;
}

class ProgramAsAContainersRoot : public ::testing::TestWithParam<ContainerShape> {};

TEST_P(ProgramAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(GetParam(), TestsIn(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProgramAsAContainersRoot, brimlow::test::ContainerShapes(),
                         brimlow::test::TestNameOfShape);

} // namespace
