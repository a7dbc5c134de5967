// The render state the frame makes from the effect's answers, inside a host call: the parts asked
// for in ascending order, the effect's camera and lights needs, and a part type it does not know.
#include "HostBridgeFixture.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/PluginState.h"

#include <cstring>
#include <optional>

namespace brimlow::test {
namespace {

using Type = qe::PluginStatePart::Type;

// Runs MakeState through the probe effect. The fixture resets the probe for each test, so answers
// set in one test do not reach the next.
class MakeStateTest : public HostBridgeTest {
protected:
    // The state MakeState makes inside a host call, with the effect operations it called; none
    // when the call failed (`failure` then holds the host's result).
    std::optional<qe::PluginState> MakeState(const std::vector<Type>& parts, host::CallResult* failure = nullptr)
    {
        // Several states are made within one test, so the record starts empty and holds the
        // operations of this call alone.
        Probe().calls.clear();
        std::optional<qe::PluginState> state;
        // An exception inside the body becomes the host's error result and skips the assignment,
        // so the state stays empty on failure.
        const host::CallResult result = Inside([&](qe::PluginBase& plugin) {
            const auto current = plugin.MakeParameterCurrentValueGetter();
            const auto temporal = plugin.MakeParameterTemporalValueGetter();
            state = plugin.MakeState(*current, *temporal, parts);
        });
        // A caller that passes `failure` expects an error and checks it itself; without it, any
        // error fails the test here.
        if (failure != nullptr)
            *failure = result;
        else
            EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
        return state;
    }

    // The part's bytes, copied by pointer and size, since a part carries its own length and needs
    // no terminating zero.
    static std::string Text(const qe::PluginState& state, Type type)
    {
        const qe::PluginStatePart part = state.MakeUnpacker().MakePart(type);
        return {reinterpret_cast<const char*>(part.mData), part.mSize};
    }
};

TEST_F(MakeStateTest, PartsAreWrittenInAscendingOrderEachAsOftenAsAskedFor)
{
    const std::string preDraw = R"({"part":"PreDraw"})";
    const std::string draw = R"({"part":"Draw"})";
    {
        const auto state = MakeState({Type::PreDraw});
        ASSERT_TRUE(state);
        EXPECT_EQ(Probe().calls, std::vector<std::string>{"PreDraw"});
        EXPECT_EQ(state->GetHeader().mNeedCamera, 0);
        // Part data starts at byte 184, behind the header, so the 18 characters of the pre-draw
        // text give a state of 202 bytes.
        EXPECT_EQ(state->GetHeader().mPreDraw.mOffset, 184u);
        EXPECT_EQ(state->GetSize(), 184u + preDraw.size()) << "nothing but the pre-draw part";
    }
    {
        // Listed out of order on purpose: the calls and offsets below follow the order Camera,
        // PackedParameters, PreDraw, DrawBinary.
        const auto state = MakeState({Type::DrawBinary, Type::Camera, Type::PackedParameters, Type::PreDraw});
        ASSERT_TRUE(state);
        EXPECT_EQ(Probe().calls, (std::vector<std::string>{"NeedCamera", "PreDraw", "DrawBinary"}));
        const qe::PluginStateData& header = state->GetHeader();
        EXPECT_EQ(header.mNeedCamera, 1);
        EXPECT_EQ(header.mCamera.mCameraType, qe::CameraType::Perspective) << "the composition's camera";
        // The camera lies in the header itself and takes no room behind it, so the packed
        // parameters come first at 184. PreDraw then starts at 460884 and DrawBinary, 18 bytes on,
        // at 460902.
        EXPECT_EQ(header.mPackedParameters.mOffset, 184u);
        EXPECT_EQ(header.mPackedParameters.mSize, 460700u);
        EXPECT_EQ(header.mPreDraw.mOffset, 184u + 460700u);
        EXPECT_EQ(Text(*state, Type::PreDraw), preDraw);
        EXPECT_EQ(header.mDrawBinary.mOffset, header.mPreDraw.mOffset + preDraw.size());
        EXPECT_EQ(Text(*state, Type::DrawBinary), "\x05");
        // Lights were not asked for: the effect is not even asked whether it needs them, and the
        // header's entry stays zero.
        EXPECT_EQ(header.mNeedLights, 0);
        EXPECT_EQ(header.mLights.mSize, 0u);
    }
    {
        // A type listed twice is written twice; the header points at the second.
        const auto state = MakeState({Type::Draw, Type::Lights, Type::Draw});
        ASSERT_TRUE(state);
        EXPECT_EQ(Probe().calls, (std::vector<std::string>{"NeedLights", "Draw", "Draw"}));
        const qe::PluginStateData& header = state->GetHeader();
        EXPECT_EQ(header.mNeedLights, 1);
        EXPECT_EQ(state->MakeUnpacker().GetLights().size(), 1u) << "the composition's light";
        // One light and the first 15-byte draw text lie before the second draw text, the one the
        // header names; the total size counts both texts.
        EXPECT_EQ(header.mDraw.mOffset, 184u + sizeof(qe::LightInfo) + draw.size());
        EXPECT_EQ(Text(*state, Type::Draw), draw);
        EXPECT_EQ(state->GetSize(), 184u + sizeof(qe::LightInfo) + 2 * draw.size());
    }
}

TEST_F(MakeStateTest, AnEffectWithoutCameraOrLightsGetsNeither)
{
    Probe().needCamera = false;
    Probe().needLights = false;
    const auto state = MakeState({Type::Camera, Type::Lights});
    ASSERT_TRUE(state);
    // Asking for a part still puts the question to the effect; its answer of no is what keeps the
    // part out.
    EXPECT_EQ(Probe().calls, (std::vector<std::string>{"NeedCamera", "NeedLights"}));
    const qe::PluginStateData& header = state->GetHeader();
    EXPECT_EQ(header.mNeedCamera, 0);
    const qe::CameraInfo none{};
    EXPECT_EQ(std::memcmp(&header.mCamera, &none, sizeof(none)), 0) << "no camera stored";
    EXPECT_EQ(header.mNeedLights, 0);
    EXPECT_EQ(header.mLights.mOffset, 0u);
    EXPECT_EQ(state->GetSize(), 184u);
}

// The parts are handled in ascending order, so where the unknown type stands in the list does not
// matter: 9 is listed first, yet Camera and PreDraw run before it fails, while -1 fails before
// Lights is reached.
TEST_F(MakeStateTest, APartTypeOutsideZeroToFiveFailsTheCallAfterTheTypesBelowIt)
{
    const struct {
        std::vector<Type> parts;
        int32_t type;
        std::vector<std::string> calls;
    } cases[] = {
        {{static_cast<Type>(6)}, 6, {}},
        {{static_cast<Type>(9), Type::PreDraw, Type::Camera}, 9, {"NeedCamera", "PreDraw"}},
        {{Type::Lights, static_cast<Type>(-1)}, -1, {}},
    };
    for (const auto& c : cases) {
        host::CallResult result;
        EXPECT_FALSE(MakeState(c.parts, &result));
        EXPECT_EQ(result.error, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_NE(result.message.find("\"Unexpected plugin state part type " + std::to_string(c.type) + "\""),
                  std::string::npos)
            << result.message;
        EXPECT_EQ(Probe().calls, c.calls) << c.type;
    }
}

} // namespace
} // namespace brimlow::test
