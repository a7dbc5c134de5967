#include "ModelInfoCommand.h"

#include "PlyFixtures.h"
#include "support/NameSwaps.h"
#include "support/NoWaiting.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <limits>
#include <sstream>

namespace {

struct Outcome {
    int mCode;
    std::string mOut;
    std::string mErr;
};

Outcome Info(const std::filesystem::path& model, int quality = 2)
{
    std::ostringstream out, err;
    const int code = brimlow::cli::RunModelInfo(model, quality, out, err);
    return {code, out.str(), err.str()};
}

} // namespace

TEST(ModelInfoCommand, DescribesBothForms)
{
    const brimlow::test::TempFolder folder;
    auto splats = fixtures::RandomSplats(300, 2, 1);
    splats[0].mPosition = {-4.f, 0.f, 0.f};
    splats[1].mPosition = {0.f, 0.f, 5.5f};
    const auto plain = folder.Write("plain.ply", fixtures::PlainFile(splats, 2));
    const Outcome drawing = Info(plain);
    EXPECT_EQ(drawing.mCode, 0) << drawing.mErr;
    for (const std::string expected :
         {"Form: plain\n", "Splats: 300\n", "Spherical-harmonics degree: 2\n", "Asset at quality 2:\n",
          "  position Unorm11_10_11            1200 bytes\n", "  other    Unorm11_10_11            2400 bytes\n",
          "  colour   RGBAUnorm8 2048x16      131072 bytes\n", "  SH       SHUnorm5_6_5             4832 bytes\n",
          "  chunks   MinMaxRanges              128 bytes\n", "  total                           139632 bytes\n"})
        EXPECT_NE(drawing.mOut.find(expected), std::string::npos) << expected << drawing.mOut;
    EXPECT_NE(drawing.mOut.find("min (-4, "), std::string::npos) << drawing.mOut;
    EXPECT_NE(drawing.mOut.find(", 5.5)\n"), std::string::npos) << drawing.mOut;
    EXPECT_NE(Info(plain, 0).mOut.find("  position Float32x3"), std::string::npos);

    const auto compressed = folder.Write("compressed.ply", fixtures::CompressedFile(std::vector<float>(12, 1.f),
                                                                                   std::vector<uint32_t>(40, 7u)));
    const Outcome packed = Info(compressed, 1);
    EXPECT_EQ(packed.mCode, 0) << packed.mErr;
    EXPECT_NE(packed.mOut.find("Form: compressed\nSplats: 10\n"), std::string::npos) << packed.mOut;
    EXPECT_NE(packed.mOut.find("  position PackedVertex              160 bytes\n"), std::string::npos) << packed.mOut;
}

// The reader's and the conversion's refusals reach the user as their texts, never with the
// framework's place of the throw; the reader's name the file. A file that cannot be read is
// refused before the reader sees it, with the system's reason.
TEST(ModelInfoCommand, RefusalsAreTheUsersTexts)
{
    const brimlow::test::TempFolder folder;
    const auto ascii = folder.Write("ascii.ply", "ply\nformat ascii 1.0\nelement vertex 1\nend_header\n");
    const auto unnamed = folder.Write("unnamed.ply", "ply\nelement vertex 1\nend_header\n");
    const auto plain = folder.Write("plain.ply", fixtures::PlainFile(fixtures::RandomSplats(3, 0, 1), 0));
    const std::string in = folder.Path().string() + "/";
    const struct { std::filesystem::path model; int quality; std::string err; } cases[] = {
        {ascii, 2, "brimlow info: " + in + "ascii.ply: Unexpected file format. (text PLY files are not read)\n"},
        {unnamed, 2, "brimlow info: " + in + "unnamed.ply: Unexpected file format. (the header names no binary format)\n"},
        {folder.Path() / "none.ply", 2,
         "brimlow info: " + in + "none.ply: cannot be read: No such file or directory\n"},
        {folder.Path(), 2, "brimlow info: " + folder.Path().string() + ": cannot be read: Is a directory\n"},
        {plain, 3, "brimlow info: " + in + "plain.ply: Clustering is not supported yet.\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = Info(c.model, c.quality);
        EXPECT_EQ(run.mCode, 1) << c.model;
        EXPECT_EQ(run.mErr, c.err);
        EXPECT_EQ(run.mOut, "");
    }
}

// The model is looked up by its name once, and read, converted and its refusal explained through
// that one open file: another user who swaps the name right after the look, for a named pipe that
// nobody writes or a link to another model, changes nothing of what is said, which is of the file
// looked at (its header read again to say why the reader refused it), said without waiting.
TEST(ModelInfoCommand, ANameSwappedAfterTheLookAtTheModelChangesNothingOfTheReport)
{
    using namespace brimlow::test;
    const TempFolder folder;
    const auto other = folder.Write("other.ply", fixtures::PlainFile(fixtures::RandomSplats(3, 0, 1), 0));
    for (const PutInPlace& in : {APipeNobodyWrites(), ALinkTo(other, "a link to another model")}) {
        SCOPED_TRACE(in.what);
        const auto ascii = folder.Write("ascii.ply", "ply\nformat ascii 1.0\nelement vertex 1\nend_header\n");
        const std::string said = AnsweredWithoutWaiting([&] {
            const NameSwaps swaps("ascii.ply", SwapFor(ascii, in));
            const Outcome run = Info(ascii);
            return run.mOut + run.mErr + (swaps.Count(NameSwaps::Call::Look) > 0 ? "" : ", never looked at");
        });
        EXPECT_EQ(said, "brimlow info: " + ascii.string() + ": Unexpected file format. (text PLY files are not read)\n");
        std::filesystem::remove(ascii);
    }
}

// The splats that are never drawn are counted, and the bounds are those the draw uses: a model
// none of whose splats can be drawn says so instead of giving bounds; a compressed chunk's corners
// bound its splats in either order.
TEST(ModelInfoCommand, BoundsAreWhatTheDrawUses)
{
    const brimlow::test::TempFolder folder;
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    const auto plain = [&](const char* name, const std::function<void(fixtures::Splat&, size_t)>& change) {
        auto splats = fixtures::RandomSplats(3, 0, 1);
        for (size_t i = 0; i < splats.size(); ++i) {
            splats[i].mPosition = glm::vec3(float(i));
            splats[i].mOpacity = 2.f;
            change(splats[i], i);
        }
        return folder.Write(name, fixtures::PlainFile(splats, 0));
    };
    const auto compressed = [&](const char* name, const std::vector<float>& chunk) {
        return folder.Write(name, fixtures::CompressedFile(chunk, std::vector<uint32_t>(40, 0xFFFFFFFFu)));
    };
    const std::string none = "Bounds: none, no splat can be drawn\n";
    const std::string hidden = " (never drawn: a position, scale or opacity that is not a usable number, or no opacity)\n";
    const struct {
        std::filesystem::path model;
        std::string expected;
    } cases[] = {
        {plain("nan-positions.ply", [&](fixtures::Splat& s, size_t) { s.mPosition.y = nan; }),
         "Splats: 3\nHidden splats: 3" + hidden + "Spherical-harmonics degree: 0\n" + none},
        {plain("infinite-scales.ply", [&](fixtures::Splat& s, size_t) { s.mLogScale.z = infinity; }),
         "Hidden splats: 3" + hidden + "Spherical-harmonics degree: 0\n" + none},
        {plain("one-hidden.ply", [&](fixtures::Splat& s, size_t i) { s.mOpacity = i == 1 ? nan : s.mOpacity; }),
         "Hidden splats: 1" + hidden + "Spherical-harmonics degree: 0\nBounds: min (0, 0, 0), max (2, 2, 2)\n"},
        {compressed("reversed-chunk.ply", {3, 2, 1, -1, -2, -3, 0, 0, 0, 1, 1, 1}),
         "Splats: 10\nSpherical-harmonics degree: 0\nBounds: min (-1, -2, -3), max (3, 2, 1)\n"},
        {compressed("infinite-chunk.ply", {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, infinity, 1}),
         "Splats: 10\nHidden splats: 10" + hidden + "Spherical-harmonics degree: 0\n" + none},
    };
    for (const auto& c : cases) {
        const Outcome run = Info(c.model);
        EXPECT_EQ(run.mCode, 0) << c.model << run.mErr;
        EXPECT_NE(run.mOut.find(c.expected), std::string::npos) << c.model << "\n" << run.mOut;
    }
}
