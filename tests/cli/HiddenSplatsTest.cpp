// Splats whose values cannot be drawn are left out of the frame: a plain splat whose linear scale
// (e^s of its log scale s) is not a finite float, like one with a position that is not a number,
// and every splat of a compressed chunk whose ranges are not finite. The frame is the frame of the
// model without them; a large finite scale still draws, and so does a scale of 0 (s = -inf).
#include "PngImage.h"
#include "RunProgram.h"
#include "Source/Brimlow/PlyFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using brimlow::test::PngImage;
using brimlow::test::ProgramRun;
using brimlow::test::RunProgram;
using fixtures::Splat;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

class HiddenSplatsTest : public ::testing::Test {
protected:
    // The frame of a model file, seen by a fixed camera (the framing must not depend on the model).
    PngImage Render(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path model = mDir.Write(name + ".ply", bytes);
        const std::filesystem::path picture = mDir / (name + ".png");
        const ProgramRun run = RunProgram("render " + model.string() + " --size 96x64 --camera-pos 0,-1,-4 "
                                          "--camera-target 0,0,0 -o " + picture.string());
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output;
        return brimlow::test::ReadPng(picture);
    }

    brimlow::test::TempFolder mDir{"brimlow-hidden-splats"};
};

// The largest difference of a channel between two frames of one size.
int LargestDifference(const PngImage& a, const PngImage& b)
{
    EXPECT_TRUE(a.width == b.width && a.height == b.height && !a.rgba.empty());
    int largest = 0;
    for (size_t i = 0; i < std::min(a.rgba.size(), b.rgba.size()); ++i)
        largest = std::max(largest, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return largest;
}

// Splats in the middle of the view, and a few more among them that take the given log scale on
// their y axis.
std::vector<Splat> WithScaledSplats(const std::vector<Splat>& splats, float logScaleY, int count = 4)
{
    std::vector<Splat> all = splats;
    for (int i = 0; i < count; ++i) {
        Splat extra = splats[size_t(i)];
        extra.mPosition.x += 0.05f;
        extra.mOpacity = 4.f;
        extra.mLogScale.y = logScaleY;
        all.push_back(extra);
    }
    return all;
}

TEST_F(HiddenSplatsTest, APlainSplatWhoseLinearScaleIsNotFiniteIsLeftOut)
{
    const std::vector<Splat> splats = fixtures::RandomSplats(120, 0, 3);
    const PngImage without = Render("without", fixtures::PlainFile(splats, 0));
    // Chunk ranges take in the hidden splats too, so the others' values may move by a quantisation
    // step: a few levels of a channel, where a splat drawn across the frame changes whole rows.
    constexpr int kQuantisation = 6;
    const struct {
        const char* name;
        float logScaleY;
        bool drawn;
    } cases[] = {
        {"infinite", kInfinity, false},
        {"overflowing", 89.f, false}, // e^89 is beyond the largest float
        {"not-a-number", std::numeric_limits<float>::quiet_NaN(), false},
        {"negative-infinite", -kInfinity, true}, // e^-inf = 0: a flat splat, drawn
        {"large-finite", 3.f, true},             // e^3 file units: a wide splat, drawn as before
    };
    for (const auto& c : cases) {
        const PngImage with = Render(c.name, fixtures::PlainFile(WithScaledSplats(splats, c.logScaleY), 0));
        if (c.drawn)
            EXPECT_GT(LargestDifference(with, without), 64) << c.name;
        else
            EXPECT_LE(LargestDifference(with, without), kQuantisation) << c.name;
    }
}

TEST_F(HiddenSplatsTest, TheSplatsOfACompressedChunkWhoseRangesAreNotFiniteAreLeftOut)
{
    const std::vector<Splat> splats = fixtures::RandomSplats(256, 0, 5);
    const fixtures::CompressedRows first = fixtures::Compress(splats);
    const PngImage without = Render("without", fixtures::CompressedFile(first));

    const std::vector<Splat> more(splats.begin(), splats.begin() + 40);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Drawn, the splats of a chunk with a broken scale range smear lines across the frame. Those of
    // a chunk with a broken position range would not show either way: the draw drops positions
    // that are not finite.
    const struct {
        const char* name;
        int range; // the chunk float replaced: 0 to 5 the positions' minima and maxima, 6 to 8 and
                   // 9 to 11 the log scales' minima and maxima
        float value;
    } cases[] = {
        {"scale-maximum", 10, kInfinity},
        {"scale-minimum-not-a-number", 6, kNaN},
        {"scale-minimum-negative-infinite", 7, -kInfinity},
        {"position-minimum", 0, kInfinity},
    };
    for (const auto& c : cases) {
        fixtures::CompressedRows second = fixtures::Compress(more);
        second.mChunk[size_t(c.range)] = c.value;
        std::vector<float> chunks = first.mChunk;
        chunks.insert(chunks.end(), second.mChunk.begin(), second.mChunk.end());
        std::vector<uint32_t> words = first.mWords;
        words.insert(words.end(), second.mWords.begin(), second.mWords.end());
        const PngImage with = Render(c.name, fixtures::CompressedFile(chunks, words));
        EXPECT_EQ(LargestDifference(with, without), 0) << c.name;
    }
}

} // namespace
