// brimlow render's quick look at a model without a camera: it frames where the model lies and sets
// the clip planes around it, whatever the model's size and stray splats; a frame that shows nothing
// of the model is warned of.
#include "PngImage.h"
#include "RunProgram.h"
#include "Source/Brimlow/PlyFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using brimlow::test::ProgramRun;
using brimlow::test::RunProgram;
using fixtures::Splat;

constexpr uint32_t kWidth = 64, kHeight = 36;

Splat At(glm::vec3 position, float size)
{
    Splat splat;
    splat.mPosition = position;
    splat.mDc = glm::vec3(1.f);
    splat.mOpacity = 5.f; // nearly opaque
    splat.mLogScale = glm::vec3(std::log(size));
    return splat;
}

// n^3 splats on a grid filling the cube [-half, half]^3, each as wide as the grid's spacing.
std::vector<Splat> Cube(float half, int n = 4)
{
    const float spacing = 2.f * half / float(n - 1);
    std::vector<Splat> splats;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z)
                splats.push_back(At(glm::vec3(x, y, z) * spacing - half, spacing / 2.f));
    return splats;
}

class QuickLookRenderTest : public ::testing::Test {
protected:
    // Renders the model from the given splats; the run and the picture.
    std::pair<ProgramRun, brimlow::test::PngImage> Render(const std::string& name, const std::vector<Splat>& splats,
                                                          const std::string& options = "")
    {
        const std::filesystem::path model = mDir / (name + ".ply");
        std::ofstream(model, std::ios::binary) << fixtures::PlainFile(splats, 0);
        const std::filesystem::path picture = mDir / (name + ".png");
        const ProgramRun run = RunProgram("render " + model.string() + " --size " + std::to_string(kWidth) + "x" +
                                          std::to_string(kHeight) + " -o " + picture.string() + " " + options);
        return {run, brimlow::test::ReadPng(picture)};
    }

    brimlow::test::TempFolder mDir{"brimlow-quick-look"};
};

TEST_F(QuickLookRenderTest, TheModelFillsTheMiddleOfTheFrameWhateverItsSize)
{
    std::vector<Splat> outlier = Cube(1.f);
    outlier.push_back(At({1e30f, 0.f, 0.f}, 0.25f));
    const struct {
        const char* name;
        std::vector<Splat> splats;
    } cases[] = {
        {"one-splat", {At({0.3f, 0.2f, 0.1f}, 0.05f)}},
        {"a-hundredth", Cube(0.01f)},
        {"600-each-way", Cube(600.f)},
        {"an-outlier-at-1e30", outlier},
    };
    for (const auto& c : cases) {
        const auto [run, picture] = Render(c.name, c.splats);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output, "") << c.name;
        ASSERT_EQ(picture.width, kWidth) << c.name;
        const brimlow::test::Coverage coverage = brimlow::test::CoverageOf(picture);
        EXPECT_GT(coverage.alpha, 0.02 * kWidth * kHeight) << c.name << ": covers too little";
        EXPECT_NEAR(coverage.x, kWidth / 2.0, kWidth / 6.0) << c.name;
        EXPECT_NEAR(coverage.y, kHeight / 2.0, kHeight / 6.0) << c.name;
    }
}

// A camera of the user's that looks away from the model draws an empty frame, and says so; the
// frame is still written and the run succeeds.
TEST_F(QuickLookRenderTest, AFrameThatShowsNothingOfTheModelIsWarnedOf)
{
    const auto [run, picture] = Render("away", Cube(1.f), "--camera-pos 0,0,-6 --camera-target 0,0,-12");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("brimlow render: warning: nothing of " + (mDir / "away.ply").string() +
                              " is in view in " + (mDir / "away.png").string()),
              std::string::npos)
        << run.output;
    EXPECT_EQ(brimlow::test::CoverageOf(picture).alpha, 0.0);
    EXPECT_EQ(picture.width, kWidth);
}

} // namespace
