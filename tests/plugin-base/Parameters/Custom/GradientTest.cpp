/*
 * Checks how a Gradient turns its position-keyed colour keys into colours, and how it is compared,
 * stored, read back and blended with another. MakeGradient builds most inputs straight from a key
 * map, so those cases do not depend on the text reader. The storage tests send a gradient through
 * ToString and FromString or ToBin and FromBin and compare the result with the source. Equality
 * ignores the editor state, so tests that care about that state also check the active point index.
 * Each test builds its own gradients and shares only the constant colours, so their order does not
 * matter.
 */
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/JsonMember.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "support/NestedJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace qe {
namespace {

using testing::HasSubstr;

const glm::vec3 kRed(1, 0, 0);
const glm::vec3 kBlue(0, 0, 1);
const glm::vec3 kBlack(0.0f);
const glm::vec3 kWhite(1.0f);

// The key map is replaced, not added to: a default Gradient already holds white keys at 0 and 1,
// so MakeGradient({}) is the way to get one with no keys at all.
Gradient MakeGradient(std::map<float, Gradient::Key> keys)
{
    Gradient gradient;
    gradient.GetKeys() = std::move(keys);
    return gradient;
}

void ExpectColorNear(const glm::vec3& actual, const glm::vec3& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << i;
}

TEST(Gradient, ColoursBetweenKeysFollowTheKeyType)
{
    // Starting from -1 shows that the call really wrote the type. Without keys the colour is black
    // and the type reads as kSmooth.
    int32_t type = -1;
    ExpectColorNear(MakeGradient({}).GetValueAt(0.3f, &type), kBlack);
    EXPECT_EQ(type, Gradient::kSmooth);

    // The left key's type rules the span up to the next key: hold keeps red even at 0.999, and
    // blue with its own type appears only at exactly 1.0.
    const Gradient hold = MakeGradient({{0.0f, {Gradient::kHold, kRed}}, {1.0f, {Gradient::kLinear, kBlue}}});
    for (float x : {0.0f, 0.5f, 0.999f}) {
        type = -1;
        ExpectColorNear(hold.GetValueAt(x, &type), kRed);
        EXPECT_EQ(type, Gradient::kHold) << x;
    }
    type = -1;
    ExpectColorNear(hold.GetValueAt(1.0f, &type), kBlue);
    EXPECT_EQ(type, Gradient::kLinear);

    const Gradient smooth = MakeGradient({{0.0f, {Gradient::kSmooth, kBlack}}, {1.0f, {Gradient::kSmooth, kWhite}}});
    type = 42;
    ExpectColorNear(smooth.GetValueAt(0.5f, &type), glm::vec3(0.5f));
    EXPECT_EQ(type, 42) << "a blend of two keys leaves the type as the caller set it";
    // A smooth blend mixes 30% linear with 70% cosine easing. At 0.25 that is 0.3 * 0.25 = 0.075
    // plus 0.7 * 0.1464 = 0.1025, so 0.1775, below the 0.25 of a linear blend. At 0.5 both parts
    // give 0.5, so only an off-centre point tells them apart.
    const float quarter = 0.3f * 0.25f + 0.7f * (0.5f - 0.5f * std::cos(3.1415927f / 4.0f));
    ExpectColorNear(smooth.GetValueAt(0.25f), glm::vec3(quarter));
    EXPECT_NEAR(quarter, 0.1775f, 1e-4);
}

TEST(Gradient, SamplesAreEvenlySpreadWithAlphaOne)
{
    const Gradient linear = MakeGradient({{0.0f, {Gradient::kLinear, kBlack}}, {1.0f, {Gradient::kLinear, kWhite}}});
    std::vector<glm::vec4> samples(1024);
    linear.GetSamples(samples.data(), 1024);
    // 1023 is 11 * 93, so the stride lands on the first and the last sample. Sample i lies at i /
    // 1023, which puts the last one exactly on position 1.
    for (int i = 0; i < 1024; i += 93) {
        EXPECT_NEAR(samples[i].r, i / 1023.0f, 1e-6) << i;
        EXPECT_EQ(samples[i].a, 1.0f);
    }
    // A single sample has no spacing to divide by and takes the colour at position 0. The -1 fill
    // would show any component left unwritten.
    glm::vec4 one(-1.0f);
    linear.GetSamples(&one, 1);
    EXPECT_EQ(one, glm::vec4(0, 0, 0, 1));
}

TEST(Gradient, EqualityComparesPositionsColoursAndKeyTypes)
{
    const Gradient gradient = MakeGradient({{0.0f, {Gradient::kSmooth, kRed}}, {1.0f, {Gradient::kSmooth, kBlue}}});
    Gradient withState = gradient;
    // The active point belongs to the editor and not to the value, so setting it must not make two
    // gradients differ.
    Gradient::SetActivePointIndex(withState, 1);
    EXPECT_TRUE(gradient == withState);
    // Colours compare with a tolerance: a channel off by 0.000001 still counts as equal, while
    // 0.001 in the next line does not.
    EXPECT_TRUE(gradient == MakeGradient({{0.0f, {Gradient::kSmooth, {1.0f, 0.000001f, 0}}}, {1.0f, {Gradient::kSmooth, kBlue}}}));
    EXPECT_FALSE(gradient == MakeGradient({{0.0f, {Gradient::kSmooth, {1.0f, 0.001f, 0}}}, {1.0f, {Gradient::kSmooth, kBlue}}}));
    // A change of blend alone is a change the host must keep.
    EXPECT_FALSE(gradient == MakeGradient({{0.0f, {Gradient::kHold, kRed}}, {1.0f, {Gradient::kSmooth, kBlue}}}));
    EXPECT_FALSE(gradient == MakeGradient({{0.0f, {Gradient::kSmooth, kRed}}}));
}

TEST(Gradient, TextFormCarriesTheEditorState)
{
    EXPECT_EQ(Gradient().ToString(),
              R"({"keys":[[0.0,{"color":[1.0,1.0,1.0],"type":1}],[1.0,{"color":[1.0,1.0,1.0],"type":1}]]})");
    Gradient gradient = MakeGradient({{0.25f, {Gradient::kHold, {0.1f, 0.2f, 0.3f}}}, {0.75f, {Gradient::kLinear, kBlue}}});
    // The gradient has two keys, so index 2 names neither of them. It is stored and read back as
    // given, without a check against the key count.
    Gradient::SetActivePointIndex(gradient, 2);
    EXPECT_THAT(gradient.ToString(), HasSubstr(R"("interactInfo":2)"));
    Gradient read;
    read.FromString(gradient.ToString());
    EXPECT_TRUE(read == gradient);
    EXPECT_EQ(Gradient::GetActivePointIndex(read), 2);
    // ToBin is called twice: with null it only returns the size needed, then it fills a buffer of
    // that size.
    std::vector<char> bytes(static_cast<size_t>(gradient.ToBin(nullptr)));
    gradient.ToBin(bytes.data());
    Gradient fromBytes;
    fromBytes.FromBin(static_cast<int64_t>(bytes.size()), bytes.data());
    EXPECT_TRUE(fromBytes == gradient);
    EXPECT_EQ(Gradient::GetActivePointIndex(fromBytes), 2);
    // The binary form is the JSON text itself, so leaving out the last byte loses the closing
    // brace and the read must throw.
    EXPECT_ANY_THROW(fromBytes.FromBin(static_cast<int64_t>(bytes.size()) - 1, bytes.data()));

    // Index -1 means no active key and empties the state, so the text leaves the member out
    // instead of writing -1.
    Gradient::SetActivePointIndex(read, -1);
    EXPECT_EQ(read.GetInteractInfo(), "");
    EXPECT_EQ(read.ToString().find("interactInfo"), std::string::npos);
}

TEST(Gradient, AnEditorStateThatIsNoIntegerMeansNoActiveKey)
{
    // Each string is pasted in as raw JSON. The reads must succeed, since a state of another kind
    // is no error and just yields -1. Even 1.5 is not rounded to an index.
    for (const char* state : {"1.5", R"("two")", "[1]", "null"}) {
        Gradient gradient;
        gradient.FromString(std::string(R"({"interactInfo":)") + state + R"(,"keys":[]})");
        EXPECT_EQ(Gradient::GetActivePointIndex(gradient), -1) << state;
    }
    EXPECT_EQ(Gradient::GetActivePointIndex(Gradient()), -1);
}

// The editor's state comes back from the text and from the binary form as it was written, whatever
// its kind; only an integer is read as the active key. A state nested deeper than a value can be
// written out again is not kept, however deep.
TEST(Gradient, TheEditorStateComesBackAsWrittenUnlessNestedTooDeep)
{
    // The keys are spelled exactly as ToString writes them, with interactInfo placed before them,
    // so input and output can be compared as whole strings.
    const std::string keys = R"("keys":[[0.5,{"color":[1.0,0.0,0.0],"type":2}]])";
    const struct {
        std::string state;
        int32_t index; // the active key read from it
        bool kept;
    } cases[] = {
        {"2", 2, true},
        {"-1", -1, true},
        {"2.0", -1, true},
        {R"("two")", -1, true},
        {"null", -1, true},
        {"[1]", -1, true},
        {R"({"a":[1]})", -1, true},
        {brimlow::test::NestedArrays(kDeepestKeptJsonNesting), -1, true},
        {brimlow::test::NestedArrays(kDeepestKeptJsonNesting + 1), -1, false},
        {brimlow::test::NestedObjects(511), -1, false}, // as deep as a text read may nest it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state.substr(0, 24));
        const std::string text = R"({"interactInfo":)" + c.state + "," + keys + "}";
        // When the state is nested too deep, only that member is dropped. The read still succeeds
        // and the keys survive.
        const std::string expected = c.kept ? text : "{" + keys + "}";
        Gradient fromText;
        fromText.FromString(text);
        EXPECT_EQ(fromText.ToString(), expected);
        EXPECT_EQ(Gradient::GetActivePointIndex(fromText), c.index);

        Gradient fromBytes;
        // FromBin takes the same JSON bytes as FromString, so the text serves as binary input
        // without conversion.
        fromBytes.FromBin(static_cast<int64_t>(text.size()), text.data());
        std::string bytes(static_cast<size_t>(fromBytes.ToBin(nullptr)), '\0');
        fromBytes.ToBin(bytes.data());
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(Gradient::GetActivePointIndex(fromBytes), c.index);
    }
}

TEST(Gradient, UnreadableTextLeavesTheGradientAsItWas)
{
    Gradient gradient = MakeGradient({{0.5f, {Gradient::kHold, kRed}}});
    Gradient::SetActivePointIndex(gradient, 0);
    // An editor state nested past the bound of every text read, refused as the text is read.
    const std::string deep = R"({"keys":[],"interactInfo":)" + brimlow::test::NestedObjects(100000) + "}";
    // In order: no keys member, a key without colour, a key without type, a position too large for
    // a double, a colour channel that fits a double but not a float, a type beyond int32_t,
    // cut-off text, and the deep state.
    const std::string texts[] = {R"({"interactInfo":3})", R"({"keys":[[0.5,{"type":1}]]})",
                                 R"({"keys":[[0.5,{"color":[1,1,1]}]]})", R"({"keys":[[1e999,{"color":[1,1,1],"type":1}]]})",
                                 R"({"keys":[[0.5,{"color":[1,1e300,1],"type":1}]]})",
                                 R"({"keys":[[0.5,{"color":[1,1,1],"type":1e96}]]})", "{", deep};
    for (const std::string& text : texts) {
        // A fresh copy for each text keeps one failed read from hiding the effects of another. The
        // index is checked on its own because equality does not cover it.
        Gradient kept = gradient;
        EXPECT_ANY_THROW(kept.FromString(text)) << text.substr(0, 60);
        EXPECT_TRUE(kept == gradient) << text.substr(0, 60);
        EXPECT_EQ(Gradient::GetActivePointIndex(kept), 0) << text.substr(0, 60);
    }
    try {
        Gradient().FromString(deep);
        ADD_FAILURE() << "read";
    } catch (const nlohmann::json::parse_error& error) {
        // The column marks the first bracket past the limit. 26 characters lead up to the state,
        // and 511 nested objects of five characters each fill 2555 more, so the next brace is at
        // 2582. The outer object counts as a level too, which makes that brace level 513.
        EXPECT_THAT(error.what(), HasSubstr("at line 1, column 2582: arrays and objects nest more than 512 levels deep"));
    }
    try {
        Gradient().FromString("{}");
    } catch (const nlohmann::json::type_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("type must be array, but is null"));
    }
    // Of two keys at one position the first read stays.
    Gradient twice;
    twice.FromString(R"({"keys":[[0.5,{"color":[1,0,0],"type":2}],[0.5,{"color":[0,0,1],"type":0}]]})");
    ASSERT_EQ(twice.GetKeys().size(), 1u);
    EXPECT_EQ(twice.GetKeys().at(0.5f).mType, Gradient::kHold);
}

TEST(Gradient, InterpolationBlendsKeysByOrderAndEmptiesTheEditorState)
{
    const Gradient white = MakeGradient({{0.5f, {Gradient::kHold, kWhite}}});
    // The second gradient has no key to pair with the white one, so white blends with the black of
    // an empty gradient: 1 * 0.75 + 0 * 0.25 = 0.75. Position and type stay those of the key.
    const auto blended = white.Interpolate(MakeGradient({}), 0.25);
    const auto& result = dynamic_cast<const Gradient&>(*blended);
    ASSERT_EQ(result.GetKeys().size(), 1u);
    ExpectColorNear(result.GetKeys().at(0.5f).mColor, glm::vec3(0.75f));
    EXPECT_EQ(result.GetKeys().at(0.5f).mType, Gradient::kHold);

    // With the sides swapped the type comes from the empty gradient, which reports kSmooth, and
    // not from the hold key on the other side.
    const auto fromEmpty = MakeGradient({}).Interpolate(white, 0.25);
    EXPECT_EQ(dynamic_cast<const Gradient&>(*fromEmpty).GetKeys().at(0.5f).mType, Gradient::kSmooth);

    Gradient a = MakeGradient({{0.0f, {Gradient::kHold, kBlack}}, {1.0f, {Gradient::kLinear, kWhite}}});
    Gradient::SetActivePointIndex(a, 1);
    const Gradient b = MakeGradient({{0.0f, {Gradient::kSmooth, kWhite}}, {0.5f, {Gradient::kSmooth, kRed}},
                                     {1.0f, {Gradient::kSmooth, kBlack}}});
    // The output is also the first input, so the result must not depend on keys of a that were
    // already overwritten.
    Gradient::Interpolate(0.5, a, b, a);
    ASSERT_EQ(a.GetKeys().size(), 3u);
    ExpectColorNear(a.GetKeys().at(0.0f).mColor, glm::vec3(0.5f));
    EXPECT_EQ(a.GetKeys().at(0.0f).mType, Gradient::kHold);
    // Keys pair by order, not by position: the second keys, white at 1.0 and red at 0.5, meet
    // halfway at 0.75 with colour (1, 0.5, 0.5). The third key of b has no partner and blends its
    // black with the white that a shows at 1.0.
    ExpectColorNear(a.GetKeys().at(0.75f).mColor, {1.0f, 0.5f, 0.5f});
    ExpectColorNear(a.GetKeys().at(1.0f).mColor, glm::vec3(0.5f));
    EXPECT_EQ(a.GetKeys().at(1.0f).mType, Gradient::kLinear);
    // The active point 1 set on a is gone, since an index into the old keys may not fit the
    // blended ones.
    EXPECT_EQ(a.GetInteractInfo(), "");
}

} // namespace
} // namespace qe
