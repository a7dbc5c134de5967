// Where a model lies, read from its file for the quick look's framing.
#include "ModelBounds.h"

#include "PlyFixtures.h"
#include "support/TempFolder.h"

#include "Brimlow/PLYFileReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using brimlow::cli::ModelBounds;
using brimlow::cli::ReadModelBounds;
using fixtures::Splat;

// Splats of log scale -4 (three standard deviations: 3 e^-4, about 0.055) on a grid of n^3 points
// filling the cube [-1, 1]^3.
std::vector<Splat> Grid(int n)
{
    std::vector<Splat> splats;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z) {
                Splat splat;
                splat.mPosition = glm::vec3(x, y, z) * (2.f / float(n - 1)) - 1.f;
                splat.mLogScale = glm::vec3(-4.f);
                splats.push_back(splat);
            }
    return splats;
}

Splat At(glm::vec3 position)
{
    Splat splat;
    splat.mPosition = position;
    splat.mLogScale = glm::vec3(-4.f);
    return splat;
}

class ModelBoundsTest : public ::testing::Test {
protected:
    ModelBounds Read(const std::string& name, const std::string& bytes)
    {
        return ReadModelBounds(mFolder.Write(name, bytes), splat::CallingThread());
    }

    void ExpectBox(const ModelBounds& bounds, glm::dvec3 min, glm::dvec3 max, const std::string& what)
    {
        const double size = 3.0 * std::exp(-4.0);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(bounds.min[axis], min[axis] - size, 1e-6) << what << " axis " << axis;
            EXPECT_NEAR(bounds.max[axis], max[axis] + size, 1e-6) << what << " axis " << axis;
        }
    }

    brimlow::test::TempFolder mFolder{"model-bounds"};
};

// Far outliers are left out, near ones kept; a flat or single-splat model keeps its box.
TEST_F(ModelBoundsTest, TheBoxHoldsTheModelButNotItsFarOutliers)
{
    std::vector<Splat> withOutliers = Grid(5);
    withOutliers.push_back(At({1e30f, 0.f, 0.f}));
    withOutliers.push_back(At({0.f, -5e3f, 0.f}));
    withOutliers.push_back(At({0.f, 0.f, 3.f})); // within three interquartile ranges of the quartiles
    std::vector<Splat> flat = Grid(5);
    for (Splat& splat : flat)
        splat.mPosition.z = 0.f;
    std::vector<Splat> hidden = {At({0.5f, 0.25f, 2.f}), At({NAN, 0.f, 0.f}), At({3e38f, 0.f, 0.f})};

    const struct {
        const char* what;
        std::vector<Splat> splats;
        glm::dvec3 min, max;
        uint64_t outliers;
    } cases[] = {
        {"grid", Grid(5), glm::dvec3(-1.0), glm::dvec3(1.0), 0},
        {"outliers", withOutliers, glm::dvec3(-1.0), glm::dvec3(1.0, 1.0, 3.0), 2},
        {"flat", flat, glm::dvec3(-1.0, -1.0, 0.0), glm::dvec3(1.0, 1.0, 0.0), 0},
        {"one splat", {At({0.5f, 0.25f, 2.f})}, glm::dvec3(0.5, 0.25, 2.0), glm::dvec3(0.5, 0.25, 2.0), 0},
        {"unusable centres", hidden, glm::dvec3(0.5, 0.25, 2.0), glm::dvec3(0.5, 0.25, 2.0), 0},
    };
    for (const auto& c : cases) {
        const ModelBounds bounds = Read(std::string(c.what) + ".ply", fixtures::PlainFile(c.splats, 0));
        ExpectBox(bounds, c.min, c.max, c.what);
        EXPECT_EQ(bounds.outliers, c.outliers) << c.what;
    }
}

// A compressed model's chunks stand for their splats: the grid's box, as a plain file gives it.
TEST_F(ModelBoundsTest, ACompressedModelIsBoundByItsChunks)
{
    const ModelBounds bounds = Read("compressed.ply", fixtures::CompressedFile(fixtures::Compress(Grid(5))));
    ExpectBox(bounds, glm::dvec3(-1.0), glm::dvec3(1.0), "compressed");
    EXPECT_EQ(bounds.outliers, 0u);
}

TEST_F(ModelBoundsTest, AFileTheReaderRefusesIsItsLoadError)
{
    EXPECT_THROW(Read("broken.ply", "ply\nformat ascii 1.0\nend_header\n"), PLYFileReader::LoadModelException);
}

} // namespace
