/*
 * Builds PLY files as strings, reads them with PLYFileReader and checks either the layout and
 * bytes returned or the exact text of the LoadModelException. Plain and Compressed join a header
 * with zero-filled data, Replace damages one spot of it, and Refusal turns the failed read into a
 * message to compare. Files that must read back with real values come from the fixtures instead.
 * Later tests read from disk, read single rows through an open ModelFile, and push the header
 * length over the 64 KiB block edge and the 16 MiB cap.
 */
#include "Brimlow/PLYFileReader.h"
#include "Brimlow/ModelFile.h"

#include "LoadFailures.h"
#include "PlyFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using fixtures::Bytes;

// The 14 float properties that the plain-file tests start from, 56 bytes a row. Several tests cut
// or swap single lines of this text, so its spelling and line breaks must match what they search
// for.
constexpr const char* kSplatProperties =
    "property float x\nproperty float y\nproperty float z\nproperty float f_dc_0\nproperty float f_dc_1\n"
    "property float f_dc_2\nproperty float opacity\nproperty float scale_0\nproperty float scale_1\n"
    "property float scale_2\nproperty float rot_0\nproperty float rot_1\nproperty float rot_2\nproperty float rot_3\n";

// Header lines for f_rest_from up to, but not including, f_rest_to: Rest(0, 9) names f_rest_0 to
// f_rest_8, and Rest(0, 0) adds no line at all.
std::string Rest(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += "property float f_rest_" + std::to_string(i) + "\n";
    return text;
}

// A plain file with one vertex row of the given properties, and plenty of data bytes.
std::string Plain(const std::string& properties, const std::string& count = "1")
{
    // The count is text so that a test can declare something that is not a number. The 4096 data
    // bytes hold 73 rows of 56 bytes, so a count of 1 is well covered while a count of 2000 asks
    // for 112000 bytes and runs short.
    return "ply\nformat binary_little_endian 1.0\nelement vertex " + count + "\n" + properties + "end_header\n" +
           std::string(4096, '\0');
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    // Only the first match is replaced, and a text without a match comes back unchanged. In the
    // refusal tables a misspelt search text therefore shows up as a failed case, because the
    // undamaged file is read without an error.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string Repeat(const std::string& text, size_t times)
{
    std::string repeated;
    repeated.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// A compressed file whose header may be damaged by one replacement. The data size follows the two
// counts given and not the replaced header: 48 bytes a chunk (12 floats) and 16 bytes a vertex (4
// uints), so the defaults give 2 * 48 + 300 * 16 = 4896 bytes.
std::string Compressed(const std::string& from = "", const std::string& to = "", uint64_t vertices = 300,
                       uint64_t chunks = 2)
{
    return Replace(fixtures::CompressedHeader(chunks, vertices), from, to) + std::string(chunks * 48 + vertices * 16, '\0');
}

// The message of the LoadModelException that reading the bytes raises ("" when none).
std::string Refusal(const std::string& file, bool readData = true)
{
    try {
        // The maximum degree is fixed at 3 because no refusal tested here depends on it. An
        // exception of another type is not caught, so it fails the test that called.
        PLYFileReader::ReadBytes(Bytes(file), 3, readData);
    } catch (const PLYFileReader::LoadModelException& e) {
        // Checked here once for every message the tables compare, so each of those failures must
        // carry this code and repeat its mMessage inside what().
        EXPECT_EQ(e.GetCode(), 512);
        EXPECT_NE(std::string(e.what()).find(e.mMessage), std::string::npos);
        return e.mMessage;
    }
    return "";
}

// These two prefixes mark files whose header could be parsed but does not describe splats in the
// plain or the compressed layout. Messages about the format itself or a short file come without
// them, and the trailing space is part of the compared text.
const std::string kNoSplats = "File doesn't contain gaussian splats. ";
const std::string kNoCompressed = "File doesn't contain compressed gaussian splats. ";

} // namespace

TEST(PLYFileReader, ReadsTheExportShapeWithAllRestCoefficients)
{
    const auto splats = fixtures::RandomSplats(3, 3, 1);
    const std::string file = fixtures::PlainFile(splats, 3);
    // Each pair is the degree asked for and the degree expected from a file of degree 3. The
    // request is clamped at both ends: -2 gives 0 and 9 gives 3, while mFileShDegree keeps
    // reporting what the file holds.
    for (const auto& [maxDegree, degree] : {std::pair{3, 3}, {1, 1}, {0, 0}, {-2, 0}, {9, 3}}) {
        const PLYFileReader::PLYData data = PLYFileReader::ReadBytes(Bytes(file), maxDegree, true);
        EXPECT_EQ(data.mShDegree, degree) << maxDegree;
        EXPECT_EQ(data.mFileShDegree, 3);
    }
    const PLYFileReader::PLYData data = PLYFileReader::ReadBytes(Bytes(file), 3, true);
    EXPECT_EQ(data.mCount, 3u);
    // A row is 62 floats, 248 bytes. The colour offsets start at 24 and not at 12 because three
    // more floats sit between the position and f_dc_0, and they count towards the stride without
    // having an offset of their own.
    EXPECT_EQ(data.mStride, 248);
    EXPECT_EQ(data.mPositionOffsets, (std::array<int32_t, 3>{0, 4, 8}));
    EXPECT_EQ(data.mDcOffsets, (std::array<int32_t, 3>{24, 28, 32}));
    // The 45 rest coefficients follow the dc values without a gap: the last one is at 36 + 4 * 44
    // = 212, which puts the opacity at 216.
    for (int n = 0; n < 45; ++n)
        EXPECT_EQ(data.mRestOffsets[size_t(n)], 36 + 4 * n);
    EXPECT_EQ(data.mOpacityOffset, 216);
    EXPECT_TRUE(data.mHasOpacity);
    EXPECT_EQ(data.mScaleOffsets, (std::array<int32_t, 3>{220, 224, 228}));
    EXPECT_EQ(data.mRotationOffsets, (std::array<int32_t, 4>{232, 236, 240, 244}));
    ASSERT_EQ(data.mVertexData.size(), 3u * 248u);
    // The rows must be a byte-for-byte copy of what follows the header, 3 * 248 = 744 bytes, so
    // any slip in where the data starts would show.
    EXPECT_EQ(std::memcmp(data.mVertexData.data(), file.data() + fixtures::PlainHeader(3, 3).size(), 744), 0);
    EXPECT_TRUE(data.mChunkData.empty());
}

TEST(PLYFileReader, RestCountGivesTheDegreeAndOtherPropertiesKeepTheirBytes)
{
    // The degree comes from the number of f_rest properties, three channels of (degree + 1)² - 1
    // coefficients each: 3 * 3 = 9 for degree 1 and 3 * 8 = 24 for degree 2.
    for (const auto& [rest, degree] : {std::pair{0, 0}, {9, 1}, {24, 2}}) {
        const auto data = PLYFileReader::ReadBytes(Bytes(Plain(kSplatProperties + Rest(0, rest))), 3, false);
        EXPECT_EQ(data.mShDegree, degree) << rest;
    }
    // Properties the reader has no use for still take up their bytes. Ahead of x come a uchar (1),
    // a double (8) and a float without a name (4), so x starts at byte 13, which is not a multiple
    // of 4; the short at the end adds 2 more.
    const std::string mixed = "property uchar red\nproperty double nx\nproperty float\n" + std::string(kSplatProperties) +
                              "property short tail\n";
    const auto data = PLYFileReader::ReadBytes(Bytes(Plain(mixed)), 3, true);
    EXPECT_EQ(data.mPositionOffsets[0], 13);
    // The property rot_3 is the last of the 14 floats, so it sits 13 floats after x, at 13 + 52 =
    // 65, and the stride is 13 + 56 + 2 = 71.
    EXPECT_EQ(data.mRotationOffsets[3], 13 + 13 * 4);
    EXPECT_EQ(data.mStride, 13 + 14 * 4 + 2);
    EXPECT_EQ(data.mVertexData.size(), size_t(data.mStride));
}

TEST(PLYFileReader, FileWithoutOpacityIsAcceptedAsOpaque)
{
    // Opacity is the one splat property that may be missing; the refusal table shows that a
    // missing position, scale, rotation or dc component is an error. The row shrinks to 13 floats.
    const std::string properties = Replace(kSplatProperties, "property float opacity\n", "");
    const auto data = PLYFileReader::ReadBytes(Bytes(Plain(properties)), 3, true);
    EXPECT_FALSE(data.mHasOpacity);
    EXPECT_EQ(data.mStride, 13 * 4);
}

TEST(PLYFileReader, HeaderOnlyReadFillsTheLayoutAndNoBytes)
{
    const std::string file = fixtures::PlainFile(fixtures::RandomSplats(5, 1, 2), 1);
    const auto data = PLYFileReader::ReadBytes(Bytes(file), 3, false);
    EXPECT_EQ(data.mCount, 5u);
    EXPECT_EQ(data.mShDegree, 1);
    // A file of degree 1 has 9 rest coefficients where degree 3 has 45, so its row is 36 floats
    // shorter: 248 - 144 = 104 bytes.
    EXPECT_EQ(data.mStride, 248 - 36 * 4);
    EXPECT_TRUE(data.mVertexData.empty());
    EXPECT_TRUE(data.mChunkData.empty());
    // Leaving out the data does not leave out the checks: a header that lacks components is
    // refused in the same words as on a full read.
    EXPECT_EQ(Refusal(Plain("property float x\n"), false), kNoSplats + "Required 3 pos components but have 1.");
}

TEST(PLYFileReader, RefusesPlainFilesItCannotRead)
{
    const std::string base = kSplatProperties;
    // Most rows damage one thing in a readable file and expect the whole message, so they also fix
    // which check speaks first. Eight element names are quoted, leaving 200000 - 8 = 199992 to
    // count, and a 100-letter name is cut to 61 letters and three dots. Eight f_rest plus
    // f_rest_20 make nine, a valid count for degree 1, yet f_rest_8 is reported missing. The huge
    // vertex counts times 56 bytes do not fit in 64 bits and must still end as a short file.
    const struct { std::string file; std::string message; } cases[] = {
        {Replace(Plain(base), "binary_little_endian", "ascii"), "Unexpected file format."},
        {Replace(Plain(base), "format binary_little_endian 1.0\n", ""), "Unexpected file format."},
        {Replace(Plain(base), "binary_little_endian", "binary_big_endian"),
         "Unexpected file format. Big-endian files are not supported."},
        {Replace(Plain(base), "end_header\n", ""), "Unexpected file format. The header does not end with \"end_header\"."},
        {Replace(Plain(base), "end_header\n", "element face 1\nproperty list uchar int vertex_indices\nend_header\n"),
         kNoSplats + "Must be only one element with name \"vertex\" or \"chunk\" and \"vertex\" for compressed splats "
                     "but have \"vertex\", \"face\"."},
        {"ply\nformat binary_little_endian 1.0\nend_header\n",
         kNoSplats + "Must be only one element with name \"vertex\" or \"chunk\" and \"vertex\" for compressed splats "
                     "but have ."},
        // The element list quotes the first few names, each cut short, and counts the rest.
        {"ply\nformat binary_little_endian 1.0\n" + Repeat("element e 0\n", 200000) + "end_header\n",
         kNoSplats + "Must be only one element with name \"vertex\" or \"chunk\" and \"vertex\" for compressed splats "
                     "but have " + Repeat("\"e\", ", 7) + "\"e\" and 199992 more."},
        {Replace(Plain(base), "end_header\n", "element " + std::string(100, 'n') + " 1\nend_header\n"),
         kNoSplats + "Must be only one element with name \"vertex\" or \"chunk\" and \"vertex\" for compressed splats "
                     "but have \"vertex\", \"" + std::string(61, 'n') + "...\"."},
        {"ply\nformat binary_little_endian 1.0\nproperty float x\nend_header\n",
         "Failed to read the file: no elements defined; file is malformed"},
        {Plain("property list uchar float x\n" + base), kNoSplats + "Properties must not be of type list."},
        {Plain(base + "property float f_rest_45\n"), kNoSplats + "Unexpected property f_rest_45."},
        {Plain(base + "property float f_rest_-1\n"), kNoSplats + "Unexpected property f_rest_-1."},
        {Plain(base + "property float f_rest_abc\n"), kNoSplats + "Unexpected property f_rest_abc."},
        {Plain(base + "property float f_rest_99999999999\n"), kNoSplats + "Unexpected property f_rest_99999999999."},
        {Plain(base + "property float f_dc_3\n"), kNoSplats + "Unexpected property f_dc_3."},
        {Plain(base + "property float rot_4\n"), kNoSplats + "Unexpected property rot_4."},
        {Plain(base + "property float scale_3\n"), kNoSplats + "Unexpected property scale_3."},
        {Plain(base + "property float opac\n"), kNoSplats + "Unexpected property opac."},
        {Plain(Replace(base, "property float z\n", "")), kNoSplats + "Required 3 pos components but have 2."},
        {Plain(Replace(base, "property float scale_2\n", "")), kNoSplats + "Required 3 scale components but have 2."},
        {Plain(Replace(base, "property float rot_3\n", "")), kNoSplats + "Required 4 rot components but have 3."},
        {Plain(Replace(base, "property float f_dc_2\n", "")), kNoSplats + "Required 3 dc components but have 2."},
        {Plain(base + Rest(0, 15)), kNoSplats + "Unsupported f_rest count of 15"},
        // Sizes and types the row layout cannot trust.
        {Plain(Replace(base, "property float x\n", "property double x\n")),
         kNoSplats + "Property x must be of type float."},
        {Plain(Replace(base, "property float rot_0\n", "property uchar rot_0\n")),
         kNoSplats + "Property rot_0 must be of type float."},
        {Plain("property half h\n" + base), kNoSplats + "Property h has an unknown type."},
        {Plain(base + "property float x\n"), kNoSplats + "Property x appears more than once."},
        {Plain(base + Rest(0, 8) + "property float f_rest_20\n"), kNoSplats + "Missing property f_rest_8."},
        {Plain(base, "0"), kNoSplats + "The element \"vertex\" has no rows."},
        // The magic line and counts that are not numbers.
        {"plx" + Plain(base).substr(3), "Unexpected file format. The file does not start with the line \"ply\"."},
        {"\n" + Plain(base), "Unexpected file format. The file does not start with the line \"ply\"."},
        {Plain(base, "12abc"),
         "Unexpected file format. The element \"vertex\" has the count \"12abc\", which is not a number of rows."},
        {Plain(base, "-1"),
         "Unexpected file format. The element \"vertex\" has the count \"-1\", which is not a number of rows."},
        {Plain(base, ""), "Unexpected file format. The element \"vertex\" has no count."},
        {Plain(base, "2000"), "The file is shorter than its header announces."},
        {Plain(base, "9223372036854775807"), "The file is shorter than its header announces."},
        {Plain(base, "99999999999999999999999"), "The file is shorter than its header announces."},
    };
    // Only the header is printed when a case fails, since thousands of zero bytes follow it.
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.file), c.message) << c.file.substr(0, c.file.find("end_header"));
}

// The header parser's error fails the read without being the reader's refusal, and the failure
// keeps that error as it was raised, for a caller to pass on; a refusal stands for nothing else.
TEST(PLYFileReader, TheHeaderParsersErrorIsKeptAsTheCauseOfItsFailure)
{
    // The first file is one the header parser itself rejects, and the second is one the reader
    // turns down. For the first, the expected cause is the parser's bare message, without the
    // "Failed to read the file: " that the reader puts before it in its own message.
    const struct {
        std::string file;
        bool refusal;
        std::string cause;
    } cases[] = {
        {"ply\nformat binary_little_endian 1.0\nproperty float x\nend_header\n", false,
         "standard error: no elements defined; file is malformed"},
        {Replace(Plain(kSplatProperties), "binary_little_endian", "ascii"), true, ""},
    };
    for (const auto& c : cases)
        for (const bool readData : {false, true}) {
            // Kept as a callable because the same read is run twice, once for the cause and once
            // for the kind of failure.
            const auto read = [&] { PLYFileReader::ReadBytes(Bytes(c.file), 3, readData); };
            EXPECT_EQ(fixtures::CauseOf(read), c.cause) << c.file;
            try {
                read();
            } catch (const PLYFileReader::LoadModelException& e) {
                EXPECT_EQ(e.IsRefusal(), c.refusal) << c.file;
            }
        }
}

TEST(PLYFileReader, RefusesCompressedFilesItCannotRead)
{
    // The replacements touch only the header, while the chunk and vertex arguments change header
    // and data together. The expected chunk count is the vertex count divided by 256 and rounded
    // up: 300 and 257 both need 2, and 3000000000000000000 needs exactly 11718750000000000. Chunk
    // and vertex properties are matched by position, so swapping min_x and min_y is refused
    // although both are there.
    const struct { std::string file; std::string message; } cases[] = {
        {Compressed("property float max_scale_z\n", ""), kNoCompressed + "Chunk must contain 12 properties but has 11."},
        {Compressed("property float min_x", "property double min_x"),
         kNoCompressed + "Chunk property min_x must by  of type float"},
        {Compressed("property float min_x\nproperty float min_y", "property float min_y\nproperty float min_x"),
         kNoCompressed + "Unexpected chunk property  min_y and not min_x."},
        {Compressed("property float min_x", "property list uchar float min_x"),
         kNoCompressed + "Properties must not be of type list."},
        {Compressed("property uint packed_color\n", ""), kNoCompressed + "Vertex must contain 4 properties but has 3."},
        {Compressed("property uint packed_position", "property float packed_position"),
         kNoCompressed + "Vertex property packed_position must by of type uint"},
        {Compressed("property uint packed_position", "property uint packed_rotation"),
         kNoCompressed + "Unexpected vertex property packed_rotation and not packed_position."},
        {Compressed("", "", 300, 3), kNoCompressed + "Expected 2 chunks for 300 splats but have 3."},
        {Compressed("", "", 257, 1), kNoCompressed + "Expected 2 chunks for 257 splats but have 1."},
        {Compressed("", "", 0, 0), kNoCompressed + "The element \"vertex\" has no rows."},
        {Compressed("element chunk 2", "element chunk 2.0"),
         "Unexpected file format. The element \"chunk\" has the count \"2.0\", which is not a number of rows."},
        {Compressed("element vertex 300", "element vertex 3000000000000000000", 300, 2),
         kNoCompressed + "Expected 11718750000000000 chunks for 3000000000000000000 splats but have 2."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.file), c.message) << c.file.substr(0, c.file.find("end_header"));
    // A chunk count that matches a hostile vertex count: refused by size before any allocation.
    const std::string hostile = Replace(Replace(fixtures::CompressedHeader(2, 300), "element vertex 300",
                                                "element vertex 3000000000000000000"),
                                        "element chunk 2", "element chunk 11718750000000000");
    // At 16 bytes each, the announced vertices come to 4.8e19 bytes, more than 64 bits can hold.
    // The refusal must hold even so, where a wrapped product could look like a smaller size.
    EXPECT_EQ(Refusal(hostile + std::string(1000, '\0')), "The file is shorter than its header announces.");
    // One byte short of the 4896 the header announces is enough to be refused.
    EXPECT_EQ(Refusal(Compressed().substr(0, Compressed().size() - 1)), "The file is shorter than its header announces.");
}

TEST(PLYFileReader, ReadsCompressedBlocksInTheDeclaredOrder)
{
    // With 256 splats to a chunk, 700 vertices need three chunks, the last one partly filled. Each
    // chunk has 12 floats and each vertex 4 words.
    std::vector<float> chunkFloats(3 * 12);
    std::vector<uint32_t> words(700 * 4);
    for (size_t i = 0; i < chunkFloats.size(); ++i)
        chunkFloats[i] = float(i) * 0.5f;
    // Multiplying by an odd number and keeping the low 32 bits gives a different word for each
    // index, so a block read from the wrong place cannot match by chance.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(i * 2654435761u);
    const std::string chunkFirst = fixtures::CompressedFile(chunkFloats, words);
    // The same data with "vertex" declared (and stored) first.
    const std::string header = fixtures::CompressedHeader(3, 700);
    // The rearranging below relies on the fixture header naming the chunk element before the
    // vertex element; the length of the chunk part is the distance between the two.
    const size_t vertexStart = header.find("element vertex");
    const std::string vertexFirstHeader = "ply\nformat binary_little_endian 1.0\n" +
                                          header.substr(vertexStart, header.find("end_header") - vertexStart) +
                                          header.substr(header.find("element chunk"), vertexStart - header.find("element chunk")) +
                                          "end_header\n";
    const std::string body = chunkFirst.substr(header.size());
    // The data has to follow the order of the header, so the 3 * 48 = 144 chunk bytes move behind
    // the vertex words. Both files must then give the same result.
    const std::string vertexFirst = vertexFirstHeader + body.substr(3 * 48) + body.substr(0, 3 * 48);

    for (const std::string& file : {chunkFirst, vertexFirst}) {
        const auto data = PLYFileReader::ReadBytes(Bytes(file), 3, true);
        EXPECT_EQ(data.mCount, 700u);
        EXPECT_EQ(data.mStride, 16);
        EXPECT_EQ(data.mShDegree, 0);
        // In a compressed row the offsets point at single bytes within four packed words of 4
        // bytes: rotation is the second word, scale the first three bytes of the third, and
        // opacity the last byte of the row.
        EXPECT_EQ(data.mOpacityOffset, 15);
        EXPECT_EQ(data.mScaleOffsets, (std::array<int32_t, 3>{8, 9, 10}));
        EXPECT_EQ(data.mRotationOffsets, (std::array<int32_t, 4>{4, 5, 6, 7}));
        // These are 3 * 48 and 700 * 16 bytes. The sizes are asserted before the memcmp calls,
        // which would otherwise read past a shorter buffer.
        ASSERT_EQ(data.mChunkData.size(), 144u);
        ASSERT_EQ(data.mVertexData.size(), 11200u);
        EXPECT_EQ(std::memcmp(data.mChunkData.data(), chunkFloats.data(), 144), 0);
        EXPECT_EQ(std::memcmp(data.mVertexData.data(), words.data(), 11200), 0);
    }
}

TEST(PLYFileReader, ReadsFilesFromDisk)
{
    const brimlow::test::TempFolder folder;
    const std::string file = fixtures::PlainFile(fixtures::RandomSplats(40, 2, 3), 2);
    const auto fromDisk = PLYFileReader::ReadFile(folder.Write("model.ply", file), 3, true);
    const auto fromMemory = PLYFileReader::ReadBytes(Bytes(file), 3, true);
    // ReadFile and ReadBytes must agree on the same content, which lets the other tests cover the
    // format from memory alone.
    EXPECT_EQ(fromDisk.mVertexData, fromMemory.mVertexData);
    EXPECT_EQ(fromDisk.mShDegree, 2);

    // Does for a path what Refusal does for bytes: the message of the exception, or an empty
    // string when the read succeeds.
    const auto refusal = [](const std::filesystem::path& path) {
        try {
            PLYFileReader::ReadFile(path, 3, true);
        } catch (const PLYFileReader::LoadModelException& e) {
            return e.mMessage;
        }
        return std::string();
    };
    EXPECT_EQ(refusal(folder.Path() / "missing.ply"), "Failed to open the file.");
    // A folder exists but cannot be read as a model, and it is reported just like a missing file.
    EXPECT_EQ(refusal(folder.Path()), "Failed to open the file.");
    EXPECT_EQ(refusal(folder.Write("short.ply", file.substr(0, file.size() - 10))),
              "The file is shorter than its header announces.");
    EXPECT_EQ(refusal(folder.Write("empty.ply", "")),
              "Unexpected file format. The file does not start with the line \"ply\".");
}

// A conversion reads the rows of a plain file as it goes, after the header, through the one
// handle it opened: rows read later are those a whole read gives, and a file cut short in between
// is a load error, not a crash.
TEST(PLYFileReader, ReadsRowsOfAFileWhoseHeaderWasRead)
{
    const brimlow::test::TempFolder folder;
    const std::string file = fixtures::PlainFile(fixtures::RandomSplats(40, 1, 3), 1);
    const std::filesystem::path path = folder.Write("model.ply", file);
    // Opened before the file is cut short further down, and used for the header and all row reads,
    // so the later reads meet a file that changed under an open handle.
    const splat::ModelFile opened(path);
    const auto header = PLYFileReader::ReadFile(opened, 3, false);
    const auto whole = PLYFileReader::ReadBytes(Bytes(file), 3, true);
    const uint64_t stride = uint64_t(header.mStride);
    std::vector<uint8_t> rows(5 * stride);
    // Rows 35 to 39 are the last five of 40, so this read ends exactly at the end of the file. The
    // header read supplies the stride and where the data begins; the caller provides room for 5 *
    // stride bytes.
    PLYFileReader::ReadRows(opened, header, 35, 5, rows.data());
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), whole.mVertexData.begin() + 35 * stride));

    // Removing one byte damages only row 39. Reading rows 35 to 39 must now fail, while rows 0 to
    // 4 are still complete, so the size check has to look at the rows asked for and not at the
    // whole file.
    std::filesystem::resize_file(path, file.size() - 1);
    EXPECT_EQ(fixtures::FailureOf([&] { PLYFileReader::ReadRows(opened, header, 35, 5, rows.data()); }),
              "The file is shorter than its header announces.");
    PLYFileReader::ReadRows(opened, header, 0, 5, rows.data()); // the rows still there read as before
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), whole.mVertexData.begin()));
}

// The header is read in blocks of 64 KiB as it is parsed: a header that ends around the edge
// of a block, or runs past it, is read whole and the data found right after it.
TEST(PLYFileReader, HeadersLongerThanTheFirstPrefix)
{
    const auto splats = fixtures::RandomSplats(2, 0, 4);
    const std::string header = fixtures::PlainHeader(2, 0);
    const std::string rows = fixtures::PlainRows(splats, 0);
    // The nine characters a comment line costs besides its filler, taken off below so that the
    // padded header comes out at exactly the wanted size.
    const size_t comment = std::string("comment \n").size();
    // The lengths run from 6 bytes before the 65536 edge to 8 bytes after it, so the end marker is
    // split at different places. At 65544, the first block stops after "end" and the second begins
    // with "_header".
    for (size_t total = 65530; total < 65545; ++total) {
        // The first four characters are the magic line with its line break, which must stay first,
        // so the padding goes in right behind it.
        const std::string padded = header.substr(0, 4) + "comment " + std::string(total - header.size() - comment, 'x') +
                                   "\n" + header.substr(4);
        ASSERT_EQ(padded.size(), total);
        const auto data = PLYFileReader::ReadBytes(Bytes(padded + rows), 0, true);
        ASSERT_EQ(data.mVertexData.size(), rows.size());
        EXPECT_EQ(std::memcmp(data.mVertexData.data(), rows.data(), rows.size()), 0) << total;
    }
    // Blank lines in the header are skipped, and 300000 of them stretch it over five blocks, so
    // reading must go on well past the second one.
    const std::string long_ = header.substr(0, 4) + std::string(300000, '\n') + header.substr(4);
    EXPECT_EQ(PLYFileReader::ReadBytes(Bytes(long_ + rows), 0, true).mCount, 2u);
}

// Headers may take up to 16 MiB; a longer one is refused as too long, not as unfinished, even
// when it is a valid file whose comment alone is longer.
TEST(PLYFileReader, HeadersUpTo16MiB)
{
    const auto splats = fixtures::RandomSplats(2, 0, 4);
    const std::string header = fixtures::PlainHeader(2, 0);
    const std::string rows = fixtures::PlainRows(splats, 0);
    // Adds lines behind the magic line of an otherwise complete file with its rows, so the length
    // of the header is the only reason left to refuse it.
    const auto withLines = [&](const std::string& lines) { return header.substr(0, 4) + lines + header.substr(4) + rows; };
    const size_t cap = size_t(16) << 20;
    // 15 MiB of blank lines plus the short header stays under the cap of 16777216 bytes.
    const std::string blankLines = withLines(std::string(15 << 20, '\n'));
    EXPECT_EQ(PLYFileReader::ReadBytes(Bytes(blankLines), 0, true).mCount, 2u);
    const std::string tooLong = "Unexpected file format. The header is longer than 16 MiB.";
    EXPECT_EQ(Refusal(withLines("comment " + std::string(cap, 'x') + "\n")), tooLong);
    EXPECT_EQ(Refusal(withLines(std::string(cap, '\n'))), tooLong);
    // A header ending exactly at the cap is whole; one byte more is too long.
    const std::string fill = header.substr(0, 4) + "comment ";
    const std::string rest = "\n" + header.substr(4);
    // The filler is whatever remains of the cap after the opening lines and the rest of the
    // header, so the line break after end_header is the last byte allowed.
    const std::string exact = fill + std::string(cap - fill.size() - rest.size(), 'x') + rest;
    ASSERT_EQ(exact.size(), cap);
    EXPECT_EQ(PLYFileReader::ReadBytes(Bytes(exact + rows), 0, true).mCount, 2u);
    // Puts one more x into the comment, which makes the header cap + 1 bytes long and otherwise
    // the same.
    EXPECT_EQ(Refusal(fill + "x" + exact.substr(fill.size()) + rows), tooLong);
}
