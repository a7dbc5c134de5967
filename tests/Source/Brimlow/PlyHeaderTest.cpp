/*
 * Checks how tinyply::PlyFile reads PLY headers, using short header texts written in the tests.
 * Parse runs the parser over a string and copies its results into a Parsed, so that the tests
 * compare plain values after the parser and stream are gone. The cases cover the format flags,
 * elements and their properties, damaged counts, the magic line, type names, comments, and where
 * reading stops. Tests that index into the elements or comments assert the size first, so a wrong
 * parse ends the test instead of reading past the end.
 */
#include "Brimlow/PlyHeader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Parsed {
    bool mResult = false;
    bool mBinary = false;
    bool mBigEndian = false;
    bool mAscii = false;
    std::vector<tinyply::PlyElement> mElements;
    std::vector<std::string> mComments;
    std::string mRest; // what the stream holds after parsing
};

// An exception from parse_header passes through to the test, which
// PropertyBeforeAnyElementIsMalformed relies on.
Parsed Parse(const std::string& text)
{
    std::istringstream stream(text);
    tinyply::PlyFile ply;
    Parsed parsed;
    parsed.mResult = ply.parse_header(stream);
    parsed.mBinary = ply.is_binary_file();
    parsed.mBigEndian = ply.is_big_endian();
    parsed.mAscii = ply.is_ascii_file();
    parsed.mElements = ply.get_elements();
    parsed.mComments = ply.get_comments();
    stream.clear();
    // Takes raw characters from the current position, so whitespace and bytes such as \x01 are
    // kept for comparison.
    parsed.mRest.assign(std::istreambuf_iterator<char>(stream), {});
    return parsed;
}

} // namespace

TEST(PlyHeader, FormatLineSetsTheFlags)
{
    // The fourth case shows that a later format line replaces an earlier one, clearing the ascii
    // flag. The last shows that without a format line no flag is set, so ascii is not a default.
    const struct { const char* lines; bool binary; bool bigEndian; bool ascii; } cases[] = {
        {"format binary_little_endian 1.0", true, false, false},
        {"format binary_big_endian 1.0", true, true, false},
        {"format ascii 1.0", false, false, true},
        {"format ascii 1.0\nformat binary_little_endian 1.0", true, false, false},
        {"comment no format", false, false, false},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(std::string("ply\n") + c.lines + "\nend_header\n");
        EXPECT_EQ(parsed.mBinary, c.binary) << c.lines;
        EXPECT_EQ(parsed.mBigEndian, c.bigEndian) << c.lines;
        EXPECT_EQ(parsed.mAscii, c.ascii) << c.lines;
    }
}

TEST(PlyHeader, ElementsAndProperties)
{
    // One header mixes good and damaged lines: a property with no name, a type in the wrong case,
    // an element with no count and a count with trailing letters. The parser is expected to keep
    // them all, not to throw.
    const Parsed parsed = Parse("ply\nformat binary_little_endian 1.0\nelement vertex 1000\nproperty float x\n"
                                "property float32 y\nproperty list uchar int vertex_indices\nproperty float\n"
                                "property Float w\nelement face\nelement chunk 12abc\nend_header\n");
    ASSERT_EQ(parsed.mElements.size(), 3u);
    const tinyply::PlyElement& vertex = parsed.mElements[0];
    EXPECT_EQ(vertex.mName, "vertex");
    EXPECT_EQ(vertex.mCount, 1000u);
    ASSERT_EQ(vertex.mProperties.size(), 5u);
    EXPECT_EQ(vertex.mProperties[0].mName, "x");
    EXPECT_EQ(vertex.mProperties[1].mType, tinyply::Type::FLOAT32);
    EXPECT_FALSE(vertex.mProperties[1].mIsList);
    // In "list uchar int" the first type is that of the list length and the second that of the
    // items, which lands in mType.
    const tinyply::PlyProperty& list = vertex.mProperties[2];
    EXPECT_TRUE(list.mIsList);
    EXPECT_EQ(list.mListCountType, tinyply::Type::UINT8);
    EXPECT_EQ(list.mType, tinyply::Type::INT32);
    EXPECT_EQ(list.mName, "vertex_indices");
    EXPECT_EQ(vertex.mProperties[3].mName, "");
    EXPECT_EQ(vertex.mProperties[4].mType, tinyply::Type::INVALID);
    EXPECT_EQ(tinyply::property_type_size(vertex.mProperties[4].mType), 0);
    EXPECT_EQ(parsed.mElements[1].mCount, 0u);  // no count
    EXPECT_EQ(parsed.mElements[2].mCount, 12u); // digits then letters
    // What was not a plain number is kept for the reader to refuse.
    EXPECT_EQ(vertex.mMalformedCount, std::nullopt);
    EXPECT_EQ(parsed.mElements[1].mMalformedCount, "");
    // The whole token is kept here, while mCount holds only its leading digits, 12.
    EXPECT_EQ(parsed.mElements[2].mMalformedCount, "12abc");
}

TEST(PlyHeader, KnowsWhetherTheFileStartsWithTheMagicLine)
{
    // Upper case and a carriage return are accepted, but the magic must be on the very first line:
    // a blank or format line before it gives false.
    const std::pair<const char*, bool> cases[] = {
        {"ply\nend_header\n", true},      {"PLY\r\nend_header\n", true},         {"plx\nend_header\n", false},
        {"\nply\nend_header\n", false},   {"format ascii 1.0\nply\n", false}, {"", false},
    };
    for (const auto& [text, magic] : cases) {
        std::istringstream stream(text);
        tinyply::PlyFile ply;
        // The result is not used, because starts_with_magic is expected to answer even for text
        // that is not a good header.
        ply.parse_header(stream);
        EXPECT_EQ(ply.starts_with_magic(), magic) << text;
    }
}

TEST(PlyHeader, TypeNamesAndSizes)
{
    // Each type has a sized name and a C-like name that must give the same result. Lookup is
    // case-sensitive, so "Float" is INVALID, with size 0.
    const struct { const char* name; tinyply::Type type; int32_t size; } cases[] = {
        {"int8", tinyply::Type::INT8, 1},       {"char", tinyply::Type::INT8, 1},
        {"uint8", tinyply::Type::UINT8, 1},     {"uchar", tinyply::Type::UINT8, 1},
        {"int16", tinyply::Type::INT16, 2},     {"short", tinyply::Type::INT16, 2},
        {"uint16", tinyply::Type::UINT16, 2},   {"ushort", tinyply::Type::UINT16, 2},
        {"int32", tinyply::Type::INT32, 4},     {"int", tinyply::Type::INT32, 4},
        {"uint32", tinyply::Type::UINT32, 4},   {"uint", tinyply::Type::UINT32, 4},
        {"float32", tinyply::Type::FLOAT32, 4}, {"float", tinyply::Type::FLOAT32, 4},
        {"float64", tinyply::Type::FLOAT64, 8}, {"double", tinyply::Type::FLOAT64, 8},
        {"Float", tinyply::Type::INVALID, 0},   {"", tinyply::Type::INVALID, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tinyply::property_type_from_string(c.name), c.type) << c.name;
        EXPECT_EQ(tinyply::property_type_size(c.type), c.size) << c.name;
    }
    // The cases above use nine types counting INVALID; a change in the table's size fails here
    // until they are brought into line.
    EXPECT_EQ(tinyply::PropertyTable.size(), 9u);
}

TEST(PlyHeader, PropertyBeforeAnyElementIsMalformed)
{
    try {
        Parse("ply\nformat binary_little_endian 1.0\nproperty float x\nend_header\n");
        // Reached only if Parse returns; it records the failure and leaves the test.
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no elements defined; file is malformed");
    }
}

TEST(PlyHeader, CommentsBlankLinesAndUnknownLines)
{
    // Blank lines, a repeated PLY and obj_info must all leave the result true.
    const Parsed known = Parse("ply\n\ncomment made by hand\r\nPLY\nobj_info x\nend_header\n");
    EXPECT_TRUE(known.mResult);
    ASSERT_EQ(known.mComments.size(), 1u);
    // Comment text runs to the newline, so the carriage return of a CRLF line stays in it.
    EXPECT_EQ(known.mComments[0], "made by hand\r");
    // Only all-lower and all-upper case are known; mixed case counts as an unknown line and makes
    // the result false.
    EXPECT_FALSE(Parse("Ply\nend_header\n").mResult);
}

TEST(PlyHeader, StopsAtEndHeaderWithOrWithoutCarriageReturns)
{
    for (const std::string eol : {"\n", "\r\n"}) {
        // The text after end_header looks like an element line on purpose: it belongs to the body
        // and must not be parsed.
        const Parsed parsed = Parse("ply" + eol + "format binary_little_endian 1.0" + eol + "element vertex 2" + eol +
                                    "property float x" + eol + "end_header" + eol + "\x01\x02" + "element extra 1\n");
        ASSERT_EQ(parsed.mElements.size(), 1u);
        // Unlike comment text, a property name must not keep the carriage return.
        EXPECT_EQ(parsed.mElements[0].mProperties[0].mName, "x");
        // The literal is split because a hex escape takes every hex digit after it: "\x02e" would
        // be the single character 0x2E.
        EXPECT_EQ(parsed.mRest, "\x01\x02" "element extra 1\n");
    }
}
