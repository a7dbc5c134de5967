// The one-model scene of the program's quick look and export, and where it places the model.
#include "ModelPlacement.h"
#include "ModelScene.h"

#include "BrimlowHost/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using brimlow::cli::ModelPlacement;
using brimlow::cli::ModelScene;

// Builds a scene from the effect's two libraries and a sample model, then sends points through the
// matrix ModelPlacement returns to see at which pixel they land. Parameters are reached by the
// index FindParameter gives, which also indexes the instance's values and layer ids. A value is
// changed before ModelPlacement is called, as the matrix is computed from the scene at that
// moment. The last test expects the constructor itself to throw.
std::string Library(const char* name)
{
    return std::string(BRIMLOW_FLAVOUR_DIR) + "/lib/" + name;
}

const std::string kSample = std::string(BRIMLOW_SOURCE_DIR) + "/samples/torus.ply";

glm::dvec3 Place(const glm::dmat4& placement, const glm::dvec3& point)
{
    return glm::dvec3(placement * glm::dvec4(point, 1.0));
}

TEST(ModelScene, TheModelIsChosenInSlotOneAndPlacedAtTheCompositionsCentre)
{
    ModelScene scene(Library("Brimlow.so"), Library("Quillary.so"), kSample, 640, 360);
    const PF_ParamIndex slot = scene.FindParameter("1 Model");
    // Stops the test here: the index is cast to size_t next, where a negative one would become
    // huge.
    ASSERT_GT(slot, 0);
    EXPECT_NE(scene.GetInstance().layerIds.at(static_cast<size_t>(slot)), 0);

    const glm::dmat4 placement = ModelPlacement(scene);
    const glm::dvec3 origin = Place(placement, {0.0, 0.0, 0.0});
    const glm::dvec3 unit = Place(placement, {0.001, 0.0, 0.0});
    // Half of 640 by 360.
    EXPECT_NEAR(origin.x, 320.0, 1e-3);
    EXPECT_NEAR(origin.y, 180.0, 1e-3);
    EXPECT_NEAR(origin.z, 0.0, 1e-3);
    EXPECT_NEAR(unit.x - origin.x, 1.0, 1e-4); // 1000 pixels a file unit
}

TEST(ModelScene, PlacementFollowsTheSlotsTransform)
{
    ModelScene scene(Library("Brimlow.so"), Library("Quillary.so"), kSample, 640, 360);
    auto& values = scene.GetInstance().values;
    values.at(static_cast<size_t>(scene.FindParameter("1 Transform Scale"))).u.fs_d.value = 200.0;
    // Angles are 16.16 fixed point, so 90 degrees is 90 * 65536.
    values.at(static_cast<size_t>(scene.FindParameter("1 Transform Z Rotation"))).u.ad.value = 90 * 65536;
    const glm::dmat4 placement = ModelPlacement(scene);
    // Subtracting the moved origin leaves only scale and rotation: 0.001 * 1000 pixels * 200% is 2
    // pixels, turned from x to y.
    const glm::dvec3 step = Place(placement, {0.001, 0.0, 0.0}) - Place(placement, {0.0, 0.0, 0.0});
    EXPECT_NEAR(step.x, 0.0, 1e-4);
    EXPECT_NEAR(std::abs(step.y), 2.0, 1e-4);
}

TEST(ModelScene, AFileTheEffectRefusesIsAnError)
{
    const std::string path = ::testing::TempDir() + "/refused.ply";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // scene reads it.
    std::ofstream(path) << "ply\nformat ascii 1.0\nend_header\n";
    try {
        ModelScene scene(Library("Brimlow.so"), Library("Quillary.so"), path, 64, 64);
        ADD_FAILURE() << "no error";
    } catch (const brimlow::host::Error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("with error: \"Unexpected file format.\""));
    }
}

} // namespace
