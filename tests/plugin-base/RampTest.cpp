/*
 * Checks a ramp, a curve given by keys of position and value: its evaluation under each
 * interpolation, its binary and text forms, comparison, sampling, distribution by area and
 * blending of two ramps. Most tests build their ramps with MakeRamp, which sets the keys directly.
 * The text form is held against the JSON library, both as written and as read, and a failed read
 * in either form must leave the ramp unchanged.
 */
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Ramp.h"
#include "support/NestedJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace qe {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Replaces the keys a new ramp starts with, so an empty map gives a ramp without any keys. The
// ramp type stays at its default.
Ramp MakeRamp(std::map<float, float> keys, int32_t interpolation = Ramp::kLinear)
{
    Ramp ramp;
    ramp.GetKeys() = std::move(keys);
    ramp.SetInterpolation(interpolation);
    return ramp;
}

// Builds the binary form by hand, including forms a ramp would not write: three int32 (type,
// interpolation, number of keys), then a pair of floats for each key. Nothing checks that the
// number of keys agrees with the pairs given.
std::vector<unsigned char> Binary(std::initializer_list<int32_t> header, std::initializer_list<float> pairs)
{
    std::vector<unsigned char> bytes(header.size() * 4 + pairs.size() * 4);
    std::memcpy(bytes.data(), std::data(header), header.size() * 4);
    std::memcpy(bytes.data() + header.size() * 4, std::data(pairs), pairs.size() * 4);
    return bytes;
}

TEST(Ramp, ValuesBetweenKeysFollowTheInterpolationAndAreClamped)
{
    struct Case {
        int32_t interpolation;
        std::map<float, float> keys;
        float x;
        float expected;
    };
    // The linear ramp from 0.5 to 1.5 gives 1.0 halfway, at 0.5; at 0.65 it would give 1.25 and is
    // clamped to 1. Outside the keys the nearest key's value holds, clamped as well. Hold takes a
    // key's value from the key's own position on, so 0.5 gives 0.7 and 0.4999 still gives 0.2. An
    // unknown interpolation and a ramp without keys both give 1.
    const Case cases[] = {
        {Ramp::kLinear, {{0.2f, 0.5f}, {0.8f, 1.5f}}, 0.0f, 0.5f},
        {Ramp::kLinear, {{0.2f, 0.5f}, {0.8f, 1.5f}}, 0.5f, 1.0f},
        {Ramp::kLinear, {{0.2f, 0.5f}, {0.8f, 1.5f}}, 0.65f, 1.0f},
        {Ramp::kLinear, {{0.2f, 0.5f}, {0.8f, 1.5f}}, 0.9f, 1.0f},
        {Ramp::kLinear, {{0.0f, -1.0f}, {1.0f, 0.0f}}, 0.1f, 0.0f},
        {Ramp::kCosine, {{0.0f, 0.0f}, {1.0f, 1.0f}}, 0.25f, 0.5f - 0.5f * std::cos(3.1415927f * 0.25f)},
        {Ramp::kCosine, {{0.0f, 0.0f}, {1.0f, 1.0f}}, 0.5f, 0.5f},
        {Ramp::kHold, {{0.0f, 0.2f}, {0.5f, 0.7f}, {1.0f, 0.1f}}, 0.5f, 0.7f},
        {Ramp::kHold, {{0.0f, 0.2f}, {0.5f, 0.7f}, {1.0f, 0.1f}}, 0.4999f, 0.2f},
        {7, {{0.0f, 0.2f}, {1.0f, 0.3f}}, 0.5f, 1.0f},
        {Ramp::kLinear, {}, 0.3f, 1.0f},
        // Values so far apart that their difference overflows: no number comes of the arithmetic at
        // the first key, and the result still lies in [0, 1].
        {Ramp::kLinear, {{0.0f, -3e38f}, {1.0f, 3e38f}}, 0.0f, 1.0f},
        {Ramp::kCosine, {{0.0f, 3e38f}, {1.0f, -3e38f}}, 0.0f, 1.0f},
    };
    for (const auto& [interpolation, keys, x, expected] : cases)
        EXPECT_NEAR(MakeRamp(keys, interpolation).GetValueAt(x), expected, 1e-6) << interpolation << " at " << x;
}

TEST(Ramp, BezierThroughTwoKeysIsTheDiagonal)
{
    // The outer points repeat the two keys, as there are no neighbours beyond them. The control
    // points then lie 0.3 of the span in from each end, on the diagonal.
    const BezierCurve curve({0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 1.0f});
    EXPECT_NEAR(curve.GetControlPoint1().x, 0.3f, 1e-6);
    EXPECT_NEAR(curve.GetControlPoint1().y, 0.3f, 1e-6);
    EXPECT_NEAR(curve.GetControlPoint2().x, 0.7f, 1e-6);
    EXPECT_NEAR(curve.GetControlPoint2().y, 0.7f, 1e-6);
    // All the points have equal coordinates, so the curve's value at x is x itself, within the
    // tolerance.
    const Ramp ramp = MakeRamp({{0.0f, 0.0f}, {1.0f, 1.0f}}, Ramp::kBezier);
    for (float x : {0.0f, 0.1f, 0.37f, 0.5f, 0.81f, 1.0f})
        EXPECT_NEAR(ramp.GetValueAt(x), x, 0.002f) << x;
}

TEST(Ramp, BinaryFormRoundTripsAndRejectsShortOrNonFiniteData)
{
    const Ramp ramp = MakeRamp({{0.0f, 0.25f}, {0.5f, 1.0f}, {1.0f, 0.0f}}, Ramp::kHold);
    // Without a buffer, ToBin only returns the size needed: 12 bytes of header and 8 for each of
    // three keys, 36 here. The second call fills the buffer.
    std::vector<unsigned char> bytes(static_cast<size_t>(ramp.ToBin(nullptr)));
    EXPECT_EQ(bytes.size(), 36u);
    ramp.ToBin(bytes.data());
    // Starts with another type than the one written, so the equality below shows that the read
    // replaces it.
    Ramp read(Ramp::RampType::LinearOrHold);
    read.FromBin(static_cast<int64_t>(bytes.size()), bytes.data());
    EXPECT_TRUE(read == ramp);
    // A new ramp has two keys: 12 + 2 * 8 = 28.
    EXPECT_EQ(Ramp(Ramp::RampType::Any).ToBin(nullptr), 28);

    Ramp empty;
    const auto header = Binary({1, 2, 0}, {});
    // A key count of zero is valid and removes the keys the ramp had.
    empty.FromBin(12, header.data());
    EXPECT_TRUE(empty.GetKeys().empty());
    EXPECT_EQ(empty.GetRampType(), Ramp::RampType::LinearOrHold);
    EXPECT_EQ(empty.GetInterpolation(), 2);
    // Equal positions: the last pair read wins.
    const auto twice = Binary({1, 2, 2}, {0.5f, 0.25f, 0.5f, 0.75f});
    empty.FromBin(static_cast<int64_t>(twice.size()), twice.data());
    EXPECT_THAT(empty.GetKeys(), ElementsAre(std::pair<const float, float>(0.5f, 0.75f)));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One byte short of the header.
    auto truncated = Binary({0, 0, 0}, {});
    truncated.resize(11);
    // After the short header: a count of two keys with one pair present, a position that is not a
    // number, and an infinite value. A NaN as position would also break the ordering the key map
    // relies on.
    const std::vector<unsigned char> bad[] = {
        truncated, Binary({0, 0, 2}, {0.0f, 1.0f}), Binary({0, 0, 1}, {nan, 1.0f}),
        Binary({0, 0, 1}, {0.5f, std::numeric_limits<float>::infinity()})};
    for (const auto& data : bad) {
        Ramp kept = ramp;
        const auto size = static_cast<int64_t>(data.size());
        // Caught by hand, since the message is checked along with the type.
        try {
            kept.FromBin(size, data.data());
            ADD_FAILURE() << size;
        } catch (const Exception& exception) {
            EXPECT_THAT(exception.what(), HasSubstr("Failed to deserialize a ramp"));
        }
        EXPECT_TRUE(kept == ramp) << "a failed read leaves the ramp as it was";
    }
}

TEST(Ramp, TextFormRoundTripsAndKeepsTheFirstOfEqualPositions)
{
    // The exact text matters: names in alphabetical order, no blanks, and whole numbers written
    // with ".0".
    EXPECT_EQ(MakeRamp({{0.0f, 1.0f}, {1.0f, 0.0f}}, Ramp::kCosine).ToString(),
              R"({"interpolation":0,"keys":[[0.0,1.0],[1.0,0.0]],"type":0})");
    const Ramp ramp = MakeRamp({{0.1f, 0.3f}, {0.7f, 0.9f}}, Ramp::kBezier);
    Ramp read;
    read.FromString(ramp.ToString());
    EXPECT_TRUE(read == ramp);
    // Compared exactly, because the equality of ramps allows small differences.
    EXPECT_EQ(read.GetKeys().begin()->first, 0.1f);

    // The third number of a key is ignored. Of two keys at 0.5 the first one stays, while the
    // binary form keeps the last.
    read.FromString(R"({"type":1,"interpolation":2,"keys":[[0.5,0.25,9],[0.5,0.75]]})");
    EXPECT_THAT(read.GetKeys(), ElementsAre(std::pair<const float, float>(0.5f, 0.25f)));
    EXPECT_EQ(read.GetRampType(), Ramp::RampType::LinearOrHold);
}

// Numbers that the text form writes or reads in each of their spellings: signed zeros, whole
// numbers, the smallest and largest floats, values that only a double's digits hold.
const float kAwkwardFloats[] = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.5f,
                                0.1f,
                                0.6521739f,
                                1e-7f,
                                16777216.0f,
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max()};

TEST(Ramp, TextFormIsWrittenAsTheJsonLibraryWritesIt)
{
    const float notFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    std::vector<std::pair<float, float>> keys;
    for (const float value : kAwkwardFloats)
        keys.emplace_back(value, value);
    for (const float value : notFinite) // written as null, as the library writes a number it cannot
        keys.emplace_back(0.5f, value);
    for (const auto& [position, value] : keys) {
        Ramp ramp(Ramp::RampType::LinearOrHold);
        // The second key makes the text need a comma between keys. It does not always come second:
        // the largest float sorts after 2.
        ramp.GetKeys() = {{position, value}, {2.0f, 0.25f}};
        // An interpolation that no constant names is written as it is, sign included.
        ramp.SetInterpolation(-7);
        // The expected text is built from the map itself, so it has the keys in the same order.
        // The floats are widened to double first, which decides the digits: 0.1f is written as
        // 0.10000000149011612.
        nlohmann::json expected = {{"interpolation", -7}, {"keys", nlohmann::json::array()}, {"type", 1}};
        for (const auto& [x, y] : ramp.GetKeys())
            expected["keys"].push_back({double(x), double(y)});
        EXPECT_EQ(ramp.ToString(), expected.dump()) << value;
    }
    EXPECT_EQ(Ramp(Ramp::RampType::Any, 0.0f, 0.0f).ToString(),
              R"({"interpolation":0,"keys":[[0.0,0.0],[1.0,0.0]],"type":0})");
    // Without keys the list is still written, as an empty array.
    Ramp empty;
    empty.GetKeys().clear();
    EXPECT_EQ(empty.ToString(), R"({"interpolation":0,"keys":[],"type":0})");
}

// What reading a text gives: the binary form of the ramp read (which tells -0 from 0), or the
// refusal's text without the column it names.
std::string ReadOutcome(const std::string& text)
{
    try {
        Ramp ramp;
        ramp.FromString(text);
        // The size is asked for first, then the string is filled with the binary form.
        std::string bytes(static_cast<size_t>(ramp.ToBin(nullptr)), '\0');
        ramp.ToBin(bytes.data());
        return bytes;
    } catch (const std::exception& error) {
        // The blank in front of one of the two texts moves the column, so the number is cut out
        // before the messages are compared.
        return std::regex_replace(std::string("refused: ") + error.what(), std::regex("column [0-9]+"), "column");
    }
}

// A text in the form the ramp writes is read without the JSON library's value, and must read to the
// very value the library's reading gives, or be refused with its error. The library reads the same
// text with a blank in front, which moves the column of an error by one.
TEST(Ramp, TextInTheWrittenFormReadsAsTheJsonLibraryReadsIt)
{
    // Spellings at the edges of conversion: 16777217 is 2^24 + 1 and has no float of its own, the
    // long integers lie at the ends of int64 and uint64 and beyond both, 2.5e-45 is in the range
    // of the smallest floats and 1e-50 is below it.
    std::vector<std::string> numbers = {"0", "-0", "0.0", "-0.0", "16777217", "123456789012345",
                                        "1152921573326323713", // 2^60 + 2^36 + 1: a double would round it down
                                        "-9223372036854775808", "18446744073709551615", "99999999999999999999",
                                        "0.1", "1e-3", "1E+2", "2.5e-45", "1e-50", "3.4028235e38", "-1.5",
                                        "1.17549435e-38", "0.65217393636703491"};
    for (const float value : kAwkwardFloats)
        numbers.push_back(nlohmann::json(double(value)).dump());
    // Not numbers of JSON, or not finite floats: refused by the library.
    const std::string refused[] = {"1e39", "-1e39", "01", "1.", ".5", "-", "1e", "+1", "0x10", "inf", "nan", "1.5f"};
    // Whole numbers at the limits of int32 and one past, then spellings with a fraction or an
    // exponent, and two that are not JSON numbers. Each is tried both as interpolation and as
    // type.
    const std::string integers[] = {"-0", "2147483647", "-2147483648", "2147483648", "1.0", "1e2", "007", "-"};
    std::vector<std::string> texts;
    // Every number stands both as a position and as a value, since the two could be read
    // differently.
    for (const auto& number : numbers)
        texts.push_back(R"({"interpolation":1,"keys":[[)" + number + "," + number + R"(],[2.0,0.5]],"type":0})");
    for (const auto& number : refused)
        texts.push_back(R"({"interpolation":1,"keys":[[0.5,)" + number + R"(]],"type":0})");
    for (const auto& integer : integers) {
        texts.push_back(R"({"interpolation":)" + integer + R"(,"keys":[],"type":0})");
        texts.push_back(R"({"interpolation":0,"keys":[[0.5,0.25]],"type":)" + integer + "}");
    }
    // Texts close to the written form that a quick reading could misjudge: equal positions, a
    // third number in a key, a comma too many, a blank or a letter after the end, a missing type,
    // and a text cut off in the list.
    texts.insert(texts.end(), {R"({"interpolation":0,"keys":[[0.5,0.25],[0.5,0.75]],"type":1})",
                               R"({"interpolation":0,"keys":[[0.5,0.25,9]],"type":1})",
                               R"({"interpolation":0,"keys":[[0.5,0.25],],"type":1})",
                               R"({"interpolation":0,"keys":[[0.5,0.25]],"type":1} )",
                               R"({"interpolation":0,"keys":[[0.5,0.25]],"type":1}x)",
                               R"({"interpolation":0,"keys":[[0.5,0.25]]})", R"({"interpolation":0,"keys":[)"});
    for (const std::string& text : texts)
        EXPECT_EQ(ReadOutcome(text), ReadOutcome(" " + text)) << text;
    // The 12 bytes skipped are the binary header; the next four are the first key's position. All
    // zero bits mean +0, as -0 would have its sign bit set.
    EXPECT_EQ(ReadOutcome(R"({"interpolation":0,"keys":[[-0,0.25]],"type":1})").substr(12, 4), std::string(4, '\0'))
        << "-0 read as a whole number is +0";
}

TEST(Ramp, UnreadableTextLeavesTheRampAsItWas)
{
    const Ramp ramp = MakeRamp({{0.1f, 0.3f}, {0.7f, 0.9f}});
    // Keys nested past the bound of every text read, refused as the text is read.
    const std::string deep = R"({"type":0,"interpolation":1,"keys":)" + brimlow::test::NestedArrays(100000) + "}";
    // Missing or wrongly shaped fields come first, then numbers out of range: 1e999 is too large
    // for a double, 1e300 fits a double but not a float, and 4294967296 is 2^32, which would turn
    // into type 0 if it were cut to 32 bits.
    const std::string texts[] = {R"({"type":0,"interpolation":1})", R"({"type":0,"interpolation":1,"keys":{}})",
                                 R"({"type":0,"keys":[]})", R"({"type":0,"interpolation":1,"keys":[[0.5]]})",
                                 R"({"type":0,"interpolation":1,"keys":[[1e999,0.5]]})",
                                 R"({"type":0,"interpolation":1,"keys":[[0.5,1e300]]})",
                                 R"({"type":0,"interpolation":1e96,"keys":[]})",
                                 R"({"type":4294967296,"interpolation":1,"keys":[]})", "not json", deep};
    for (const std::string& text : texts) {
        Ramp kept = ramp;
        // The kind of error varies with the text, so any exception will do; what counts is that
        // the ramp stays as it was.
        EXPECT_ANY_THROW(kept.FromString(text)) << text.substr(0, 60);
        EXPECT_TRUE(kept == ramp) << text.substr(0, 60);
    }
    try {
        Ramp().FromString(deep);
        ADD_FAILURE() << "read";
    } catch (const nlohmann::json::parse_error& error) {
        // The text before the arrays is 35 characters long and opens the first level with its
        // object. The arrays may then fill levels 2 to 512, so the 512th bracket, at column 35 +
        // 512 = 547, is the first one too deep.
        EXPECT_THAT(error.what(), HasSubstr("at line 1, column 547: arrays and objects nest more than 512 levels deep"));
    }
    try {
        Ramp().FromString(R"({"type":0,"interpolation":1})");
    } catch (const nlohmann::json::type_error& error) {
        // A missing list of keys is reported as a null where an array is needed.
        EXPECT_THAT(error.what(), HasSubstr("type must be array, but is null"));
    }
}

TEST(Ramp, EqualityComparesKeysTypeAndInterpolation)
{
    const Ramp ramp = MakeRamp({{0.0f, 0.5f}, {1.0f, 1.0f}});
    // A difference of about 1e-6 in a value still counts as equal, while 0.01 in the next line
    // does not.
    EXPECT_TRUE(ramp == MakeRamp({{0.0f, 0.500001f}, {1.0f, 1.0f}}));
    EXPECT_FALSE(ramp == MakeRamp({{0.0f, 0.51f}, {1.0f, 1.0f}}));
    EXPECT_FALSE(ramp == MakeRamp({{0.0f, 0.5f}, {0.9f, 1.0f}}));
    EXPECT_FALSE(ramp == MakeRamp({{0.0f, 0.5f}, {1.0f, 1.0f}}, Ramp::kHold));
    EXPECT_FALSE(ramp == MakeRamp({{0.0f, 0.5f}}));
}

// The positions cut the area under the curve into equal shares, running from 0 to the end of the
// area.
TEST(Ramp, DistributeFollowsTheAreaUnderTheCurve)
{
    EXPECT_THAT(MakeRamp({{0.0f, 1.0f}, {1.0f, 1.0f}}).Distribute(5), ElementsAre(0.0f, 0.25f, 0.5f, 0.75f, 1.0f));
    // Under the diagonal the area up to x grows as the square of x, so a share of i/4 is reached
    // at the square root of i/4: the second of the five positions is 0.5.
    const auto linear = MakeRamp({{0.0f, 0.0f}, {1.0f, 1.0f}}).Distribute(5);
    ASSERT_EQ(linear.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(linear[i], std::sqrt(i / 4.0), 1e-5) << i;
    // After the last two keys the curve is 0: the later positions stop where that begins.
    const auto zeroTail = MakeRamp({{0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}}).Distribute(4);
    ASSERT_EQ(zeroTail.size(), 4u);
    EXPECT_EQ(zeroTail.back(), 0.5f);
    for (float position : zeroTail)
        EXPECT_LE(position, 0.5f);
    // Every area below the bound, together above it: the zero region starts at 0.
    EXPECT_THAT(MakeRamp({{0.4f, 2.4e-5f}, {0.6f, 2.4e-5f}}).Distribute(3), ElementsAre(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(MakeRamp({}).Distribute(0).empty());
    // A ramp without keys has the value 1 everywhere, which spreads the positions evenly.
    EXPECT_THAT(MakeRamp({}).Distribute(3), ElementsAre(0.0f, 0.5f, 1.0f));
    EXPECT_THAT(MakeRamp({{0.0f, 1.0f}, {1.0f, 1.0f}}).Distribute(1), ElementsAre(0.0f));
}

TEST(Ramp, SamplesAreEvenlySpreadAndOneSampleSitsAtZero)
{
    const Ramp ramp = MakeRamp({{0.0f, 0.0f}, {1.0f, 1.0f}});
    // With five samples the step is 1/4, so both ends are included. A single sample has no step,
    // as count - 1 would be zero, and is taken at 0.
    float samples[5];
    ramp.GetSamples(samples, 5);
    EXPECT_THAT(samples, ElementsAre(0.0f, 0.25f, 0.5f, 0.75f, 1.0f));
    // Starts at a value the ramp cannot give, so a sample that was not written would show.
    float one = -1.0f;
    ramp.GetSamples(&one, 1);
    EXPECT_EQ(one, 0.0f);
}

TEST(Ramp, InterpolationPairsKeysByOrder)
{
    const Ramp diagonal = MakeRamp({{0.0f, 0.0f}, {1.0f, 1.0f}});
    const Ramp empty = MakeRamp({});
    const Ramp vee = MakeRamp({{0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}});
    using Keys = std::map<float, float>;
    // The diagonal's second key (1, 1) pairs with the vee's second (0.5, 0) and gives (0.75, 0.5),
    // although their positions differ. Against a ramp without keys each key keeps its position,
    // and its value moves towards 1: 0 becomes 0.5.
    const std::tuple<const Ramp*, const Ramp*, Keys> cases[] = {
        {&diagonal, &empty, {{0.0f, 0.5f}, {1.0f, 1.0f}}},
        {&empty, &diagonal, {{0.0f, 0.5f}, {1.0f, 1.0f}}},
        {&diagonal, &vee, {{0.0f, 0.5f}, {0.75f, 0.5f}, {1.0f, 1.0f}}},
    };
    for (const auto& [a, b, expected] : cases) {
        const auto result = a->Interpolate(*b, 0.5);
        // The result comes back as a pointer to a more general type; the cast to a reference
        // throws if it is not a ramp.
        EXPECT_EQ(dynamic_cast<const Ramp&>(*result).GetKeys(), expected);
    }
    Ramp same = diagonal;
    // Both sources and the result are the same object. The keys must be read before the result
    // replaces them, or the ramp would lose them.
    Ramp::Interpolate(0.25, same, same, same);
    EXPECT_EQ(same.GetKeys(), diagonal.GetKeys());
}

} // namespace
} // namespace qe
