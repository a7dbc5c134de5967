// PlyFile's general data reader and writer: whole files written and read back in both forms,
// files written by hand, and the refusals of each.
#include "Brimlow/PlyHeader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

namespace {

using tinyply::PlyFile;
using tinyply::Type;

// The bytes of the values as they lie in this machine's memory, which is the form PlyFile takes
// when writing and hands back after reading. T must be a type that can be copied byte by byte.
template <class T>
std::vector<uint8_t> BytesOf(const std::vector<T>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A point cloud with a mesh: positions of three vertices (the smallest denormal and the largest
// float among them), colours, signed flags, weights, and two faces.
const std::vector<float> kPositions = {0.1f, -2.5f, 1e30f, std::numeric_limits<float>::denorm_min(), 0.0f, -0.0f,
                                       std::numeric_limits<float>::max(), 7.0f, -1e-7f};
// The values sit at the edges of their types: 128 and 255 would turn negative if read as signed,
// -128 and 127 are the ends of int8, and 5e-324 is the smallest double above zero.
const std::vector<uint8_t> kRed = {0, 128, 255};
const std::vector<int8_t> kFlags = {-128, 0, 127};
const std::vector<double> kWeights = {1.0 / 3.0, -1e300, 5e-324};
const std::vector<int32_t> kFaces = {0, 1, 2, 2, 1, -7};

// One file in either form, made from the constants above. Calls that name the same element add
// columns to it in call order, so each must give the same three rows. The face call adds a list:
// two rows of three int items, with the length of each row stored as a uchar.
std::string Written(bool binary)
{
    PlyFile ply;
    ply.get_comments().push_back("made by a test");
    ply.get_info().push_back("units metres");
    ply.add_properties_to_element("vertex", {"x", "y", "z"}, Type::FLOAT32, 3, BytesOf(kPositions));
    ply.add_properties_to_element("vertex", {"red"}, Type::UINT8, 3, kRed);
    ply.add_properties_to_element("vertex", {"flags"}, Type::INT8, 3, BytesOf(kFlags));
    ply.add_properties_to_element("vertex", {"weight"}, Type::FLOAT64, 3, BytesOf(kWeights));
    ply.add_properties_to_element("face", {"vertex_indices"}, Type::INT32, 2, BytesOf(kFaces), Type::UINT8, 3);
    std::ostringstream out;
    ply.write(out, binary);
    return out.str();
}

} // namespace

TEST(PlyData, WrittenFilesReadBackInBothForms)
{
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        std::istringstream in(Written(binary));
        PlyFile ply;
        // Parsing leaves the stream at the first byte of data, where read() goes on below, so the
        // same stream has to be used for both.
        ASSERT_TRUE(ply.parse_header(in));
        EXPECT_EQ(ply.is_binary_file(), binary);
        EXPECT_EQ(ply.get_comments(), std::vector<std::string>{"made by a test"});
        EXPECT_EQ(ply.get_info(), std::vector<std::string>{"units metres"});
        const std::vector<tinyply::PlyElement> elements = ply.get_elements();
        ASSERT_EQ(elements.size(), 2u);
        EXPECT_EQ(tinyply::find_element("face", elements), 1);
        EXPECT_EQ(tinyply::find_element("edge", elements), -1);
        // Properties are numbered in file order, x, y, z, red, flags, weight, so weight is 5.
        // Names must match in full: "w" is not found although "weight" starts with it.
        EXPECT_EQ(tinyply::find_property("weight", elements[0].mProperties), 5);
        EXPECT_EQ(tinyply::find_property("w", elements[0].mProperties), -1);
        EXPECT_EQ(elements[1].mProperties[0].mListCountType, Type::UINT8);

        // Asked for in another order than the file's: rows come in the order asked for.
        const auto zx = ply.request_properties_from_element("vertex", {"z", "x"});
        const auto red = ply.request_properties_from_element("vertex", {"red"});
        // The property x already belongs to the request for z and x, and a property can be asked
        // for only once. The refusal must leave the earlier requests intact, since their results
        // are checked after the read.
        EXPECT_THROW(ply.request_properties_from_element("vertex", {"x"}), std::invalid_argument);
        const auto faces = ply.request_properties_from_element("face", {"vertex_indices"});
        // The requests only register what is wanted, and this call fills their buffers. The flags
        // and weight columns were not asked for, but they have to be passed over correctly for the
        // faces behind them to come out right.
        ply.read(in);

        EXPECT_EQ(zx->mType, Type::FLOAT32);
        EXPECT_EQ(zx->mCount, 3u);
        // Two values a row, z before x: the second row is kPositions[5] and kPositions[3], that is
        // -0.0 and the smallest denormal. Comparing bytes instead of floats makes the sign of zero
        // count, and the ascii form must bring every float back exactly.
        EXPECT_EQ(zx->mBuffer, BytesOf(std::vector<float>{kPositions[2], kPositions[0], kPositions[5], kPositions[3],
                                                          kPositions[8], kPositions[6]}));
        EXPECT_EQ(red->mBuffer, kRed);
        EXPECT_TRUE(faces->mIsList);
        // The count is in rows, not items: two faces, whose six indices lie one after another in
        // the buffer.
        EXPECT_EQ(faces->mCount, 2u);
        EXPECT_EQ(faces->mListLengths, (std::vector<uint64_t>{3, 3}));
        EXPECT_EQ(faces->mBuffer, BytesOf(kFaces));
    }
}

TEST(PlyData, WrittenFilesAreThePlyFormsOfTheValues)
{
    // The placeholder takes the name of the format, so that one text serves both forms. It is
    // filled in at run time, which is why fmt::runtime is needed.
    const std::string header = "ply\nformat {} 1.0\ncomment made by a test\nobj_info units metres\nelement vertex 3\n"
                               "property float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                               "property char flags\nproperty double weight\nelement face 2\n"
                               "property list uchar int vertex_indices\nend_header\n";
    const std::string ascii = Written(false);
    // The first value written is 0.1, so everything before it is the header.
    EXPECT_EQ(ascii.substr(0, ascii.find("0.1 ")), fmt::format(fmt::runtime(header), "ascii"));
    // Floats are written with the fewest digits that read back the same, so 0.1f is "0.1" and not
    // a longer expansion. The one-byte columns appear as numbers, not as characters.
    EXPECT_NE(ascii.find("\n0.1 -2.5 1e+30 0 -128 0.3333333333333333\n"), std::string::npos) << ascii;
    EXPECT_TRUE(ascii.ends_with("\n3 0 1 2\n3 2 1 -7\n")) << ascii;
    const std::string binary = Written(true);
    const size_t data = fmt::format(fmt::runtime(header), "binary_little_endian").size();
    EXPECT_EQ(binary.substr(0, data), fmt::format(fmt::runtime(header), "binary_little_endian"));
    // Binary rows are packed without padding: 22 bytes a vertex, and 13 a face with its one-byte
    // length, which gives 66 + 26 = 92 bytes after the header.
    EXPECT_EQ(binary.size(), data + 3 * (12 + 1 + 1 + 8) + 2 * (1 + 12));
}

TEST(PlyData, ReadsBigEndianFilesAndListsOfAnyLength)
{
    // The data is given with its length because it contains zero bytes, at which a plain literal
    // would end. Each row is 2 + 4 bytes with the high byte first: 01 02 is 0x0102 and FF FF FF FE
    // is -2.
    std::istringstream big(std::string("ply\nformat binary_big_endian 1.0\nelement v 2\nproperty ushort a\n"
                                       "property int b\nend_header\n") +
                           std::string("\x01\x02\xFF\xFF\xFF\xFE\x00\x05\x00\x00\x01\x00", 12));
    PlyFile bigFile;
    bigFile.parse_header(big);
    const auto a = bigFile.request_properties_from_element("v", {"a"});
    const auto b = bigFile.request_properties_from_element("v", {"b"});
    bigFile.read(big);
    EXPECT_EQ(a->mBuffer, BytesOf(std::vector<uint16_t>{0x0102, 5}));
    EXPECT_EQ(b->mBuffer, BytesOf(std::vector<int32_t>{-2, 256}));

    // The float behind each list shows that the reader takes exactly as many items as the row
    // announces; after the empty list, 1.5 must still be read as w.
    std::istringstream lists("ply\nformat ascii 1.0\nelement face 3\nproperty list uchar int v\nproperty float w\n"
                             "end_header\n3 0 1 2 0.5\n0 1.5\n4 9 8 7 6 -2\n");
    PlyFile listFile;
    listFile.parse_header(lists);
    const auto v = listFile.request_properties_from_element("face", {"v"});
    const auto w = listFile.request_properties_from_element("face", {"w"});
    listFile.read(lists);
    // Items of all rows are stored end to end, so the lengths are needed to tell the rows apart:
    // the third row starts at item 3 + 0 = 3.
    EXPECT_EQ(v->mListLengths, (std::vector<uint64_t>{3, 0, 4}));
    EXPECT_EQ(v->mBuffer, BytesOf(std::vector<int32_t>{0, 1, 2, 9, 8, 7, 6}));
    EXPECT_EQ(w->mBuffer, BytesOf(std::vector<float>{0.5f, 1.5f, -2.0f}));
}

TEST(PlyData, RefusesRequestsAndDataItCannotRead)
{
    const std::string asciiHeader = "ply\nformat ascii 1.0\nelement v 2\nproperty uchar a\nproperty float b\n"
                                    "element f 1\nproperty list char int i\nend_header\n";
    // Rows in the messages count from 1. Several cases fail in data nobody asked for: the short
    // list of f when only a is wanted, or the x in column b. The whole file is therefore read and
    // checked, whatever was requested. The binary case has 7 bytes where two int rows need 8.
    const struct {
        std::string file;
        std::string element;
        std::vector<std::string> properties;
        std::string message;
    } cases[] = {
        {asciiHeader, "w", {"a"}, "the element \"w\" is not in the header"},
        {asciiHeader, "v", {"c"}, "the element \"v\" has no property \"c\""},
        {asciiHeader, "v", {}, "no properties of the element \"v\" asked for"},
        {asciiHeader, "v", {"a", "a"}, "the property \"a\" is asked for twice"},
        {asciiHeader, "v", {"a", "b"}, "the properties asked for of the element \"v\" have different types"},
        {asciiHeader + "1 2.5\n3 4\n3 1 1\n", "v", {"a"}, "the data ends in row 1 of 1 of the element \"f\""},
        {asciiHeader + "1 2.5\n3\n", "v", {"a"}, "the data ends in row 2 of 2 of the element \"v\""},
        {asciiHeader + "1 2.5\n256 4\n", "v", {"a"},
         "\"256\" in row 2 of the element \"v\" is not a value of the property \"a\" of type uchar"},
        {asciiHeader + "1 x\n", "v", {"a"},
         "\"x\" in row 1 of the element \"v\" is not a value of the property \"b\" of type float"},
        {asciiHeader + "1 2\n3 4\n-1\n", "f", {"i"}, "the list \"i\" in row 1 of the element \"f\" has -1 items"},
        {"ply\nformat binary_little_endian 1.0\nelement v 2\nproperty int a\nend_header\n" + std::string(7, '\0'),
         "v", {"a"}, "the data ends in row 2 of 2 of the element \"v\""},
        {"ply\nformat binary_little_endian 1.0\nelement v 12abc\nproperty int a\nend_header\n", "v", {"a"},
         "the element \"v\" has the count \"12abc\", which is not a number"},
        {"ply\nformat ascii 1.0\nelement v 1\nproperty half a\nend_header\n1\n", "v", {"a"},
         "the property \"a\" of the element \"v\" has an unknown type"},
        {"ply\nformat ascii 1.0\nelement v 1\nproperty list float int a\nend_header\n1 1\n", "v", {"a"},
         "the list \"a\" of the element \"v\" has no integer count type"},
        {"ply\nformat ascii 1.0\nelement v 1\nproperty list uchar int a\nproperty int b\nend_header\n", "v",
         {"a", "b"}, "the list \"a\" must be asked for alone"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.file);
        PlyFile ply;
        // Stands outside the try, so a header with a bad count, an unknown type or a float list
        // length must parse without an error; the refusal comes from the request or the read.
        ply.parse_header(in);
        try {
            ply.request_properties_from_element(c.element, c.properties);
            ply.read(in);
            ADD_FAILURE() << "no refusal: " << c.message;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(PlyData, RefusesWhatItCannotWrite)
{
    // The values do not matter, only that there are 3 or 4 bytes of them. Each case gets past the
    // checks that come before the one it is after: a list of 256 items is refused even with no
    // rows, and the 4 bytes for two lists of 2 items are the right size, so only the count type is
    // left to object to.
    const std::vector<uint8_t> three(3), four(4);
    const struct {
        std::string message;
        std::function<void(PlyFile&)> act;
    } cases[] = {
        {"\"a b\" cannot be a name in a PLY header", [&](PlyFile& p) { p.add_properties_to_element("a b", {"x"}, Type::UINT8, 3, three); }},
        {"\"\" cannot be a name in a PLY header", [&](PlyFile& p) { p.add_properties_to_element("v", {""}, Type::UINT8, 3, three); }},
        {"no properties to add to the element \"v\"", [&](PlyFile& p) { p.add_properties_to_element("v", {}, Type::UINT8, 3, {}); }},
        {"the property \"x\" is named twice", [&](PlyFile& p) { p.add_properties_to_element("v", {"x", "x"}, Type::UINT8, 1, {}); }},
        {"properties of an unknown type cannot be written", [&](PlyFile& p) { p.add_properties_to_element("v", {"x"}, Type::INVALID, 3, three); }},
        {"a list property is added alone", [&](PlyFile& p) { p.add_properties_to_element("v", {"x", "y"}, Type::UINT8, 1, four, Type::UINT8, 2); }},
        {"a list is counted by an integer type", [&](PlyFile& p) { p.add_properties_to_element("v", {"x"}, Type::UINT8, 2, four, Type::FLOAT32, 2); }},
        {"256 items cannot be counted in a uchar", [&](PlyFile& p) { p.add_properties_to_element("v", {"x"}, Type::UINT8, 0, {}, Type::UINT8, 256); }},
        {"4 bytes of values given, 3 expected", [&](PlyFile& p) { p.add_properties_to_element("v", {"x"}, Type::UINT8, 3, four); }},
        {"the element \"v\" has 3 rows, not 4", [&](PlyFile& p) {
             // The second column has the right number of bytes for its own 4 rows, so the conflict
             // with the 3 rows already in the element is the only fault.
             p.add_properties_to_element("v", {"x"}, Type::UINT8, 3, three);
             p.add_properties_to_element("v", {"y"}, Type::UINT8, 4, four);
         }},
        {"the element \"v\" has the property \"x\" already", [&](PlyFile& p) {
             p.add_properties_to_element("v", {"x"}, Type::UINT8, 3, three);
             p.add_properties_to_element("v", {"x"}, Type::UINT8, 3, three);
         }},
        {"\"two\nlines\" cannot be a header line: it holds a line break", [&](PlyFile& p) {
             // The comments are handed out for direct editing, so the line break can only be
             // noticed when the file is written, where it would otherwise start a header line of
             // its own.
             p.get_comments().push_back("two\nlines");
             std::ostringstream out;
             p.write(out, true);
         }},
        {"the property \"x\" of the element \"v\" has no values to write", [&](PlyFile& p) {
             // A header parsed without reading the data leaves an element with known properties
             // but no values, which cannot be written.
             std::istringstream in("ply\nformat ascii 1.0\nelement v 1\nproperty float x\nend_header\n");
             p.parse_header(in);
             std::ostringstream out;
             p.write(out, false);
         }},
        {"failed to write the PLY file", [&](PlyFile& p) {
             p.add_properties_to_element("v", {"x"}, Type::UINT8, 3, three);
             std::ostringstream out;
             // A stream in this state drops its output without throwing, so write has to check the
             // stream and raise the error itself.
             out.setstate(std::ios::badbit);
             p.write(out, true);
         }},
    };
    for (const auto& c : cases) {
        // A new PlyFile for each case, so that no element added by one case reaches the next.
        PlyFile ply;
        try {
            c.act(ply);
            ADD_FAILURE() << "no refusal: " << c.message;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // A refused addition leaves the file as it was.
    PlyFile ply;
    // Three uchar rows need 3 bytes and 4 are given. This would have been the first property of
    // "v", so not even an empty element of that name may remain.
    EXPECT_THROW(ply.add_properties_to_element("v", {"x"}, Type::UINT8, 3, four), std::invalid_argument);
    EXPECT_TRUE(ply.get_elements().empty());
}
