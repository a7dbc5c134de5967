// The JSON form of a plug-in state: dumps and their replay.
#include "Parameters/PackFixtures.h"
#include "Parameters/ParameterFakes.h"

#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/PluginState.h"
#include "PluginBase/PluginStateJson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qe;
using namespace qe::test;
using Type = PluginStatePart::Type;

// Every test gets a fresh fixture, with a parameter manager and a packer that knows the packs of
// SmallPacks. MakeFullState turns a JSON form of those packs into a state with nearly all its
// parts filled; the tests dump that state, change the dump or the state, and replay it through the
// same packer.
class PluginStateJson : public testing::Test {
protected:
    PluginStateJson()
        : mManager(TestManager::Make(json::array({Entry("Checkbox", 1)})))
        , mPacker(*mManager, json{{"packs", SmallPacks()}})
    {
    }

    // A full state: camera, two lights, packs from a JSON form, JSON parts and three binary bytes.
    PluginState MakeFullState(const json& packs) const
    {
        PluginState state;
        state.GetHeader().mNeedCamera = 1;
        CameraInfo& camera = state.GetHeader().mCamera;
        // Sixteen different values, so a transposed or shifted matrix would show after a replay:
        // mView[1][2] is 6.5 and mView[2][1] is 9.5.
        for (int i = 0; i < 16; ++i)
            camera.mView[i / 4][i % 4] = static_cast<float>(i) + 0.5f;
        camera.mCameraType = CameraType::Perspective;
        camera.mFocalLength = 1000.0f;
        camera.mNear = 0.1f;
        camera.mFar = 5000.0f;
        state.GetHeader().mNeedLights = 1;
        {
            // Each part is written inside its own scope, so that one packer is gone before the
            // next part begins; the bytes appended meanwhile belong to that part.
            PluginStatePacker packer(state, Type::Lights);
            LightInfo spot;
            spot.mType = LightType::Spot;
            spot.mColor = {1.0f, 0.5f, 0.25f, 1.0f};
            spot.mDirection = {0.0f, 0.0f, 1.0f, 0.0f};
            spot.mFalloffType = LightFalloff::Smooth;
            LightInfo newer;
            // A light type beyond the named ones used here. It dumps as null, and null reads back
            // as 4, so the value survives a replay.
            newer.mType = static_cast<LightType>(4);
            state.AppendBytes(&spot, sizeof(spot));
            state.AppendBytes(&newer, sizeof(newer));
        }
        {
            PluginStatePacker packer(state, Type::PackedParameters);
            mPacker.PackFromJson(packer, packs);
        }
        {
            PluginStatePacker packer(state, Type::Draw);
            // The length is given without the literal's closing zero: the part holds exactly the
            // 15 characters of the JSON text.
            state.AppendBytes(R"({"Model1":[97]})", 15);
        }
        {
            PluginStatePacker packer(state, Type::DrawBinary);
            // The byte 0xff is above 127, so a reading of the bytes as signed characters would
            // give -1 instead of 255.
            state.AppendBytes("\x01\x02\xff", 3);
        }
        return state;
    }

    // The form covers scalars, arrays and a pack without members. The curve's third value is a
    // float different from 0.5 but within 1e-5 of it, so it is lost when the array collapses; for
    // ids, one number stands for the whole array.
    static json Packs()
    {
        return {{"Scalars",
                 {{"flag", true},
                  {"count", -3},
                  {"weight", 0.25},
                  {"uv", {1, 2}},
                  {"center", {1, 2, 3}},
                  {"color", {1, 2, 3, 4}},
                  {"transform", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}}}},
                {"Arrays", {{"curve", {0.5, 0.5, 0.5000001, 0.5}}, {"ids", 9}, {"colors", {1, 1, 1, 1}}}},
                {"Empty", json::object()}};
    }

    // Declared before the packer, which is built from it: members are made in this order and
    // destroyed in the reverse one.
    std::unique_ptr<TestManager> mManager;
    ParameterPacker mPacker;
};

// Dumps a state, sends the dump through text, replays it, and compares the result both as a dump
// and as bytes. The two comparisons differ in strength: equal dumps can hide a collapsed array
// value or a pre-draw part that was empty.
TEST_F(PluginStateJson, FullStateRoundTripsByteForByte)
{
    const PluginState state = MakeFullState(Packs());
    const json dump = state.MakeUnpacker().DumpJson(mPacker);
    EXPECT_EQ(dump.at("Camera").at("CameraType"), "Perspective");
    // The aperture flag is left at zero by MakeFullState, and the aperture keys are then left out.
    EXPECT_FALSE(dump.at("Camera").contains("HorizontalAperture"));
    EXPECT_EQ(dump.at("Lights").at(0).at("mType"), "Spot");
    EXPECT_TRUE(dump.at("Lights").at(1).at("mType").is_null()) << "light type 4 has the name null";
    EXPECT_EQ(dump.at("Lights").at(0).at("mFalloffType"), "Smooth");
    // MakeFullState writes no pre-draw part, and a part of no bytes dumps as null.
    EXPECT_TRUE(dump.at("PreDraw").is_null());
    EXPECT_EQ(dump.at("Draw").at("Model1"), json::array({97}));
    EXPECT_EQ(dump.at("PackedParameters").at("Scalars").at("flag"), 1) << "a Bool dumps as an integer";
    EXPECT_EQ(dump.at("PackedParameters").at("Arrays").at("ids"), 9) << "identical values collapse";
    EXPECT_EQ(dump.at("PackedParameters").at("Arrays").at("curve"), 0.5) << "values within 1e-5 of the first collapse";

    const json text = json::parse(dump.dump()); // as a state dump file holds it
    const PluginState replay = MakePluginStateFromJson(text, mPacker);
    // Holds even though the pre-draw bytes differ, since an empty part and the text "null" both
    // dump as null.
    EXPECT_EQ(replay.MakeUnpacker().DumpJson(mPacker), dump);
    // Only the empty pre-draw part differs: it comes back holding "null".
    const PluginStatePart preDraw = replay.MakeUnpacker().MakePart(Type::PreDraw);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(preDraw.mData), preDraw.mSize), "null");
    // Compared as bytes, so floats such as 0.1f must come through the decimal text unchanged. The
    // apertures are not in the dump, but they were zero and come back as zero.
    EXPECT_EQ(std::memcmp(&replay.GetHeader().mCamera, &state.GetHeader().mCamera, sizeof(CameraInfo)), 0);
    // The other parts come back byte for byte; of the packs, only the collapsed curve's third
    // value changed, to the first.
    const PluginState expected = MakeFullState([] {
        json packs = Packs();
        packs["Arrays"]["curve"] = 0.5;
        return packs;
    }());
    // The pre-draw part is left out of the list because it is the one that differs, as checked
    // above.
    for (const Type type : {Type::Lights, Type::PackedParameters, Type::Draw, Type::DrawBinary}) {
        const PluginStatePart a = expected.MakeUnpacker().MakePart(type);
        const PluginStatePart b = replay.MakeUnpacker().MakePart(type);
        // The sizes must agree before the bytes are compared, or memcmp could read past the
        // shorter part.
        ASSERT_EQ(a.mSize, b.mSize) << static_cast<int>(type);
        EXPECT_EQ(std::memcmp(a.mData, b.mData, a.mSize), 0) << static_cast<int>(type);
    }
}

// The distance is measured from the first value, not between neighbours, and a single value
// outside it keeps the whole array.
TEST_F(PluginStateJson, AnArrayDumpsAsOneNumberOnlyWhenAllItsValuesAreWithin1e5OfTheFirst)
{
    // The first curve strays by 9.9e-6 to either side and collapses. The second strays by 2e-5 in
    // the middle, the third by 2e-5 at the last place only. The pair -7 and 7 has equal
    // magnitudes, so a comparison that dropped the sign would collapse it wrongly.
    const struct {
        json curve;
        json ids;
        bool collapses;
    } cases[] = {
        {{0.25, 0.2500099, 0.2499901, 0.25}, {4, 4}, true},
        {{0.25, 0.25, 0.25002, 0.25}, {4, 5}, false},
        {{-1.0, -1.0, -1.0, -0.99998}, {-7, 7}, false},
    };
    for (const auto& c : cases) {
        json packs = Packs();
        packs["Arrays"]["curve"] = c.curve;
        packs["Arrays"]["ids"] = c.ids;
        // The arrays are copied out in this one statement, while the temporary state and its dump
        // still exist.
        const json arrays = MakeFullState(packs).MakeUnpacker().DumpJson(mPacker).at("PackedParameters").at("Arrays");
        EXPECT_EQ(arrays.at("curve").is_number(), c.collapses) << c.curve;
        EXPECT_EQ(arrays.at("ids").is_number(), c.collapses) << c.ids;
        if (c.collapses) {
            // The number written is the first value itself, not a mean of the array.
            EXPECT_EQ(arrays.at("curve"), static_cast<double>(0.25f));
        }
    }
}

// With the flag set, both apertures go into the dump and come back from it: 36 is checked in the
// dump, 24 in the replayed header.
TEST_F(PluginStateJson, ApertureKeysOnlyWithApertureCameras)
{
    PluginState state = MakeFullState(Packs());
    state.GetHeader().mCamera.mUseNukeParameters = 1;
    state.GetHeader().mCamera.mNuke = {36.0f, 24.0f};
    const json dump = state.MakeUnpacker().DumpJson(mPacker);
    EXPECT_EQ(dump.at("Camera").at("HorizontalAperture"), 36.0);
    const PluginState replay = MakePluginStateFromJson(dump, mPacker);
    EXPECT_EQ(replay.GetHeader().mCamera.mNuke.mVerticalAperture, 24.0f);
}

// A dump of another version may hold names and values this one does not know: they read and
// write as the first entry of their table.
TEST_F(PluginStateJson, EnumerationsOutsideTheirTablesTakeTheFirstEntry)
{
    // Starts from the JSON of a default light, so that only the fields changed below can cause a
    // different reading.
    json light = LightInfo();
    EXPECT_EQ(light.at("mType"), "None");
    light["mType"] = "Laser";
    // A number where a name is expected is treated like an unknown name, not as the enumerator's
    // value.
    light["mFalloffType"] = 7;
    EXPECT_EQ(light.get<LightInfo>().mType, LightType::None);
    EXPECT_EQ(light.get<LightInfo>().mFalloffType, LightFalloff::None);
    EXPECT_EQ(json("Fisheye").get<CameraType>(), CameraType::None);
    EXPECT_EQ(json(static_cast<LightFalloff>(9)), "None");
    EXPECT_EQ(json(static_cast<LightType>(12)), "None");
    EXPECT_EQ(json(static_cast<CameraType>(-3)), "None");
    // Null is a known name, that of light type 4, and so does not fall back to None.
    EXPECT_EQ(json(nullptr).get<LightType>(), static_cast<LightType>(4));

    // The same rule through a whole replay: unknown names in a camera and a light do not make the
    // dump fail.
    json dump = MakeFullState(Packs()).MakeUnpacker().DumpJson(mPacker);
    dump["Camera"]["CameraType"] = "Fisheye";
    dump["Lights"][0]["mType"] = "Area";
    const PluginState replay = MakePluginStateFromJson(dump, mPacker);
    EXPECT_EQ(replay.GetHeader().mCamera.mCameraType, CameraType::None);
    EXPECT_EQ(replay.MakeUnpacker().GetLights()[0].mType, LightType::None);

    light = LightInfo();
    // Only an unknown value falls back; a missing key is an error, even if all the other fields
    // are there.
    light.erase("mConeAngle");
    EXPECT_THROW(light.get<LightInfo>(), json::out_of_range);
}

TEST_F(PluginStateJson, ReplayChecksWhatItReads)
{
    const json dump = MakeFullState(Packs()).MakeUnpacker().DumpJson(mPacker);
    // Each call parses the dump anew and changes one place, so no change carries over to the next
    // check.
    const auto replayWith = [&](const json::json_pointer& where, const json& value) {
        json changed = json::parse(dump.dump());
        changed[where] = value;
        return MakePluginStateFromJson(changed, mPacker);
    };
    // A number in place of the matrix and an array that is too short fail with different errors of
    // the JSON library.
    EXPECT_THROW(replayWith("/Camera/View"_json_pointer, 5), json::type_error);
    EXPECT_THROW(replayWith("/Camera/View"_json_pointer, json::array({1, 2})), json::out_of_range);
    EXPECT_THROW(replayWith("/PackedParameters/Scalars/count"_json_pointer, 3e9), Exception)
        << "numbers outside the int32 range are refused, not wrapped";
    // One below the smallest int32. The dump holds ids as the single number 9, so this also checks
    // the range of a number that stands for a whole array.
    EXPECT_THROW(replayWith("/PackedParameters/Arrays/ids"_json_pointer, -2147483649.0), Exception);
    // One more than a byte can hold.
    EXPECT_THROW(replayWith("/DrawBinary/bytes/0"_json_pointer, 256), Exception);
    // An empty list is valid and gives a part of no bytes.
    EXPECT_EQ(replayWith("/Lights"_json_pointer, json::array()).MakeUnpacker().MakePart(Type::Lights).mSize, 0u);
}

} // namespace
