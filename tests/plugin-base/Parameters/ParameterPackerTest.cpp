// The parameter packer: layouts, the packed-parameters part, its JSON form and packing through
// scripts, including every way a script can fail.
#include "PackFixtures.h"
#include "ParameterFakes.h"

#include "PluginBase/Misc/TextFileLoader.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"
#include "PluginBase/Script/JSContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace {

using namespace qe;
using namespace qe::test;
using testing::HasSubstr;
using Type = PluginStatePart::Type;

// Copies the bytes instead of casting the pointer, because data inside a part need not be aligned
// for T. Nothing checks the range, so the caller must keep offset + sizeof(T) within the buffer.
template <class T>
T ReadAt(const uint8_t* data, size_t offset = 0)
{
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

// Runs an action that has to fail and returns the message for matching. An exception of another
// type passes through and fails the test, and an action that does not throw is recorded as a
// failure.
std::string FailureText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& error) {
        EXPECT_EQ(error.GetCode(), kErrInternalStructDamaged);
        return error.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

TEST(ParameterPacker, RefusesLayoutsThatCannotBePacked)
{
    const auto manager = TestManager::Make(json::array({Entry("Checkbox", 1)}));
    // Pairs a pack with part of the expected message. The pack has 16 bytes: a Vec3 takes 16 with
    // its fourth float, so at offset 4 it would end at 20, and five floats also need 20. A null
    // text marks the case where the JSON library's own exception is expected.
    const std::pair<json, const char*> cases[] = {
        {{{"name", "P"}, {"sizeInBytes", 16}, {"members", {Member("a", 0, "Float64")}}}, "Unknown member type of Float64"},
        {{{"name", "P"}, {"sizeInBytes", -4}, {"members", json::array()}}, "negative size"},
        {{{"name", "P"}, {"sizeInBytes", 16}, {"members", {Member("a", 4, "Vec3")}}}, "Member a of pack P"},
        {{{"name", "P"}, {"sizeInBytes", 16}, {"members", {Member("a", -4, "Int32")}}}, "Member a of pack P"},
        {{{"name", "P"}, {"sizeInBytes", 16}, {"members", {Member("a", 0, "Float32", 5)}}}, "Member a of pack P"},
        {{{"name", "P"}, {"sizeInBytes", 16}, {"members", {Member("a", 0, "Int32"), Member("a", 4, "Int32")}}},
         "Member a of pack P is described twice"},
        {{{"name", "P"}, {"sizeInBytes", 16}, {"members", {{"offset", 0}}}}, nullptr},
    };
    for (const auto& [pack, text] : cases) {
        const json description = {{"packs", {pack}}};
        // The null has to be handled before HasSubstr, which needs a real string.
        if (text == nullptr) {
            EXPECT_THROW(ParameterPacker(*manager, description), json::exception);
            continue;
        }
        EXPECT_THAT(FailureText([&] { ParameterPacker packer(*manager, description); }), HasSubstr(text)) << pack;
    }
    // Each copy is a valid pack, so it is the repeated name that is refused.
    const json twice = {{"packs", {SmallPacks()[2], SmallPacks()[2]}}};
    EXPECT_THAT(FailureText([&] { ParameterPacker packer(*manager, twice); }), HasSubstr("Pack Empty is described twice"));
}

TEST(ParameterPacker, PartHeaderIndexesNamesAndBytes)
{
    const auto manager = TestManager::Make(json::array({Entry("Checkbox", 1)}));
    const ParameterPacker packer(*manager, json{{"packs", SmallPacks()}});
    PluginState state;
    {
        // The block ends the part packer's life before the state is read.
        PluginStatePacker part(state, Type::PackedParameters);
        packer.PackHeader(part);
    }
    // The part begins 184 bytes into the state, behind the state's own header. Offsets inside the
    // part count from this point.
    const uint8_t* part = state.GetPtr() + 184;
    EXPECT_EQ(ReadAt<uint64_t>(part), 3u);
    // The part starts with an 8-byte count and one 32-byte entry for each of the three packs, so
    // the names begin at 8 + 3 * 32 = 104.
    const uint64_t names = 8 + 3 * 32;
    // Each row is name offset, name length, data offset and data size. The names take 7 + 6 + 5 =
    // 18 bytes, so the data begins at 122. Arrays follows the 128 bytes of Scalars at 250, and
    // Empty follows the 48 bytes of Arrays at 298.
    const uint64_t expected[3][4] = {{names, 7, names + 18, 128}, {names + 7, 6, names + 18 + 128, 48},
                                     {names + 13, 5, names + 18 + 176, 8}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(ReadAt<uint64_t>(part, 8 + 32 * i + 8 * k), expected[i][k]) << i << " " << k;
    // The names stand together without separators, which is why the entries carry lengths.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(part + names), 18), "ScalarsArraysEmpty");
    // The size covers header, names and data: 122 + 184 = 306 bytes.
    EXPECT_EQ(packer.GetPartSize(), names + 18 + 184);

    // This 184 is the sum of the pack sizes, 128 + 48 + 8, and equals the start of the part by
    // coincidence.
    state.IncreaseLengthBy(184); // the pack bytes, as a writer appends them
    // PackHeader writes the index without the data, so the recorded size has to grow as well.
    // Otherwise the entries would point past the end of the part and the reader below would refuse
    // it.
    state.GetHeader().mPackedParameters.mSize += 184;
    const PackedParameters packed(state.MakeUnpacker().MakePart(Type::PackedParameters));
    EXPECT_EQ(packed.GetStructInfoByName("Arrays").mSize, 48u);
    EXPECT_EQ(packed.GetStructInfo(2).mData, state.GetPtr() + 184 + names + 18 + 176);
    // An index past the end gives the standard library's exception, while an unknown name gives
    // the plugin's own.
    EXPECT_THROW(packed.GetStructInfo(3), std::out_of_range);
    EXPECT_THROW(packed.GetStructInfoByName("Missing"), Exception);
    EXPECT_NO_THROW(PackedParameters::CheckStructSize(48, 48));
    // The requested size comes first and the size in the part second: asking for 256 bytes of a
    // 48-byte pack must fail.
    EXPECT_THROW(PackedParameters::CheckStructSize(256, 48), Exception);
    EXPECT_EQ(packed.GetStructInfoByName("Arrays", 48).mSize, 48u);
    EXPECT_THROW(packed.GetStructInfoByName("Arrays", 256), Exception);
    EXPECT_THROW(packed.GetStructInfoByName("Missing", 1), Exception);

    // A header entry that points past the part is refused, not followed.
    std::memset(state.GetPtr() + 184 + 8 + 32 + 16, 0xff, 8);
    // The overwritten field is the data offset of the second entry, now the largest 64-bit value.
    // Adding the size of 48 wraps around to 47, so a check that simply compared the sum with the
    // part size would accept it.
    EXPECT_THROW(PackedParameters(state.MakeUnpacker().MakePart(Type::PackedParameters)), Exception);
}

TEST(PackedStruct, ReadsValuesOnlyWithinItsBytes)
{
    // Three little-endian values of four bytes: the integer 1, the float 1.0 (0x3f800000) and the
    // integer 7.
    const uint8_t bytes[12] = {1, 0, 0, 0, 0, 0, 0x80, 0x3f, 7, 0, 0, 0};
    const PackedParameters::PackedStruct pack{bytes, sizeof(bytes)};
    EXPECT_EQ(pack.ReadAt<int32_t>(0), 1);
    EXPECT_EQ(pack.ReadAt<float>(4), 1.0f);
    EXPECT_EQ(pack.ReadAt<int32_t>(8), 7); // the last whole value
    EXPECT_EQ(pack.ReadAt<uint8_t>(11), 0);
    // A four-byte read at 9 would end at 13, one past the end; 12 and 13 start at or after the
    // end. The last offset is 2^64 - 2, where adding 4 wraps to 2 and would look valid to a check
    // by plain addition.
    for (const uint64_t offset : {uint64_t{9}, uint64_t{12}, uint64_t{13}, ~uint64_t{0} - 1})
        EXPECT_THROW(pack.ReadAt<int32_t>(offset), Exception) << offset;
}

TEST(ParameterPacker, DescriptionWithoutPacksGivesAnEightBytePart)
{
    const auto manager = TestManager::Make(json::array({Entry("Checkbox", 1)}));
    // The packs key may be missing altogether, and the packer then has no packs.
    const ParameterPacker packer(*manager, json::object());
    PluginState state;
    {
        PluginStatePacker part(state, Type::PackedParameters);
        packer.PackFromJson(part, json::object());
    }
    // The eight bytes are the pack count, which is zero and has no entries or names after it.
    EXPECT_EQ(state.GetHeader().mPackedParameters.mSize, 8u);
    const PackedParameters packed(state.MakeUnpacker().MakePart(Type::PackedParameters));
    EXPECT_TRUE(packed.GetNames().empty());
    // Starts as null, so the comparison below also shows that dumping turns it into an object when
    // there is nothing to write.
    json dump;
    packer.DumpToJson(packed, dump);
    EXPECT_EQ(dump, json::object());
}

TEST(ParameterPacker, ArrayMembersFromJsonAreCheckedAndFilled)
{
    const auto manager = TestManager::Make(json::array({Entry("Checkbox", 1)}));
    const ParameterPacker packer(*manager, json{{"packs", SmallPacks()}});
    // Packs the Arrays struct alone, without a part header, so the returned bytes start with the
    // struct's first member. They are copied out because the state ends with the call.
    const auto pack = [&](const json& arrays) {
        PluginState state;
        PluginStatePacker part(state, Type::PackedParameters);
        packer.PackStructFromJson(arrays, "Arrays", packer.GetPack("Arrays"), part);
        return std::vector<uint8_t>(state.GetPtr() + 184, state.GetPtr() + state.GetSize());
    };
    // A single number fills the whole array, so curve becomes four times 0.75. Within an array,
    // true becomes 1 and -5.9 is cut toward zero to -5. The one Vec4 of colors is given as four
    // plain numbers.
    const std::vector<uint8_t> filled = pack({{"curve", 0.75}, {"ids", {true, -5.9}}, {"colors", {1, 2, 3, 4}}});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadAt<float>(filled.data(), 4 * i), 0.75f);
    EXPECT_EQ(ReadAt<int32_t>(filled.data(), 16), 1);
    EXPECT_EQ(ReadAt<int32_t>(filled.data(), 20), -5);
    // An array has to match the length exactly; two values for four places are not repeated or
    // padded.
    EXPECT_THAT(FailureText([&] { pack({{"curve", {1, 2}}, {"ids", 0}, {"colors", 0}}); }),
                HasSubstr("Member curve of struct Arrays must be of size 4 but not of 2)."));
    // A bool is accepted as an element, as in ids above, but not as the one value that fills an
    // array.
    EXPECT_THAT(FailureText([&] { pack({{"curve", true}, {"ids", 0}, {"colors", 0}}); }),
                HasSubstr("Member curve of struct Arrays must be an array or number."));
    // A wrong element type inside the array surfaces as the library's type_error, so FailureText
    // would not catch it.
    EXPECT_THROW(pack({{"curve", {1, 2, "3", 4}}, {"ids", 0}, {"colors", 0}}), json::type_error);
}

// Scripts registered for the packer's script tests; "Pack.js" defines the pack objects.
constexpr std::string_view kPackObjects =
    "var Scalars = {flag: false, count: 0, weight: 0.0, uv: new vec2(0, 0), center: new vec3(0, 0, 0),"
    " color: new vec4(0, 0, 0, 0), transform: new mat4x4()};"
    "var Arrays = {curve: new Float32Array(4), ids: new Int32Array(2), colors: new Float32Array(4)};"
    "var Empty = {};";

// Packs parameter values through scripts. Scripts and sourceParameter name a parameter by its
// index in the list below, not by its unique id: g.Get(5) reads the FloatSlider with id 21, and
// index 3 is the Point3 with id 10. Changing the order of the entries therefore changes what the
// tests read.
class ScriptPacking : public testing::Test {
protected:
    ScriptPacking()
        : mManager(TestManager::Make(json::array({Entry("Checkbox", 1), IntSliderEntry(2),
                                                  FloatSlider(3), Point3(10),
                                                  IntSliderEntry(20, {{"skipAPI", {"AE"}}}), FloatSlider(21)})))
        , mGetter(*mManager, mValues)
    {
        mValues.mBools[1] = true;
        mValues.mInts[2] = 12;
        mValues.mDoubles[3] = 2.5;
        // Belongs to the skipped slider. Being nonzero, it would show in the packed bytes if the
        // value were read after all.
        mValues.mInts[20] = 99;
        mValues.mDoubles[21] = 4.0;
    }

    // Packs with `functionScript` defining "Finish", the Scalars pack's function.
    PluginState Pack(const std::string& functionScript, json packs = nullptr) const
    {
        // Null asks for the usual set: Finish as the function of Scalars, with flag, count, weight
        // and center loaded from the parameters 0 to 3. Member 3, uv, gets no source, so members
        // and parameters do not run in step.
        if (packs.is_null()) {
            packs = SmallPacks();
            packs[0]["scriptFunction"] = "Finish";
            packs[0]["members"][0]["sourceParameter"] = 0;
            packs[0]["members"][1]["sourceParameter"] = 1;
            packs[0]["members"][2]["sourceParameter"] = 2;
            packs[0]["members"][4]["sourceParameter"] = 3;
        }
        // Stored in the fixture, so the text lives on beside the loader it is registered with.
        mFunctionScript = functionScript;
        // Replaces the loader of an earlier call, so a test can pack with one script after another
        // under the same file name. The empty callback registers nothing.
        mLoader.emplace([](TextFileLoader&) {});
        mLoader->Register("Pack.js", kPackObjects);
        mLoader->Register("Finish.js", mFunctionScript);
        // Finish.js can come before Pack.js because a function body looks up Scalars and Arrays
        // when it is called, and by then both files have run.
        const ParameterPacker packer(*mManager, json{{"packs", packs}, {"packJSFilenames", {"Finish.js", "Pack.js"}}},
                                     &*mLoader);
        return PackWith(packer);
    }

    // Packs into a new state with a packer the caller keeps, for tests that need several renders
    // from the same packer.
    PluginState PackWith(const ParameterPacker& packer) const
    {
        PluginState state;
        PluginStatePacker part(state, Type::PackedParameters);
        packer.PackFromGetter(part, mGetter);
        return state;
    }

    // Gives the message of a pack that must fail. The state it would produce is not needed.
    std::string PackFailure(const std::string& functionScript, json packs = nullptr) const
    {
        return FailureText([&] { Pack(functionScript, std::move(packs)); });
    }

    // Declared before the getter, which is constructed from the manager and the values. Members
    // are initialized in this order, so moving mGetter up would hand it a null manager.
    std::unique_ptr<TestManager> mManager;
    FakeValues mValues;
    FakeGetter mGetter;
    // Mutable, like the script text below, because Pack is const but sets up a loader on each
    // call.
    mutable std::optional<TextFileLoader> mLoader;
    mutable std::string mFunctionScript;
};

TEST_F(ScriptPacking, LoadsMembersRunsTheFunctionAndWritesTheBytes)
{
    // The script uses loaded members, so they must be filled before it runs: weight becomes 2.5 *
    // 2 + 4 = 9, and color.w takes the count of 12. It also writes into Arrays, a pack that comes
    // later.
    const PluginState state = Pack("function Finish(g) {"
                                   "  Scalars.weight = Scalars.weight * 2 + g.Get(5);"
                                   "  Scalars.uv.x = g.Get(1); Scalars.color.w = Scalars.count;"
                                   "  Scalars.transform.setIdentity(); Arrays.curve[3] = 7; }");
    const PackedParameters packed(state.MakeUnpacker().MakePart(Type::PackedParameters));
    const uint8_t* scalars = packed.GetStructInfoByName("Scalars").mData;
    // A Bool takes four bytes in the pack and is read as an int.
    EXPECT_EQ(ReadAt<int32_t>(scalars, 0), 1);
    EXPECT_EQ(ReadAt<int32_t>(scalars, 4), 12);
    EXPECT_EQ(ReadAt<float>(scalars, 8), 2.5f * 2 + 4.0f);
    EXPECT_EQ(ReadAt<glm::vec2>(scalars, 16), glm::vec2(12.0f, 0.0f));
    EXPECT_EQ(ReadAt<glm::vec4>(scalars, 32), glm::vec4(mGetter.GetVec3(3), 0.0f)) << "a Vec3 writes 0 as its fourth float";
    EXPECT_EQ(ReadAt<glm::vec4>(scalars, 48), glm::vec4(0.0f, 0.0f, 0.0f, 12.0f));
    // The identity matrix equals its transpose, so this does not show whether rows or columns come
    // first.
    EXPECT_EQ(ReadAt<glm::mat4>(scalars, 64), glm::mat4(1.0f));
    const uint8_t* arrays = packed.GetStructInfoByName("Arrays").mData;
    EXPECT_EQ(ReadAt<float>(arrays, 12), 0.0f) << "a pack's members are reset when their own pack is filled";
    EXPECT_EQ(packed.GetStructInfoByName("Empty").mSize, 8u);
}

TEST_F(ScriptPacking, SkippedSourcesPackAsZeroAndReadAsNull)
{
    json packs = SmallPacks();
    packs[0]["scriptFunction"] = "Finish";
    packs[0]["members"][1]["sourceParameter"] = 4; // the skipped IntSlider
    // Get has to return a real null for the skipped parameter. The strict comparison gives false
    // for undefined or 0, and flag would then pack as 0.
    const PluginState state = Pack("function Finish(g) { Scalars.flag = g.Get(4) === null; }", packs);
    const PackedParameters packed(state.MakeUnpacker().MakePart(Type::PackedParameters));
    EXPECT_EQ(ReadAt<int32_t>(packed.GetStructInfoByName("Scalars").mData, 4), 0);
    EXPECT_EQ(ReadAt<int32_t>(packed.GetStructInfoByName("Scalars").mData, 0), 1);
}

TEST_F(ScriptPacking, ScriptFailuresBecomeExceptionsWithTheirMessages)
{
    // Finish belongs to Scalars, but several cases damage Arrays, which is packed later: replacing
    // an array object lasts until then, although its elements are reset. Errors thrown by the
    // function carry the text of the failed call. The getter on weight throws later, when the
    // packer reads the member, and so has a different prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"function Finish(g) { throw new Error('no'); }", "Failed to call duk_pcall(script, 1): Error: no"},
        {"function Finish(g) { throw undefined; }", "Failed to call duk_pcall(script, 1): undefined"},
        {"function Finish(g) { Scalars.center = [1, 2, 3]; }", "Member center of struct Scalars must be a vec3 object"},
        {"function Finish(g) { Scalars.transform = new vec4(); }", "Member transform of struct Scalars must be a mat4x4"},
        {"function Finish(g) { Arrays.curve = new Float32Array(3); }",
         "Member curve of struct Arrays expected to be of length 4 but has 3."},
        {"function Finish(g) { Arrays.ids = new Float64Array(2); }", "Member ids of struct Arrays must be of type Int32Array."},
        {"function Finish(g) { Arrays.curve = new Float32Array(0); }", "Member curve of struct Arrays is an empty typed array."},
        {"function Finish(g) { Arrays.colors = [1, 2, 3, 4]; }", "Member colors of struct Arrays must be of type Float32Array."},
        {"function Finish(g) { Arrays = 5; }", "Struct Arrays has no script object."},
        {"function Finish(g) { Object.defineProperty(Scalars, 'weight', {get: function() { throw 3; }}); }",
         "Failed to pack the parameters: 3"},
        {"function Finish(g) { kept = g; } function Other() {}", nullptr},
    };
    for (const auto& [script, text] : cases) {
        if (text == nullptr)
            continue;
        EXPECT_THAT(PackFailure(script), HasSubstr(text)) << script;
    }
    // With an array size of 0, curve is a scalar, and the empty array it holds is not an error.
    // The expected message names the member more, which the script object lacks, so packing must
    // have got past curve.
    EXPECT_THAT(PackFailure("function Finish(g) { Arrays.curve = new Float32Array(0); }", [] {
                    json packs = SmallPacks();
                    packs[1]["members"][0]["arraySize"] = 0; // a scalar
                    packs[1]["members"].push_back(Member("more", 32, "Float32", 2));
                    packs[0]["scriptFunction"] = "Finish";
                    return packs;
                }()),
                HasSubstr("Member more of struct Arrays"));
}

// A script that leaves a scalar member holding another type does not fail the frame.
TEST_F(ScriptPacking, ScalarsOfAnotherTypePackAsFalseZeroAndNaN)
{
    // Expected flag and count for each script; weight must be NaN in all four. Values count by
    // their script type and are not converted: the number 1 is not a true flag, and '7' and true
    // are both a count of 0, though JSON input turns true into 1. A real number is cut toward
    // zero, -7.9 to -7.
    const struct {
        const char* script;
        int32_t flag;
        int32_t count;
    } cases[] = {
        {"function Finish(g) { Scalars.flag = 1; Scalars.count = '7'; Scalars.weight = 'heavy'; }", 0, 0},
        {"function Finish(g) { Scalars.flag = 'true'; Scalars.count = undefined; Scalars.weight = null; }", 0, 0},
        {"function Finish(g) { Scalars.flag = {}; Scalars.count = true; Scalars.weight = [2]; }", 0, 0},
        {"function Finish(g) { Scalars.flag = true; Scalars.count = -7.9; Scalars.weight = {}; }", 1, -7},
    };
    for (const auto& c : cases) {
        const PluginState state = Pack(c.script);
        const PackedParameters packed(state.MakeUnpacker().MakePart(Type::PackedParameters));
        const uint8_t* scalars = packed.GetStructInfoByName("Scalars").mData;
        EXPECT_EQ(ReadAt<int32_t>(scalars, 0), c.flag) << c.script;
        EXPECT_EQ(ReadAt<int32_t>(scalars, 4), c.count) << c.script;
        // NaN is not equal to itself, so EXPECT_EQ could not test this.
        EXPECT_TRUE(std::isnan(ReadAt<float>(scalars, 8))) << c.script;
    }
}

TEST_F(ScriptPacking, ReaderKeptByAScriptFailsInTheNextRender)
{
    json packs = SmallPacks();
    packs[0]["scriptFunction"] = "Finish";
    mLoader.emplace([](TextFileLoader&) {});
    mLoader->Register("Pack.js", kPackObjects);
    // The first render just keeps its reader. The second one calls it before replacing it, which
    // works as a test because global script variables survive from one render to the next.
    mLoader->Register("Finish.js", "var kept = null; function Finish(g) {"
                                   "  if (kept !== null) { Scalars.weight = kept.Get(2); } kept = g; }");
    // One packer serves both renders; a second packer would start with kept set to null and miss
    // the failure.
    const ParameterPacker packer(*mManager, json{{"packs", packs}, {"packJSFilenames", {"Finish.js", "Pack.js"}}},
                                 &*mLoader);
    EXPECT_NO_THROW(PackWith(packer));
    EXPECT_THAT(FailureText([&] { PackWith(packer); }), HasSubstr("used after the render"));
}

TEST_F(ScriptPacking, ContextWhoseScriptsFailedIsNotUsedAgain)
{
    mLoader.emplace([](TextFileLoader&) {});
    mLoader->Register("Pack.js", kPackObjects);
    mLoader->Register("Broken.js", "var x = 1; throw new Error('load');");
    // Constructing the packer must not run the scripts, since an exception here would be outside
    // FailureText. They are loaded by the first pack.
    const ParameterPacker packer(*mManager, json{{"packs", SmallPacks()}, {"packJSFilenames", {"Pack.js", "Broken.js"}}},
                                 &*mLoader);
    // Pack.js has already run when Broken.js throws, so a context kept from the first attempt
    // would hold usable pack objects. The second attempt must repeat the load error instead of
    // packing with a half-loaded context.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THAT(FailureText([&] { PackWith(packer); }),
                    HasSubstr("Failed to call duk_pcall(*context, 0): Error: load"))
            << "attempt " << attempt << " loads the scripts again";
    }
}

TEST_F(ScriptPacking, EachThreadMakesOneContext)
{
    mLoader.emplace([](TextFileLoader&) {});
    mLoader->Register("Pack.js", kPackObjects);
    // Counts how often the file has run in the same context: a new context starts at 1, and a
    // second load into it would give 2.
    mLoader->Register("Count.js", "var loads = (typeof loads === 'number') ? loads + 1 : 1;");
    // These packs name no source parameter. A Bool source would make both threads append to the
    // getter's mReads, which has no lock.
    const ParameterPacker packer(*mManager, json{{"packs", SmallPacks()}, {"packJSFilenames", {"Count.js", "Pack.js"}}},
                                 &*mLoader);
    const auto packTwice = [&] {
        PackWith(packer);
        PackWith(packer);
    };
    // Both threads use the one packer at the same time and pack twice, so its handling of contexts
    // is tried both for the first use and for reuse.
    std::thread first(packTwice);
    std::thread second(packTwice);
    first.join();
    second.join();
    // The main thread packs after the others have ended and must get a context of its own.
    PackWith(packer);
    JSContext& mine = packer.GetScript();
    EXPECT_EQ(&mine, &packer.GetScript());
    // Checks the main thread's context. A count above 1 would mean that its scripts were loaded
    // again, or that it had been shared with another thread and reloaded; the script error then
    // fails the test.
    mine.Run("Check.js", "if (loads !== 1) throw new Error('loaded ' + loads);");
}

} // namespace
