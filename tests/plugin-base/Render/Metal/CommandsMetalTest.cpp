#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Render/Metal/CommandEncodersMetal.h"
#include "PluginBase/Render/Metal/CommandQueueMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "RenderMetalTestBase.h"
#include "VulkanCore/Device.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qe::render;
using brimlow::test::RenderMetalTest;

class CommandsMetalTest : public RenderMetalTest {
protected:
    qe::UniquePtr<Buffer> MakeReadback(int32_t size)
    {
        return GetDevice().CreateBuffer("Readback", size, ResourceHeapType::Readback, BufferState::CopyDest,
                                        BufferFlags::DenyShaderResource);
    }
    // Records a copy of all of src into dst.
    static void RecordCopy(CommandList& list, Buffer& dst, Buffer& src)
    {
        qe::UniquePtr<CopyCommandEncoder> encoder = list.CreateCopyCommandEncoder();
        encoder->CopyBuffer(dst, src);
        encoder->EndEncoding();
    }

    // Two lists made in the order first, second: the first copies a word 1 into a middle buffer,
    // the second copies the middle buffer into a readback buffer.
    struct ChainedCopies {
        qe::UniquePtr<Buffer> mOnes, mMiddle, mReadback;
        qe::UniquePtr<CommandList> mFirst, mSecond;
    };
    ChainedCopies MakeChainedCopies()
    {
        const uint32_t one = 1;
        ChainedCopies copies;
        copies.mOnes = MakeUpload("One", &one, 4);
        copies.mMiddle = GetDevice().CreateBuffer("Middle", 4, ResourceHeapType::Default, BufferState::Common,
                                                  BufferFlags::None);
        copies.mReadback = MakeReadback(4);
        copies.mFirst = GetQueue().CreateCommandList("A");
        copies.mSecond = GetQueue().CreateCommandList("B");
        RecordCopy(*copies.mFirst, *copies.mMiddle, *copies.mOnes);
        RecordCopy(*copies.mSecond, *copies.mReadback, *copies.mMiddle);
        return copies;
    }
};

TEST_F(CommandsMetalTest, FinishedCallbacksRunAfterTheGpuAndOnce)
{
    const uint32_t value = 0xC0FFEE;
    qe::UniquePtr<Buffer> source = MakeUpload("Value", &value, 4);
    qe::UniquePtr<Buffer> readback = MakeReadback(4);
    std::vector<std::string> calls;
    {
        qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Callbacks");
        RecordCopy(*list, *readback, *source);
        list->AddFinishedCallback([&] { calls.push_back(fmt::format("first {:x}", Read(*readback, 4)[0])); });
        list->AddFinishedCallback([&] { calls.push_back("second"); });
        GetQueue().ExecuteAndWait(*list);
        EXPECT_EQ(calls, (std::vector<std::string>{"first ee", "second"}));
        list->ExecuteFinishedCallbacks();
        EXPECT_EQ(calls.size(), 2u);
        list->AddFinishedCallback([&] { calls.push_back("late"); });
    }
    EXPECT_EQ(calls.back(), "late"); // added after the wait: run when the list is destroyed

    {
        qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("NeverWaited");
        RecordCopy(*list, *readback, *source);
        list->AddFinishedCallback([&] { calls.push_back("unwaited"); });
        qe::UniquePtr<CommandQueueCompletionEvent> event = GetQueue().Execute(*list);
        list->AddFinishedCallback([] { throw std::runtime_error("swallowed at destruction"); });
        // Bounded, so that a fault here fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!event->IsCompleted() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(event->IsCompleted());
    }
    EXPECT_EQ(calls.back(), "unwaited");

    qe::UniquePtr<CommandList> failing = GetQueue().CreateCommandList("Failing");
    failing->AddFinishedCallback([] { throw std::runtime_error("reaches the waiter"); });
    EXPECT_THROW(GetQueue().ExecuteAndWait(*failing), std::runtime_error);
}

// A command buffer that Metal failed (here an encoder left open at commit) never reads as
// completed. Waiting for it, alone or through ExecuteAndWait, raises the GPU's message after the
// list's finished callbacks ran: the GPU no longer uses what they release.
TEST_F(CommandsMetalTest, WaitingForAFailedListRaisesTheGpusError)
{
    const std::function<void(CommandList&)> waits[] = {
        [&](CommandList& list) { GetQueue().ExecuteAndWait(list); },
        [&](CommandList& list) {
            qe::UniquePtr<CommandQueueCompletionEvent> event = GetQueue().Execute(list);
            try {
                event->Wait();
            } catch (...) {
                EXPECT_FALSE(event->IsCompleted());
                throw;
            }
        },
    };
    for (const auto& wait : waits) {
        qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Failed");
        QE_DOWN_CAST_METAL(*list).GetCommandBuffer()->blitCommandEncoder();
        bool released = false;
        list->AddFinishedCallback([&] { released = true; });
        list->AddFinishedCallback([] { throw std::runtime_error("a callback's failure comes second"); });
        EXPECT_THROW_512(wait(*list), "Command list \"Failed\" failed on the GPU: commit while an encoder is open");
        EXPECT_TRUE(released);
        EXPECT_EQ(QE_DOWN_CAST_METAL(*list).GetCommandBuffer()->status(), MTL::CommandBufferStatusError);
        EXPECT_THAT(vkcore::TakeValidationMessages(),
                    ::testing::ElementsAre(::testing::HasSubstr("commit while an encoder is open")));
    }
}

// Nobody waits for a dropped list: its GPU failure is not reported, and its destructor swallows its
// callbacks' failures after running every callback, so that nothing lands in the host call that
// happens to be running (a later, successful one) or replaces the error of a frame that unwinds.
// A failure that Wait raised reaches the waiter, as ever.
TEST_F(CommandsMetalTest, ADroppedListThatFailsOnTheGpuWritesNothing)
{
    for (const bool waited : {false, true}) {
        SCOPED_TRACE(waited ? "waited" : "dropped");
        PF_InData inData{};
        PF_OutData outData{};
        const qe::ThreadContextGuard call(PF_Cmd_SMART_RENDER, &inData, &outData, nullptr, nullptr);
        std::vector<std::string> calls;
        {
            qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Failed");
            QE_DOWN_CAST_METAL(*list).GetCommandBuffer()->blitCommandEncoder(); // left open at commit
            list->AddFinishedCallback([&] {
                calls.emplace_back("first");
                throw std::runtime_error("a callback's failure");
            });
            list->AddFinishedCallback([&] { calls.emplace_back("second"); });
            if (waited)
                EXPECT_THROW_512(GetQueue().ExecuteAndWait(*list), "failed on the GPU");
        }
        EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
        EXPECT_THAT(vkcore::TakeValidationMessages(),
                    ::testing::ElementsAre(::testing::HasSubstr("commit while an encoder is open")));
        EXPECT_STREQ(outData.return_msg, "");
        EXPECT_EQ(outData.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    }
}

// A list dropped before execution is committed in its place and finished before its callbacks
// release what it uses: here the source of a large copy, which Metal must not lose while the
// copy runs (the stand-in reports a buffer released while an unfinished command buffer uses it).
TEST_F(CommandsMetalTest, ADroppedListFinishesBeforeItsCallbacksRun)
{
    constexpr int32_t kSize = 64 << 20;
    auto source = std::make_shared<qe::UniquePtr<Buffer>>(
        GetDevice().CreateBuffer("Source", kSize, ResourceHeapType::Default, BufferState::Common, BufferFlags::None));
    qe::UniquePtr<Buffer> destination =
        GetDevice().CreateBuffer("Destination", kSize, ResourceHeapType::Default, BufferState::Common, BufferFlags::None);
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Dropped");
    RecordCopy(*list, *destination, **source);
    list->AddFinishedCallback([source] { source->reset(); });
    list.reset();
    EXPECT_EQ(*source, nullptr);
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::IsEmpty());
}

// A list dropped while a list made before it is not executed yet cannot finish (the queue runs
// them in order): it is kept, and finished with its callbacks once the earlier list is committed
// and waited for.
TEST_F(CommandsMetalTest, AListDroppedBeforeAnEarlierOneRunsFinishesAfterIt)
{
    ChainedCopies copies = MakeChainedCopies();
    bool secondFinished = false;
    copies.mSecond->AddFinishedCallback([&] { secondFinished = true; });
    copies.mSecond.reset();
    EXPECT_FALSE(secondFinished);
    GetQueue().ExecuteAndWait(*copies.mFirst);
    EXPECT_TRUE(secondFinished);
    EXPECT_EQ(Read(*copies.mReadback, 4), (std::vector<unsigned char>{1, 0, 0, 0}));
}

// Lists run in the order in which they were made, whatever the order of execution: the second
// list, executed first, waits for the first.
TEST_F(CommandsMetalTest, ListsRunInTheOrderTheyWereMade)
{
    ChainedCopies copies = MakeChainedCopies();
    qe::UniquePtr<CommandQueueCompletionEvent> secondDone = GetQueue().Execute(*copies.mSecond);
    EXPECT_FALSE(secondDone->IsCompleted());
    qe::UniquePtr<CommandQueueCompletionEvent> firstDone = GetQueue().Execute(*copies.mFirst);
    secondDone->Wait();
    EXPECT_TRUE(secondDone->IsCompleted());
    EXPECT_TRUE(firstDone->IsCompleted());
    EXPECT_EQ(Read(*copies.mReadback, 4), (std::vector<unsigned char>{1, 0, 0, 0}));
}

// A list given up while it was being recorded (its encoder left open) holds back nothing, and
// ends its encoder before its command buffer is committed (no validation error).
TEST_F(CommandsMetalTest, AListDroppedBeforeExecutionDoesNotBlockTheQueue)
{
    {
        qe::UniquePtr<CommandList> dropped = GetQueue().CreateCommandList("Dropped");
        qe::UniquePtr<ComputeCommandEncoder> encoder = dropped->CreateComputeCommandEncoder();
    }
    const uint32_t value = 5;
    qe::UniquePtr<Buffer> source = MakeUpload("Value", &value, 4);
    qe::UniquePtr<Buffer> readback = MakeReadback(4);
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("After");
    RecordCopy(*list, *readback, *source);
    GetQueue().ExecuteAndWait(*list);
    EXPECT_EQ(Read(*readback, 4)[0], 5);
}

TEST_F(CommandsMetalTest, RootParametersOfTheWrongKindAreRefused)
{
    qe::UniquePtr<RootSignature> signature = GetDevice().CreateRootSignature("Kinds");
    signature->AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::All);
    signature->AddConstants(1, 0, ShaderVisibility::All);
    signature->AddConstantBufferView(1, ShaderVisibility::All);
    signature->AddShaderResourceBufferView(1, ShaderVisibility::All);
    signature->AddUnorderedAccessBufferView(1, ShaderVisibility::All);
    qe::UniquePtr<Buffer> buffer =
        GetDevice().CreateBuffer("Buffer", 16, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
    qe::UniquePtr<DescriptorRange> range = GetDevice().GetCurrentThreadContext().mResourceHeap->GetDescriptorRange(1);
    const uint32_t words[2] = {};
    // Made before the list: a list made earlier must be executed before later ones can run.
    qe::UniquePtr<Texture> texture = MakeTexture(Format::R8G8B8A8_UNORM, 1, 1, words, TextureFlags::RenderTarget);

    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Refusals");
    qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    EXPECT_THROW_512(encoder->SetRoot32BitConstant(1, 0), "Root signature is not set");
    encoder->SetRootSignature(*signature);
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { encoder->SetRootDescriptorTable(1, *range, 0); }, "Root parameter #1 is not of type DescriptorTable"},
        {[&] { encoder->SetRoot32BitConstant(0, 0); }, "Root parameter #0 is not of type Constants"},
        {[&] { encoder->SetRoot32BitConstants(2, 2, words); }, "Root parameter #2 is not of type Constants"},
        {[&] { encoder->SetRootConstantBufferView(3, *buffer, 0); }, "Root parameter #3 is not of type ConstantBufferView"},
        {[&] { encoder->SetRootShaderResourceBufferView(4, *buffer, 0); },
         "Root parameter #4 is a table and not of type ShaderResourceView"},
        {[&] { encoder->SetRootUnorderedAccessBufferView(0, *buffer, 0); },
         "Root parameter #0 is a table and not of type UnorderedAccessBufferView"},
        {[&] { encoder->SetRootDescriptorTable(0, *range, 0); }, "Unexpected desriptor type"},
    };
    for (const auto& [call, text] : cases)
        EXPECT_THROW_512(call(), text);
    GetDevice().CreateRenderTargetView(*range, 0, *texture);
    EXPECT_THROW_512(encoder->SetRootDescriptorTable(0, *range, 0), "Render target desriptor can't be bound to a shader");
    encoder->EndEncoding();
    GetQueue().ExecuteAndWait(*list);
}

TEST_F(CommandsMetalTest, DrawsNeedTheirStateFirst)
{
    const uint32_t texel = 0;
    qe::UniquePtr<Texture> target = MakeTexture(Format::R8G8B8A8_UNORM, 1, 1, &texel, TextureFlags::RenderTarget);
    qe::UniquePtr<DescriptorRange> views = GetDevice().GetCurrentThreadContext().mRenderTargetHeap->GetDescriptorRange(1);
    GetDevice().CreateRenderTargetView(*views, 0, *target);
    RenderPassDescription pass;
    pass.mRenderTargets.mNumColorTargets = 1;
    pass.mRenderTargets.mColorTargets[0] = {Format::R8G8B8A8_UNORM, LoadAction::Clear, {0, 0, 0, 0}};
    pass.mWidth = pass.mHeight = 1;
    pass.mColorAttachments = views.get();
    qe::UniquePtr<Buffer> buffer =
        GetDevice().CreateBuffer("Buffer", 16, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);

    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Draws");
    qe::UniquePtr<GraphicsCommandEncoder> encoder = list->CreateGraphicsCommandEncoder(pass);
    EXPECT_THROW_512(encoder->SetVertexBuffer({buffer.get(), 0, 16, 16}, 0), "Pipeline set is not set");
    EXPECT_THROW_512(encoder->DrawIndexed(PrimitiveTopology::TriangleList, 0, 3), "Index buffer is not set");
    EXPECT_THROW_512(encoder->Draw(PrimitiveTopology::Undefined, 0, 3), "Failed to get the Metal primitive type for the value of 0");
    encoder->EndEncoding();
    GetQueue().ExecuteAndWait(*list);
}

TEST_F(CommandsMetalTest, ManagedReadbackBuffersSynchronisedOncePerEncoder)
{
    const qe::UniquePtr<Render> render = MakeRenderWithoutUnifiedMemory();
    Device& device = render->GetAnyDevice();
    CommandQueue& queue = *device.GetCurrentThreadContext().mCommandQueue;
    TextureDescription description;
    description.mFormat = Format::R8G8B8A8_UNORM;
    description.mWidth = 2;
    qe::UniquePtr<Texture> texture = device.CreateTexture("Texture", description, ResourceHeapType::Default, TextureState::Common);
    qe::UniquePtr<Buffer> readback =
        device.CreateBuffer("Readback", 8, ResourceHeapType::Readback, BufferState::CopyDest, BufferFlags::None);
    qe::UniquePtr<Buffer> upload =
        device.CreateBuffer("Upload", 8, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
    const uint32_t texels[2] = {0x04030201, 0x08070605};
    std::memcpy(upload->Map(0, 0), texels, 8);
    upload->Unmap();

    qe::UniquePtr<CommandList> list = queue.CreateCommandList("Sync");
    qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
    encoder->CopyToTextureFromBuffer(*texture, {}, *upload, 0);
    encoder->CopyToBufferFromTexture(*upload, 0, *texture, {});
    EXPECT_EQ(QE_DOWN_CAST_METAL(*encoder).GetBuffersToSynchronizeCount(), 0u);
    encoder->CopyToBufferFromTexture(*readback, 0, *texture, {});
    encoder->CopyToBufferFromTexture(*readback, texture->GetCopyableFootprint({}), 0, 1, 0, *texture, {}, 0, 0, 1, 1);
    EXPECT_EQ(QE_DOWN_CAST_METAL(*encoder).GetBuffersToSynchronizeCount(), 1u);
    encoder->EndEncoding();
    queue.ExecuteAndWait(*list);
    EXPECT_EQ(Read(*readback, 8), (std::vector<unsigned char>{1, 2, 3, 4, 1, 2, 3, 4}));
}

} // namespace
