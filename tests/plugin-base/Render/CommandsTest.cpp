#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Render/Commands.h"
#include "plugin-base/Render/ExpectThrow.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qe::render;

// A list that records nothing: the finished callbacks are the neutral part under test.
class CallbackList final : public CommandList {
public:
    CallbackList() : CommandList("Callbacks") {}
    qe::UniquePtr<GraphicsCommandEncoder> CreateGraphicsCommandEncoder(const RenderPassDescription&) override { return {}; }
    qe::UniquePtr<ComputeCommandEncoder> CreateComputeCommandEncoder() override { return {}; }
    qe::UniquePtr<CopyCommandEncoder> CreateCopyCommandEncoder() override { return {}; }
    void SetDescriptorHeaps(DescriptorHeap&, DescriptorHeap*) override {}
};

// Callbacks that note their run; those named "throw ..." throw their name afterwards.
void AddCallbacks(CommandList& list, std::vector<std::string>& calls, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        list.AddFinishedCallback([&calls, name] {
            calls.emplace_back(name);
            if (std::string(name).starts_with("throw"))
                throw std::runtime_error(name);
        });
    }
}

std::string FailureText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& exception) {
        return exception.what();
    }
    return "(nothing thrown)";
}

// Each callback releases or unregisters something of its own: one that throws stops none after
// it, and the first exception reaches the caller once all have run, once.
TEST(FinishedCallbacks, AllRunAndTheFirstFailureIsRethrown)
{
    CallbackList list;
    std::vector<std::string> calls;
    AddCallbacks(list, calls, {"a", "throw b", "c", "throw d"});
    EXPECT_EQ(FailureText([&] { list.ExecuteFinishedCallbacks(); }), "throw b");
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "throw b", "c", "throw d"}));
    list.ExecuteFinishedCallbacks();
    EXPECT_EQ(calls.size(), 4u);
}

// After the GPU is done with a list, its callbacks run whether the GPU finished or failed it; the
// GPU's failure is what the waiter learns, before any callback's.
TEST(FinishedCallbacks, CompleteAfterGpuReportsTheGpusFailureFirst)
{
    const std::exception_ptr gpuFailure = std::make_exception_ptr(std::runtime_error("the GPU failed"));
    const struct {
        std::initializer_list<const char*> callbacks;
        std::exception_ptr gpuFailure;
        const char* thrown;
    } cases[] = {
        {{"a", "b"}, nullptr, "(nothing thrown)"},
        {{"a", "throw b", "c"}, nullptr, "throw b"},
        {{"a", "b"}, gpuFailure, "the GPU failed"},
        {{"throw a", "b"}, gpuFailure, "the GPU failed"},
    };
    for (const auto& c : cases) {
        CallbackList list;
        std::vector<std::string> calls;
        AddCallbacks(list, calls, c.callbacks);
        EXPECT_EQ(FailureText([&] { list.CompleteAfterGpu(c.gpuFailure); }), c.thrown);
        EXPECT_EQ(calls, std::vector<std::string>(c.callbacks.begin(), c.callbacks.end()));
    }
}

// Destruction runs the callbacks left and cannot throw: their failures are swallowed, not written
// for the host, whose return message keeps the first text of a call (the error of a frame that is
// unwinding while the list goes).
TEST(FinishedCallbacks, DestructionRunsTheRestAndWritesNothing)
{
    PF_InData inData{};
    PF_OutData outData{};
    const qe::ThreadContextGuard call(PF_Cmd_SMART_RENDER, &inData, &outData, nullptr, nullptr);
    std::vector<std::string> calls;
    {
        CallbackList list;
        AddCallbacks(list, calls, {"a", "throw b", "throw c", "d"});
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "throw b", "throw c", "d"}));
    EXPECT_STREQ(outData.return_msg, "");
    EXPECT_EQ(outData.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
}

} // namespace
