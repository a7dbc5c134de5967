#include "ModelInfoCommand.h"

#include "PlyFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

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
    const auto plain = folder.Write("plain.ply", fixtures::PlainFile(fixtures::RandomSplats(3, 0, 1), 0));
    const std::string in = folder.Path().string() + "/";
    const struct { std::filesystem::path model; int quality; std::string err; } cases[] = {
        {ascii, 2, "brimlow info: " + in + "ascii.ply: Unexpected file format.\n"},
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
