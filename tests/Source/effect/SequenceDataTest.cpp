// The effect instance's sequence data through the host's sequence commands.
#include "EffectInHost.h"

#include <gmock/gmock.h>

namespace {

using brimlow::test::EffectInHost;
namespace host = brimlow::host;

class SequenceDataTest : public EffectInHost {
protected:
    std::vector<uint8_t> Bytes(PF_Handle handle)
    {
        host::HandleStore& handles = mHost.GetHandles();
        const auto* data = static_cast<const uint8_t*>(handles.Lock(handle));
        std::vector<uint8_t> bytes(data, data + handles.GetSize(handle));
        handles.Unlock(handle);
        return bytes;
    }

    // The version the effect gave the host at global setup closes the record.
    std::vector<uint8_t> FlatRecord()
    {
        std::vector<uint8_t> bytes = {1, 'T', 'E', 'M', 'P', 0, 0, 0, 8, 0, 0, 0};
        const uint32_t version = mVersion;
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(version >> (8 * i)));
        return bytes;
    }
};

TEST_F(SequenceDataTest, SetupFlattenAndResetupKeepAPlaceholderAndSaveSixteenBytes)
{
    EXPECT_EQ(Bytes(mInstance->sequenceData), std::vector<uint8_t>{0});

    PF_Handle copy = nullptr;
    ASSERT_EQ(mRunner.GetFlattenedSequenceData(*mInstance, copy).error, PF_Err_NONE);
    EXPECT_EQ(Bytes(copy), FlatRecord());
    EXPECT_EQ(Bytes(mInstance->sequenceData), std::vector<uint8_t>{0}); // the live data stays
    mHost.GetHandles().Dispose(copy);

    // The flat handle replaces the live one, which the effect disposes of.
    const size_t handles = mHost.GetHandles().GetLiveCount();
    ASSERT_EQ(mRunner.SequenceFlatten(*mInstance).error, PF_Err_NONE);
    EXPECT_EQ(Bytes(mInstance->sequenceData), FlatRecord());
    EXPECT_EQ(mHost.GetHandles().GetLiveCount(), handles);

    ASSERT_EQ(mRunner.SequenceResetup(*mInstance).error, PF_Err_NONE);
    EXPECT_EQ(Bytes(mInstance->sequenceData), std::vector<uint8_t>{0});
}

TEST_F(SequenceDataTest, FlatteningWithoutDataFailsNamingTheCommand)
{
    ASSERT_EQ(mRunner.SequenceSetdown(*mInstance).error, PF_Err_NONE);
    const host::CallResult result = mRunner.SequenceFlatten(*mInstance);
    EXPECT_EQ(result.error, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_THAT(result.message, testing::HasSubstr("Failed to call ::SequenceFlatten(qe::InData(), qe::OutData())"));
}

// A new handle that the host cannot make or lock fails the command with the same code either way
// (setup and resetup alike), and nothing is left behind.
TEST_F(SequenceDataTest, AHandleThatCannotBeMadeOrLockedIsReportedAndNotLeft)
{
    const struct {
        const char* command;
        std::function<host::CallResult()> call;
        PF_Err error;
    } cases[] = {
        {"SequenceFlatten", [&] { return mRunner.SequenceFlatten(*mInstance); }, PF_Err_INTERNAL_STRUCT_DAMAGED},
        {"SequenceResetup", [&] { return mRunner.SequenceResetup(*mInstance); }, PF_Err_OUT_OF_MEMORY},
        {"SequenceSetup", [&] { return mRunner.SequenceSetup(*mInstance); }, PF_Err_OUT_OF_MEMORY},
    };
    for (const auto& c : cases) { // setup last: its failure leaves the instance without data
        for (const bool locking : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.command << (locking ? ": no lock" : ": no handle"));
            const size_t handles = mHost.GetHandles().GetLiveCount();
            if (locking)
                mHost.GetHandles().FailNextLocks(1);
            else
                mHost.GetHandles().FailNextAllocations(1);
            const host::CallResult result = c.call();
            EXPECT_EQ(result.error, c.error);
            EXPECT_THAT(result.message, testing::HasSubstr(std::string("Failed to call ::") + c.command));
            EXPECT_EQ(mHost.GetHandles().GetLiveCount(), handles);
        }
    }
}

} // namespace
