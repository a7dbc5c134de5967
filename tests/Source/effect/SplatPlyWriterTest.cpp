// The exported PLY file: header, vertex layout, skipped records, degrees, and write failures.
#include "../Brimlow/PlyFixtures.h"

#include "SplatPlyWriter.h"

#include "Brimlow/PLYFileReader.h"

#include "PluginBase/AE/Exception.h"
#include "support/AnotherUsersFile.h"
#include "support/FileSizeLimit.h"
#include "support/LongFileNames.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

using testing::HasSubstr;

// One export record: skip word, then 62 floats numbered from `first` upwards.
void AppendRecord(std::vector<std::byte>& records, uint32_t skip, float first)
{
    const size_t at = records.size();
    records.resize(at + kExportRecordSize);
    std::memcpy(records.data() + at, &skip, 4);
    for (size_t i = 0; i < 62; ++i) {
        const float value = first + static_cast<float>(i);
        std::memcpy(records.data() + at + 4 + 4 * i, &value, 4);
    }
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

std::vector<float> Floats(const std::string& bytes, size_t offset)
{
    std::vector<float> floats((bytes.size() - offset) / 4);
    std::memcpy(floats.data(), bytes.data() + offset, floats.size() * 4);
    return floats;
}

TEST(SplatPlyWriter, TheHeaderListsTheRestCoefficientsOfTheDegree)
{
    const struct {
        int degree;
        int rest;
    } cases[] = {{0, 0}, {1, 9}, {2, 24}, {3, 45}};
    for (const auto& c : cases) {
        const std::string header = MakeSplatPlyHeader(7, c.degree);
        EXPECT_THAT(header, testing::StartsWith("ply\nformat binary_little_endian 1.0\nelement vertex 7\n"
                                                "property float x\n"));
        EXPECT_THAT(header, testing::EndsWith("property float rot_3\nend_header\n"));
        const bool hasLast = header.find("f_rest_" + std::to_string(c.rest - 1) + "\n") != std::string::npos;
        EXPECT_EQ(hasLast, c.rest > 0) << c.degree;
        EXPECT_EQ(header.find("f_rest_" + std::to_string(c.rest) + "\n"), std::string::npos) << c.degree;
    }
}

TEST(SplatPlyWriter, SkippedRecordsAreLeftOutAndRestCoefficientsGoChannelByChannel)
{
    brimlow::test::TempFolder folder;
    std::vector<std::byte> records;
    AppendRecord(records, 0, 0.0f);
    AppendRecord(records, 1, 1000.0f);
    AppendRecord(records, 0, 2000.0f);
    EXPECT_EQ(CountExportedSplats(records), 2u);

    const auto path = folder.Path() / "scene.ply";
    WriteSplatPly(path, records, 1);
    const std::string bytes = ReadAll(path);
    const std::string header = MakeSplatPlyHeader(2, 1);
    ASSERT_EQ(bytes.compare(0, header.size(), header), 0);
    const std::vector<float> floats = Floats(bytes, header.size());
    ASSERT_EQ(floats.size(), 2u * 26u); // 14 + 3 * 4 floats per vertex
    // x .. f_dc_2 are record floats 0 to 8; red rest 1 to 3 are floats 9 to 11, green 24 to 26,
    // blue 39 to 41; opacity .. rot_3 are floats 54 to 61.
    const std::vector<float> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 24, 25, 26, 39, 40, 41,
                                         54, 55, 56, 57, 58, 59, 60, 61};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(floats[i], expected[i]) << i;
        EXPECT_EQ(floats[26 + i], 2000.0f + expected[i]) << i;
    }
}

TEST(SplatPlyWriter, RestCoefficientsAboveAModelsDegreeAreZeroed)
{
    std::vector<std::byte> records;
    AppendRecord(records, 0, 1.0f);
    ClearRestAboveDegree(records, 1);
    float rest[45];
    std::memcpy(rest, records.data() + 40, sizeof(rest));
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 15; ++k)
            EXPECT_EQ(rest[channel * 15 + k] == 0.0f, k >= 3) << channel << " " << k;
}

TEST(SplatPlyWriter, AnExportedFileLoadsAsAModel)
{
    brimlow::test::TempFolder folder;
    std::vector<std::byte> records;
    for (int i = 0; i < 300; ++i)
        AppendRecord(records, 0, 0.001f * static_cast<float>(i));
    const auto path = folder.Path() / "scene.ply";
    WriteSplatPly(path, records, 3);
    const PLYFileReader::PLYData data = PLYFileReader::ReadFile(path, 3, true);
    EXPECT_EQ(data.mCount, 300u);
}

// The model is written beside its target and renamed over it once whole: a failure leaves the
// earlier file as it was and nothing beside it.
TEST(SplatPlyWriter, AFileThatCannotBeWrittenIsAnErrorAndKeepsTheEarlierFile)
{
    brimlow::test::TempFolder folder;
    std::vector<std::byte> records;
    AppendRecord(records, 0, 0.0f);
    const std::string earlier = "an earlier model";
    folder.Write("large.ply", earlier);
    const struct {
        std::filesystem::path path;
        bool limited;
        const char* text;
    } cases[] = {
        {folder.Path() / "missing" / "scene.ply", false, "No such file or directory"},
        {folder.Path() / "large.ply", true, "File too large"}, // found by the write or the close
    };
    for (const auto& c : cases) {
        std::optional<brimlow::test::FileSizeLimit> limit;
        if (c.limited)
            limit.emplace(100);
        try {
            WriteSplatPly(c.path, records, 0);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const qe::Exception& exception) {
            EXPECT_EQ(exception.GetCode(), qe::kErrInternalStructDamaged);
            EXPECT_THAT(exception.what(), HasSubstr(" file \"" + c.path.string() + "\": " + c.text));
        }
    }
    std::ifstream kept(folder / "large.ply", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), earlier);
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::filesystem::path>{"large.ply"}) << "no partial file is left";
}

// A link that another user planted at the chosen path (after the host's look at it) fails the open
// as the system fails a link its own rule refuses, with the open's error, and leads nothing elsewhere.
TEST(SplatPlyWriter, AnotherUsersLinkAtThePathIsAnOpenError)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user may give a link to another user";
    brimlow::test::TempFolder folder;
    std::vector<std::byte> records;
    AppendRecord(records, 0, 0.0f);
    const std::filesystem::path victim = folder.Write("victim.ply", "root's own");
    const std::filesystem::path link = folder / "scene.ply";
    std::filesystem::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), brimlow::test::kAnotherUser, brimlow::test::kAnotherUser), 0);
    try {
        WriteSplatPly(link, records, 0);
        ADD_FAILURE() << "no error for another user's link";
    } catch (const qe::Exception& exception) {
        EXPECT_EQ(exception.GetCode(), qe::kErrInternalStructDamaged);
        EXPECT_THAT(exception.what(), HasSubstr("\"Failed to open file \"" + link.string() + "\": Permission denied\""));
    }
    EXPECT_EQ(folder.Read("victim.ply"), "root's own");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"scene.ply", "victim.ply"}));
}

// A model can take any name its folder takes, the longest too (its partial file's name is cut to
// fit); a longer one fails to open, naming the chosen path.
TEST(SplatPlyWriter, EveryNameTheFolderTakesCanBeWritten)
{
    brimlow::test::TempFolder folder;
    std::vector<std::byte> records;
    AppendRecord(records, 0, 0.0f);
    const size_t nameMax = brimlow::test::MaxFileNameLength(folder.Path());
    const std::filesystem::path longest = folder / (std::string(nameMax - 4, 'm') + ".ply");
    WriteSplatPly(longest, records, 0);
    EXPECT_EQ(PLYFileReader::ReadFile(longest, 3, true).mCount, 1u);

    const std::filesystem::path tooLong = folder / (std::string(nameMax - 3, 'm') + ".ply");
    try {
        WriteSplatPly(tooLong, records, 0);
        ADD_FAILURE() << "no error for a name of " << nameMax + 1 << " bytes";
    } catch (const qe::Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to open file \"" + tooLong.string() + "\": File name too long"));
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{longest.filename().string()});
}

} // namespace
