/*
 * These tests drive the handlers that keep ramps and gradients in host handles, first through
 * direct calls and at the end through the host's selector record. A value enters as text or as a
 * default, becomes a handle, and is then flattened, printed, copied, compared or interpolated. The
 * handles live in the host of the test's InProcessCall, so that object has to exist before the
 * first handler call. The tests own what the handlers return, and the live handle count must be
 * back at 0 at their end, also after a failed call.
 */
#include "support/InProcessCall.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/Handle.h"
#include "PluginBase/Parameters/Custom/AE/ArbHandlerAE.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Ramp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using brimlow::test::InProcessCall;
using qe::ArbHandlerAE;
using qe::Gradient;
using qe::Ramp;
using testing::HasSubstr;

// The value is copied out while the temporary lock still exists. The lock goes at the end of the
// statement, so the caller gets a plain copy and the handle can be disposed of afterwards.
template <class T>
T Read(PF_Handle handle)
{
    return *qe::handle::LockUnique<T>(handle);
}

// A handle holding a ramp with the given keys, made through the handler as the host would.
PF_Handle RampHandle(std::map<float, float> keys)
{
    Ramp ramp;
    ramp.GetKeys() = std::move(keys);
    // 1000 is only an upper bound above the text's length; the text itself ends at its NUL. The
    // caller owns the returned handle and has to dispose of it.
    return ArbHandlerAE<Ramp>::Instance().Scan(1000, ramp.ToString().c_str());
}

// Sends one command through the host's arbitrary-data record.
PF_ArbParamsExtra Extra(PF_ArbitraryFunc selector)
{
    // Zeroed first, so a test fills in just the union member that belongs to its selector.
    PF_ArbParamsExtra extra{};
    extra.which_function = selector;
    return extra;
}

TEST(ArbHandlerAE, FlattenedRampsUnflattenToEqualValues)
{
    InProcessCall call;
    const auto& handler = ArbHandlerAE<Ramp>::Instance();
    const PF_Handle ramp = RampHandle({{0.0f, 0.1f}, {0.5f, 0.9f}, {1.0f, 0.3f}});
    EXPECT_EQ(handler.FlatSize(ramp), 36u);
    std::vector<char> flat(36);
    handler.Flatten(ramp, 36, flat.data());
    const PF_Handle restored = handler.Unflatten(36, flat.data());
    // Equality is by value: these are two separate handles.
    EXPECT_EQ(handler.Compare(ramp, restored), PF_ArbCompare_EQUAL);

    // One differing key value, 0.8 instead of 0.9 at 0.5, is enough to make the ramps unequal.
    const PF_Handle other = RampHandle({{0.0f, 0.1f}, {0.5f, 0.8f}, {1.0f, 0.3f}});
    EXPECT_EQ(handler.Compare(ramp, other), PF_ArbCompare_NOT_EQUAL);
    for (PF_Handle handle : {ramp, restored, other})
        handler.Dispose(handle);
    // A null handle is accepted and does not disturb the count below.
    handler.Dispose(nullptr);
    EXPECT_EQ(call.GetHost().GetHandles().GetLiveCount(), 0u);
}

TEST(ArbHandlerAE, PrintWritesTheTextAndANul)
{
    InProcessCall call;
    const auto& handler = ArbHandlerAE<Ramp>::Instance();
    const PF_Handle ramp = handler.Create();
    const std::string text = Ramp().ToString();
    ASSERT_EQ(text.size(), 57u);
    EXPECT_EQ(handler.PrintSize(ramp), 58u);
    // 57 characters and the NUL make 58. The buffer starts full of 'x', so the NUL at index 57 can
    // only come from Print.
    std::vector<char> printed(58, 'x');
    handler.Print(ramp, 58, printed.data());
    EXPECT_EQ(std::string(printed.data()), text);
    EXPECT_EQ(printed[57], '\0');
    handler.Dispose(ramp);
}

TEST(ArbHandlerAE, CopyAndInterpolateMakeNewHandles)
{
    InProcessCall call;
    const auto& handler = ArbHandlerAE<Gradient>::Instance();
    Gradient black(Gradient::kLinear, glm::vec3(0.0f), glm::vec3(0.0f));
    // The active index passes through the text as well: Scan reads it back before Copy duplicates
    // it.
    Gradient::SetActivePointIndex(black, 1);
    const PF_Handle left = handler.Scan(1000, black.ToString().c_str());
    const PF_Handle copy = handler.Copy(left);
    EXPECT_NE(copy, left);
    EXPECT_EQ(Gradient::GetActivePointIndex(Read<Gradient>(copy)), 1) << "a copy keeps the editor state";

    // Both inputs may be the same handle; the result is still a new one with its own dispose.
    const PF_Handle same = handler.Interpolate(0.5, left, left);
    EXPECT_NE(same, left);
    const PF_Handle right = handler.Create();
    // A quarter of the way from black to the default white: 0.75 * 0 + 0.25 * 1 = 0.25 in each
    // channel.
    const PF_Handle middle = handler.Interpolate(0.25, left, right);
    EXPECT_EQ(Read<Gradient>(middle).GetValueAt(0.5f), glm::vec3(0.25f));
    for (PF_Handle handle : {left, copy, same, right, middle}) {
        EXPECT_EQ(call.GetHost().GetHandles().GetLockCount(handle), 0);
        handler.Dispose(handle);
    }
    EXPECT_EQ(call.GetHost().GetHandles().GetLiveCount(), 0u);
}

TEST(ArbHandlerAE, UnreadableDataFailsWithoutLeavingAHandle)
{
    InProcessCall call;
    const char shortData[11] = {};
    try {
        ArbHandlerAE<Ramp>::Instance().Unflatten(11, shortData);
        ADD_FAILURE();
    } catch (const qe::Exception& exception) {
        EXPECT_THAT(exception.what(), HasSubstr("Failed to deserialize a ramp"));
    }
    // The text breaks off inside a JSON key, so parsing fails.
    EXPECT_ANY_THROW(ArbHandlerAE<Gradient>::Instance().Scan(3, "{\"k"));
    EXPECT_EQ(call.GetHost().GetHandles().GetLiveCount(), 0u);
}

TEST(ArbHandlerAE, HandleArbitraryRoutesEachSelectorToTheParametersHandler)
{
    InProcessCall call;
    // HandleArbitrary is static and reaches the ramp handler through this refcon, which every
    // known selector below carries.
    void* refcon = &ArbHandlerAE<Ramp>::Instance();
    PF_ArbitraryH made = nullptr;
    auto create = Extra(PF_Arbitrary_NEW_FUNC);
    create.u.new_func_params = {refcon, &made};
    qe::ArbHandlerBaseAE::HandleArbitrary(&create);
    ASSERT_NE(made, nullptr);

    A_u_long size = 0;
    auto flatSize = Extra(PF_Arbitrary_FLAT_SIZE_FUNC);
    flatSize.u.flat_size_func_params = {refcon, made, &size};
    qe::ArbHandlerBaseAE::HandleArbitrary(&flatSize);
    EXPECT_EQ(size, 28u);

    // Starts at a value other than equal, so the check fails if the handler leaves the result
    // alone.
    PF_ArbCompareResult result = -1;
    auto compare = Extra(PF_Arbitrary_COMPARE_FUNC);
    compare.u.compare_func_params = {refcon, made, made, &result};
    qe::ArbHandlerBaseAE::HandleArbitrary(&compare);
    EXPECT_EQ(result, PF_ArbCompare_EQUAL);

    // An unknown selector is passed over. Its union is still zeroed, so there is no refcon to
    // follow.
    auto unknown = Extra(42);
    EXPECT_NO_THROW(qe::ArbHandlerBaseAE::HandleArbitrary(&unknown));

    auto dispose = Extra(PF_Arbitrary_DISPOSE_FUNC);
    dispose.u.dispose_func_params = {refcon, made};
    qe::ArbHandlerBaseAE::HandleArbitrary(&dispose);
    EXPECT_EQ(call.GetHost().GetHandles().GetLiveCount(), 0u);
}

} // namespace
