// The one-model project of the program's quick look and export, and where it places the model.
#include "ModelPlacement.h"
#include "QuickLook.h"
#include "support/Flavour.h"
#include "support/TempFolder.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/Project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace {

using namespace brimlow::cli;

// Opens a one-model project in an EffectSession with OpenQuickLook and checks the layers it makes,
// where ModelPlacement puts the model, and the errors for wrong input. The fixture owns the
// session, and the instance OpenQuickLook returns is used only while that session lives. Points
// sent through the placement matrix show its translation, scale and rotation in pixels.
std::string Library(const char* name)
{
    return std::string(brimlow::test::FlavourDir()) + "/lib/" + name;
}

const std::string kSample = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";

glm::dvec3 Place(const glm::dmat4& placement, const glm::dvec3& point)
{
    // With w = 1 the matrix's translation applies to the point. The resulting w is dropped without
    // a divide, which suits a matrix that only moves, turns and scales.
    return glm::dvec3(placement * glm::dvec4(point, 1.0));
}

// One host lives in a process at a time: each test makes its own session.
class QuickLookTest : public ::testing::Test {
protected:
    // Optional, so that a test can destroy the session and build another within its own body.
    std::optional<EffectSession> mSession{std::in_place, Library("Brimlow.so"), Library("Quillary.so")};
};

TEST_F(QuickLookTest, TheModelIsChosenInSlotOneBelowTheEffectAndPlacedAtTheCompositionsCentre)
{
    const brimlow::host::EffectInstance& instance = OpenQuickLook(*mSession, {.model = kSample, .width = 640, .height = 360});
    const PF_ParamIndex slot = mSession->FindParameter("1 Model");
    ASSERT_GT(slot, 0);
    const brimlow::host::Comp& comp = instance.layer->GetComp();
    ASSERT_EQ(comp.GetLayers().size(), 2u);
    // Index 0 is the top of the layer stack: the effect's layer comes first and the model's lies
    // below it.
    EXPECT_EQ(comp.GetLayers()[0], instance.layer);
    const brimlow::host::Layer& model = *comp.GetLayers()[1];
    // The slot's parameter holds the id of the model's layer, not its position in the stack.
    EXPECT_EQ(instance.layerIds.at(static_cast<size_t>(slot)), model.GetId());
    EXPECT_EQ(model.GetFlags() & AEGP_LayerFlag_VIDEO_ACTIVE, 0) << "the model's own layer shows nothing";

    const glm::dmat4 placement = ModelPlacement(*mSession, instance);
    const glm::dvec3 origin = Place(placement, {0.0, 0.0, 0.0});
    const glm::dvec3 unit = Place(placement, {0.001, 0.0, 0.0});
    EXPECT_NEAR(origin.x, 320.0, 1e-3);
    EXPECT_NEAR(origin.y, 180.0, 1e-3);
    EXPECT_NEAR(origin.z, 0.0, 1e-3);
    EXPECT_NEAR(unit.x - origin.x, 1.0, 1e-4); // 1000 pixels a file unit
}

TEST_F(QuickLookTest, AssignmentsSetValuesAsTheUserSeesThemAndMoveThePlacement)
{
    // No width or height is given, so the origin expected below rests on the Position assignment
    // alone, not on the composition's centre.
    const brimlow::host::EffectInstance& instance = OpenQuickLook(
        *mSession, {.model = kSample,
                   .assignments = {"1 Transform Scale=200", "1 Transform Z Rotation=90", "1 Transform Uniform Scale=on",
                                   "1 Transform Position=100,50,7"}});
    const glm::dmat4 placement = ModelPlacement(*mSession, instance);
    const glm::dvec3 origin = Place(placement, {0.0, 0.0, 0.0});
    // Taking the origin away leaves scale and rotation: 0.001 file units make 1 pixel, 200% makes
    // it 2, and the quarter turn moves it from x to y.
    const glm::dvec3 step = Place(placement, {0.001, 0.0, 0.0}) - origin;
    EXPECT_NEAR(origin.x, 100.0, 1e-3);
    EXPECT_NEAR(origin.y, 50.0, 1e-3);
    EXPECT_NEAR(origin.z, 7.0, 1e-3);
    EXPECT_NEAR(step.x, 0.0, 1e-4);
    // The sign is left open, so the test holds for either direction of the turn.
    EXPECT_NEAR(std::abs(step.y), 2.0, 1e-4);
}

// Errors speak of what the user gave (the model, the --set options), never of the project the
// quick look makes in memory.
TEST_F(QuickLookTest, WrongInputIsAnErrorInTheUsersWords)
{
    const brimlow::test::TempFolder folder("quick-look");
    // A header that declares no elements, so the file can be read but holds no model.
    const std::string refused = folder.Write("refused.ply", "ply\nformat ascii 1.0\nend_header\n").string();
    const std::string missing = (folder / "missing.ply").string();
    // Each text is a part the message must contain. Those for nan and inf end after the option, so
    // the reason that follows is not pinned down.
    const struct {
        QuickLook look;
        std::string text;
    } cases[] = {
        {{.model = refused}, "with error: \"Unexpected file format.\""},
        {{.model = missing}, missing + ": cannot be read: No such file or directory"},
        {{.model = kSample, .assignments = {"1 Nothing=2"}}, "--set '1 Nothing=2': the effect has no parameter \"1 Nothing\""},
        {{.model = kSample, .assignments = {"1 Transform Scale=big"}},
         "--set '1 Transform Scale=big': a number was expected, not \"big\""},
        {{.model = kSample, .assignments = {"1 Transform Position=nan,0,0"}}, "--set '1 Transform Position=nan,0,0': "},
        {{.model = kSample, .assignments = {"1 Align X Rotation=inf"}}, "--set '1 Align X Rotation=inf': "},
    };
    for (const auto& c : cases) {
        // The old session goes before the next is made, so two hosts never overlap and no case
        // sees the project of the one before.
        mSession.reset();
        mSession.emplace(Library("Brimlow.so"), Library("Quillary.so"));
        try {
            OpenQuickLook(*mSession, c.look);
            // Records the failure without throwing, so the handler below does not catch it and the
            // remaining cases still run.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::exception& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(c.text));
            // Places inside the project made in memory, which would mean nothing to someone who
            // gave only a model and options.
            EXPECT_THAT(error.what(), testing::Not(testing::HasSubstr("compositions[0]")));
            EXPECT_THAT(error.what(), testing::Not(testing::HasSubstr("footage[0]")));
        }
    }
}

} // namespace
