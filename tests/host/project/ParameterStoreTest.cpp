// The host's parameters: definitions, values per instance, the params array, checkout and streams.

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace brimlow::host;

// These tests run a small test effect through the host's runner and check what the host stores for
// it. The constructor sets up the effect and adds one instance on a solid layer, and the tests
// then call the runner and look at the instance's values, streams and sequence data. Definitions,
// values and streams share one index, with the input layer at 0, so index 1 means the same
// parameter in all three lists. Setup has to come before the instance, whose values start from the
// definitions.
class ParameterStoreTest : public ::testing::Test {
protected:
    // The checks here are EXPECT because gtest's fatal ASSERT macros cannot be used in a
    // constructor. The 400 by 200 size matters to later tests, which expect point defaults worked
    // out from it.
    ParameterStoreTest()
    {
        EXPECT_EQ(mRunner.GlobalSetup().error, PF_Err_NONE);
        EXPECT_EQ(mRunner.ParamsSetup().error, PF_Err_NONE);
        Comp& comp = mHost.GetProject().AddComp("Main", 400, 200);
        mInstance = &mRunner.AddInstance(mHost.GetProject().AddSolidLayer(comp, "Effect layer"));
    }

    // The order of these members matters: the runner is built from the host and the module, so it
    // must come after them, and it is destroyed before them.
    Host mHost;
    EffectModule mModule{TEST_EFFECT_LIBRARY};
    EffectRunner mRunner{mHost, mModule};
    EffectInstance* mInstance = nullptr;
};

TEST_F(ParameterStoreTest, DefinitionsAreKeptWithTheirTexts)
{
    const auto& parameters = mRunner.GetParameters();
    // This is fatal because the lines below index into the list. Five is the input layer plus the
    // effect's four parameters.
    ASSERT_EQ(parameters.size(), 5u);
    EXPECT_EQ(parameters[0].def.param_type, PF_Param_LAYER); // the input layer
    EXPECT_STREQ(parameters[1].def.name, "Count");
    EXPECT_STREQ(parameters[2].def.name, "Mode"); // through the host's string copy
    EXPECT_EQ(parameters[2].names, "A|B|C");
    // An id is not an index: the parameter at index 3 has the id 13.
    EXPECT_EQ(parameters[3].def.uu.id, 13);
}

TEST_F(ParameterStoreTest, InstancesStartAtTheDefaultsInLayerPixels)
{
    const auto& values = mInstance->values;
    EXPECT_EQ(values[1].u.sd.value, 5);
    EXPECT_EQ(values[2].u.pd.value, 2);
    EXPECT_EQ(values[3].u.point3d_d.x_value, 200.0); // 50 % of 400
    EXPECT_EQ(values[3].u.point3d_d.y_value, 50.0);  // 25 % of 200
    EXPECT_EQ(values[3].u.point3d_d.z_value, 20.0);  // 10 % of the height, as the effect's relative depths
    EXPECT_EQ(values[4].u.bd.value, 1);
}

TEST_F(ParameterStoreTest, OnlyFlaggedChangesAreTakenBackAndUIChangesApplyLater)
{
    // The call reports a change of parameter 2, yet it is parameter 1 whose new value is taken
    // over. Parameter 2 stays at its default of 2.
    const CallResult result = mRunner.UserChangedParam(*mInstance, 2);
    EXPECT_EQ(result.error, PF_Err_NONE);
    EXPECT_EQ(mInstance->values[1].u.sd.value, 42);
    // The flag is cleared once the value is taken, so that a later call does not see the same
    // change again.
    EXPECT_EQ(mInstance->values[1].uu.change_flag, PF_ChangeFlag_NONE);
    EXPECT_EQ(mRunner.GetParameters()[1].def.uu.id, 11); // the definition keeps the identity
    EXPECT_EQ(mInstance->values[2].u.pd.value, 2);
    EXPECT_EQ(mInstance->values[4].ui_flags & PF_PUI_DISABLED, PF_PUI_DISABLED);
}

TEST_F(ParameterStoreTest, CheckoutScalesPointsByTheDownsampleFactors)
{
    // In the second case x is 200 * 1/2 = 100 and y is 50 * 1/4 = 12.5. The depth follows the
    // horizontal factor, 20 * 1/2 = 10; the vertical one would give 5.
    const struct {
        PF_RationalScale x, y;
        std::string message;
    } cases[] = {{{1, 1}, {1, 1}, "200 50 20"}, {{1, 2}, {1, 4}, "100 12.5 10"}};
    for (const auto& c : cases) {
        const CallResult result = mRunner.Call(PF_Cmd_SMART_RENDER, CallOptions{.instance = mInstance, .prepare = [&](PF_InData& in) {
                                                                                     in.downsample_x = c.x;
                                                                                     in.downsample_y = c.y;
                                                                                 }});
        EXPECT_EQ(result.message, c.message);
    }
}

TEST_F(ParameterStoreTest, SequenceDataThroughSaveCopyAndLoad)
{
    auto& handles = mHost.GetHandles();
    // Compares exactly four bytes, so the data needs no terminating zero. The handle is
    // dereferenced unchecked and must not be null.
    const auto holds = [](PF_Handle handle, const char* text) { return std::memcmp(*handle, text, 4) == 0; };
    EXPECT_TRUE(holds(mInstance->sequenceData, "UNFL"));
    // The baseline already includes the instance's own sequence data, which is why removing the
    // instance at the end gives one less.
    const size_t live = handles.GetLiveCount();

    PF_Handle copy = nullptr;
    EXPECT_EQ(mRunner.GetFlattenedSequenceData(*mInstance, copy).error, PF_Err_NONE);
    EXPECT_TRUE(holds(copy, "FLAT"));
    EXPECT_TRUE(holds(mInstance->sequenceData, "UNFL")); // the instance keeps its data
    // The flat copy is the caller's to dispose of; if it were kept, the count compared below would
    // be one too high.
    handles.Dispose(copy);

    // Unlike the call above, this turns the instance's own data into the flat form, and the
    // resetup that follows brings it back.
    EXPECT_EQ(mRunner.SequenceFlatten(*mInstance).error, PF_Err_NONE);
    EXPECT_TRUE(holds(mInstance->sequenceData, "FLAT"));
    EXPECT_EQ(mRunner.SequenceResetup(*mInstance).error, PF_Err_NONE);
    EXPECT_TRUE(holds(mInstance->sequenceData, "UNFL"));
    EXPECT_EQ(handles.GetLiveCount(), live); // nothing leaked on the way

    // The instance is gone after this call, so mInstance must not be used again in this test.
    EXPECT_EQ(mRunner.RemoveInstance(*mInstance).error, PF_Err_NONE);
    EXPECT_EQ(handles.GetLiveCount(), live - 1); // its sequence data went with it
}

TEST_F(ParameterStoreTest, ParameterSetupFailsWhenTheDeclaredCountIsNotTheCountAdded)
{
    // A static can be used in a lambda without being captured, and only a lambda without captures
    // converts to a plain function pointer. It is assigned on its own line so that a repeated run
    // takes the entry point of the newly loaded module.
    static PF_EffectMainFunc effectMain;
    effectMain = mModule.GetMain();
    const auto declaresOneMore = [](PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra) -> PF_Err {
        const PF_Err error = effectMain(cmd, in, out, params, output, extra);
        out->num_params += 1;
        return error;
    };
    EXPECT_EQ(mRunner.ParamsSetup({.main = declaresOneMore}).error, PF_Err_INVALID_INDEX);
    // The same setup without the wrapper succeeds, so a failed setup does not block a later one.
    EXPECT_EQ(mRunner.ParamsSetup().error, PF_Err_NONE);
}

TEST_F(ParameterStoreTest, ADuplicateSetsUpAFlatCopyOfTheSequenceData)
{
    const auto holds = [](PF_Handle handle, const char* text) { return std::memcmp(*handle, text, 4) == 0; };
    CallResult result;
    EffectInstance& copy = mRunner.DuplicateInstance(*mInstance, &result);
    ASSERT_EQ(result.error, PF_Err_NONE);
    ASSERT_NE(copy.sequenceData, nullptr);
    // The handles must differ: with a shared one, removing the copy would take the original's data
    // with it.
    EXPECT_NE(copy.sequenceData, mInstance->sequenceData);
    EXPECT_TRUE(holds(copy.sequenceData, "UNFL"));
    EXPECT_TRUE(holds(mInstance->sequenceData, "UNFL"));
    EXPECT_EQ(copy.values[1].u.sd.value, 5);
    EXPECT_EQ(mRunner.RemoveInstance(copy).error, PF_Err_NONE);
}

TEST_F(ParameterStoreTest, UpdateParamsUIGoesOnlyToAnEffectThatAsksForIt)
{
    // The refusal below is only expected while the effect leaves this flag unset, so the test
    // stops here if that changes.
    ASSERT_EQ(mRunner.GetOutFlags() & PF_OutFlag_SEND_UPDATE_PARAMS_UI, 0);
    EXPECT_EQ(mRunner.UpdateParamsUI(*mInstance).error, PF_Err_INVALID_CALLBACK);
}

TEST_F(ParameterStoreTest, KeyframesAreRefusedWhereAParameterCannotVary)
{
    Stream& enabled = *mInstance->parameterStreams[4]; // defined as unable to vary over time
    EXPECT_FALSE(enabled.SetKeyframe(1.0, AEGP_StreamVal2{}));
    EXPECT_FALSE(enabled.HasKeyframes());
    Stream& mode = *mInstance->parameterStreams[2];
    // A popup's value is a choice from a list, with nothing meaningful between two entries, so its
    // keyframes hold.
    EXPECT_EQ(mode.GetDefaultInterpolation(), KeyInterpolation::Hold);
    EXPECT_TRUE(mode.SetKeyframe(1.0, AEGP_StreamVal2{}));
}

// The cast from void* is unchecked, so the caller must pair the struct with the right version
// number. The two differ: AEGP_StreamSuite2 goes with version 7, for example.
template <class Suite>
const Suite* Acquire(Host& host, const char* name, int32_t version)
{
    const void* suite = nullptr;
    EXPECT_EQ(host.GetBasicSuite()->AcquireSuite(name, version, &suite), kSPNoError) << name;
    return static_cast<const Suite*>(suite);
}

TEST_F(ParameterStoreTest, EveryParameterIsAlsoAStream)
{
    const auto* pfInterface = Acquire<AEGP_PFInterfaceSuite1>(mHost, kAEGPPFInterfaceSuite, 1);
    const auto* effects = Acquire<AEGP_EffectSuite2>(mHost, kAEGPEffectSuite, 2);
    const auto* streams7 = Acquire<AEGP_StreamSuite2>(mHost, kAEGPStreamSuite, 7);
    const auto* streams9 = Acquire<AEGP_StreamSuite4>(mHost, kAEGPStreamSuite, 9);
    const auto* streams10 = Acquire<AEGP_StreamSuite5>(mHost, kAEGPStreamSuite, 10);
    const auto* dynamic = Acquire<AEGP_DynamicStreamSuite4>(mHost, kAEGPDynamicStreamSuite, 5);
    PF_InData inData{};
    // The host's effect reference is the address of this record, so the record and the input data
    // it points to must outlive the calls that use them.
    EffectRefData ref{&mRunner, mInstance, &inData};
    AEGP_EffectRefH effect = nullptr;
    ASSERT_EQ(pfInterface->AEGP_GetNewEffectForEffect(1, reinterpret_cast<PF_ProgPtr>(&ref), &effect), A_Err_NONE);
    AEGP_StreamRefH stream = nullptr;
    ASSERT_EQ(streams7->AEGP_GetNewEffectStreamByIndex(1, effect, 1, &stream), A_Err_NONE);
    // Index 5 is the first past the end. The failed call must leave the stream reference alone, as
    // the lines below go on using it.
    EXPECT_EQ(streams7->AEGP_GetNewEffectStreamByIndex(1, effect, 5, &stream), A_Err_PARAMETER);

    AEGP_StreamValue2 value{};
    const A_Time time{0, 30};
    ASSERT_EQ(streams10->AEGP_GetNewStreamValue(1, stream, AEGP_LTimeMode_CompTime, &time, FALSE, &value), A_Err_NONE);
    EXPECT_EQ(value.val.one_d, 5.0);
    value.val.one_d = 7.0;
    ASSERT_EQ(streams10->AEGP_SetStreamValue(1, stream, &value), A_Err_NONE);
    // The stream carries the slider as a double while the parameter holds an integer, so 7.0
    // arrives here as 7.
    EXPECT_EQ(mInstance->values[1].u.sd.value, 7); // one parameter, two views
    // The last two arguments are "undoable" and "set": the flag is switched on without an undo
    // step.
    ASSERT_EQ(dynamic->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, FALSE, TRUE), A_Err_NONE);
    EXPECT_EQ(mInstance->parameterStreams[1]->GetFlags(), AEGP_DynStreamFlag_HIDDEN);
    EXPECT_EQ(mInstance->parameterStreams[1]->GetName(), "Count");

    EXPECT_EQ(streams9->AEGP_DisposeStream(stream), A_Err_NONE);
    EXPECT_EQ(streams9->AEGP_DisposeStream(stream), A_Err_PARAMETER); // given back twice
    EXPECT_EQ(effects->AEGP_DisposeEffect(effect), A_Err_NONE);
    // The sum is zero only if both tables are empty, so neither a stream nor an effect reference
    // is left behind.
    EXPECT_EQ(mHost.GetStreamRefs().GetCount() + mHost.GetEffectHandles().GetCount(), 0u);
}

} // namespace
