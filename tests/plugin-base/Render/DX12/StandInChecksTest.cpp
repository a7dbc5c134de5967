#include "PluginBase/Render/DX12/CommandsDX12.h"
#include "PluginBase/Render/DX12/DeviceDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/ResourcesDX12.h"
#include "plugin-base/Render/GpuRenderTest.h"

#include <D3D12StandIn.h>
#include <dxgi1_6.h>
#include <synchapi.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace qe::render;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using brimlow::test::TakePlatformMessages;

// What the Direct3D 12 stand-in's debug layer catches, so that a fault of the back end or of its
// callers fails here as it would on Windows: each case records one fault and expects the list to
// fail to close with the layer's message.
class StandInChecksTest : public brimlow::test::GpuRenderTest {
protected:
    qe::UniquePtr<CommandList> NewList() const { return GetQueue().CreateCommandList("Checked"); }

    // Executes the list; the text of the error it raises (empty when none).
    std::string Run(CommandList& list) const
    {
        try {
            GetQueue().ExecuteAndWait(list);
        } catch (const qe::Exception& exception) {
            return exception.what();
        }
        return {};
    }

    // The debug layer's one message of the recorded fault.
    void ExpectFault(CommandList& list, const std::string& fault) const
    {
        EXPECT_THAT(Run(list), HasSubstr("commandListDX12.Close()): E_INVALIDARG"));
        EXPECT_THAT(TakePlatformMessages(), ElementsAre(HasSubstr(fault)));
    }

    qe::UniquePtr<Buffer> MakeUnorderedBuffer() const
    {
        return GetDevice().CreateBuffer("Lanes", 256, ResourceHeapType::Default, BufferState::UnorderedAccess,
                                        BufferFlags::AllowUnorderedAccess);
    }

    qe::UniquePtr<Texture> MakeTarget(TextureState state) const
    {
        TextureDescription description;
        description.mFormat = Format::R8G8B8A8_UNORM;
        description.mWidth = description.mHeight = 4;
        description.mFlags = TextureFlags::RenderTarget;
        return GetDevice().CreateTexture("Target", description, ResourceHeapType::Default, state);
    }
};

TEST_F(StandInChecksTest, WrongBeforeStateOfATransition)
{
    qe::UniquePtr<Texture> target = MakeTarget(TextureState::RenderTarget);
    qe::UniquePtr<CommandList> list = NewList();
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition = {QE_DOWN_CAST_DX12(*target).GetNativeResource(), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                          D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COPY_SOURCE};
    QE_DOWN_CAST_DX12(*list).GetNativeList()->ResourceBarrier(1, &barrier);
    ExpectFault(*list, "does not match its state RENDER_TARGET");
}

TEST_F(StandInChecksTest, MissingTransitionBeforeACopy)
{
    qe::UniquePtr<Texture> target = MakeTarget(TextureState::RenderTarget);
    qe::UniquePtr<Buffer> readback = GetDevice().CreateBuffer("Readback", 1024, ResourceHeapType::Readback,
                                                              BufferState::CopyDest, BufferFlags::None);
    qe::UniquePtr<CommandList> list = NewList();
    list->CreateCopyCommandEncoder()->CopyToBufferFromTexture(*readback, 0, *target, {});
    ExpectFault(*list, "a transition barrier is missing or wrong");
}

// Buffers in the common state are promoted by their first use; textures only to read and copy
// states, never to render targets.
TEST_F(StandInChecksTest, ImplicitPromotionFromCommon)
{
    qe::UniquePtr<Buffer> upload = GetDevice().CreateBuffer("Upload", 256, ResourceHeapType::Upload,
                                                            BufferState::GenericRead, BufferFlags::None);
    qe::UniquePtr<Buffer> buffer = GetDevice().CreateBuffer("Default", 256, ResourceHeapType::Default,
                                                            BufferState::Common, BufferFlags::None);
    qe::UniquePtr<CommandList> copy = NewList();
    copy->CreateCopyCommandEncoder()->CopyBuffer(*buffer, *upload);
    EXPECT_EQ(Run(*copy), "");

    qe::UniquePtr<Texture> target = MakeTarget(TextureState::Common);
    Device::Context& context = GetDevice().GetCurrentThreadContext();
    qe::UniquePtr<DescriptorRange> view = context.mRenderTargetHeap->GetDescriptorRange(1);
    GetDevice().CreateRenderTargetView(*view, 0, *target);
    RenderPassDescription pass;
    pass.mRenderTargets.mNumColorTargets = 1;
    pass.mRenderTargets.mColorTargets[0] = {Format::R8G8B8A8_UNORM, LoadAction::Clear, {}};
    pass.mColorAttachments = view.get();
    qe::UniquePtr<CommandList> draw = NewList();
    draw->CreateGraphicsCommandEncoder(pass);
    ExpectFault(*draw, "is in state COMMON (0x0), but this use needs RENDER_TARGET");
}

class StandInDispatchTest : public StandInChecksTest {
protected:
    void SetUp() override
    {
        StandInChecksTest::SetUp();
        mLibrary = GetDevice().CreateShaderLibraryWithName("WaveGetLaneCount");
        mShader = mLibrary->GetShader(ShaderType::Compute);
        mSignature = GetDevice().CreateRootSignature("Lanes");
        mSignature->AddUnorderedAccessBufferView(0, ShaderVisibility::All);
        mPipeline = GetDevice().CreateComputePipelineState("Lanes", {mSignature.get(), mShader.get(), 0});
    }

    // Records the kernel writing `buffer` `count` times, with UAV barriers between when asked.
    void Dispatch(CommandList& list, Buffer& buffer, int count, bool barriers) const
    {
        qe::UniquePtr<ComputeCommandEncoder> encoder = list.CreateComputeCommandEncoder();
        encoder->SetPipelineState(*mPipeline);
        encoder->SetRootSignature(*mSignature);
        encoder->SetRootUnorderedAccessBufferView(0, buffer, 0);
        for (int i = 0; i < count; ++i) {
            if (i > 0 && barriers)
                encoder->BufferUnorderedAccessBarrier(buffer);
            encoder->Dispatch(1, 1, 1, 1, 1, 1);
        }
        encoder->EndEncoding();
    }

    qe::UniquePtr<ShaderLibrary> mLibrary;
    qe::UniquePtr<Shader> mShader;
    qe::UniquePtr<RootSignature> mSignature;
    qe::UniquePtr<ComputePipelineState> mPipeline;
};

TEST_F(StandInDispatchTest, MissingUnorderedAccessBarrierBetweenDependentDispatches)
{
    qe::UniquePtr<Buffer> lanes = MakeUnorderedBuffer();
    qe::UniquePtr<CommandList> withBarriers = NewList();
    Dispatch(*withBarriers, *lanes, 2, true);
    EXPECT_EQ(Run(*withBarriers), "");
    qe::UniquePtr<CommandList> without = NewList();
    Dispatch(*without, *lanes, 2, false);
    ExpectFault(*without, "a UAV barrier is missing between them");
}

TEST_F(StandInDispatchTest, RootParameterOfTheWrongKind)
{
    qe::UniquePtr<Buffer> lanes = MakeUnorderedBuffer();
    qe::UniquePtr<CommandList> list = NewList();
    ID3D12GraphicsCommandList* native = QE_DOWN_CAST_DX12(*list).GetNativeList();
    qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    encoder->SetRootSignature(*mSignature);
    native->SetComputeRootConstantBufferView(0, QE_DOWN_CAST_DX12(*lanes).GetGPUVirtualAddress());
    ExpectFault(*list, "root parameter #0 is a root UAV, not a root CBV");
}

TEST_F(StandInDispatchTest, DispatchWithoutItsRootArguments)
{
    qe::UniquePtr<CommandList> list = NewList();
    qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    encoder->SetPipelineState(*mPipeline);
    encoder->SetRootSignature(*mSignature);
    encoder->Dispatch(1, 1, 1, 1, 1, 1);
    ExpectFault(*list, "root parameter #0 (root UAV, for u0) is not set");
}

// Direct3D 12 reads a table's descriptors when the list runs, not when it is recorded: a view
// written again after a dispatch that reads it was recorded is reported, before the list runs or
// between two dispatches of it; the same view written again is not.
TEST_F(StandInDispatchTest, DescriptorWrittenAgainBeforeTheListRuns)
{
    qe::UniquePtr<Buffer> first = MakeUnorderedBuffer();
    qe::UniquePtr<Buffer> second = MakeUnorderedBuffer();
    qe::UniquePtr<DescriptorHeap> heap = GetDevice().CreateDescriptorHeap("Views", DescriptorHeapType::CbvSrvUav, 1);
    qe::UniquePtr<DescriptorRange> range = heap->GetDescriptorRange(1);
    qe::UniquePtr<RootSignature> signature = GetDevice().CreateRootSignature("Table");
    signature->AddDescriptorTable({{DescriptorRangeType::UnorderedAccessBufferView, 1, 0}}, ShaderVisibility::All);
    qe::UniquePtr<ComputePipelineState> pipeline =
        GetDevice().CreateComputePipelineState("TableLanes", {signature.get(), mShader.get(), 0});
    const auto view = [&](Buffer& buffer) { GetDevice().CreateUnorderedAccessBufferView(*range, 0, buffer, 0, 64, 0); };
    const auto dispatch = [&](CommandList& list) {
        qe::UniquePtr<ComputeCommandEncoder> encoder = list.CreateComputeCommandEncoder();
        encoder->SetPipelineState(*pipeline);
        encoder->SetRootSignature(*signature);
        encoder->SetRootDescriptorTable(0, *range, 0);
        encoder->BufferUnorderedAccessBarrier(*first);
        encoder->BufferUnorderedAccessBarrier(*second);
        encoder->Dispatch(1, 1, 1, 1, 1, 1);
        encoder->EndEncoding();
    };
    const struct {
        const char* name;
        std::function<void(CommandList&)> record;
        std::string message;
    } cases[] = {
        {"the same view again", [&](CommandList& list) { view(*first); dispatch(list); view(*first); }, ""},
        {"another view before the list runs", [&](CommandList& list) { view(*first); dispatch(list); view(*second); },
         "was written again after list 'Checked' recorded a draw or dispatch that reads it"},
        {"another view between two dispatches",
         [&](CommandList& list) { view(*first); dispatch(list); view(*second); dispatch(list); },
         "is written again between two draws or dispatches of list 'Checked' that read it"},
    };
    for (const auto& c : cases) {
        qe::UniquePtr<CommandList> list = NewList();
        list->SetDescriptorHeaps(*heap, nullptr);
        c.record(*list);
        EXPECT_EQ(Run(*list), "") << c.name;
        if (c.message.empty())
            EXPECT_THAT(TakePlatformMessages(), IsEmpty()) << c.name;
        else
            EXPECT_THAT(TakePlatformMessages(), ElementsAre(HasSubstr(c.message))) << c.name;
    }
}

TEST_F(StandInChecksTest, DescriptorTableOutsideItsHeap)
{
    qe::UniquePtr<DescriptorHeap> heap = GetDevice().CreateDescriptorHeap("Small", DescriptorHeapType::CbvSrvUav, 2);
    qe::UniquePtr<DescriptorRange> range = heap->GetDescriptorRange(2);
    qe::UniquePtr<RootSignature> signature = GetDevice().CreateRootSignature("Table");
    signature->AddDescriptorTable({{DescriptorRangeType::TextureView, 2, 0}}, ShaderVisibility::All);
    qe::UniquePtr<CommandList> list = NewList();
    list->SetDescriptorHeaps(*heap, nullptr);
    qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    encoder->SetRootSignature(*signature);
    encoder->SetRootDescriptorTable(0, *range, 1);
    ExpectFault(*list, "reaches past the end of heap 'Small' (2 descriptors)");
}

// Direct3D 12 places copy footprints at multiples of 512 bytes with rows of multiples of 256.
TEST_F(StandInChecksTest, CopyFootprintAlignment)
{
    const std::vector<unsigned char> texels(4 * 4 * 4, 7);
    qe::UniquePtr<Texture> texture = MakeTexture(Format::R8G8B8A8_UNORM, 4, 4, texels.data());
    qe::UniquePtr<Buffer> upload = GetDevice().CreateBuffer("Rows", 4096, ResourceHeapType::Upload,
                                                            BufferState::GenericRead, BufferFlags::None);
    struct Case {
        Footprint mFootprint;
        int32_t mOffset;
        bool mValid;
    };
    const Case cases[] = {{{4, 4, 256, 1024}, 0, true}, {{4, 4, 256, 1024}, 512, true},
                          {{4, 4, 16, 64}, 0, false},   {{4, 4, 256, 1024}, 256, false}};
    for (const Case& c : cases) {
        qe::UniquePtr<CommandList> list = NewList();
        list->CreateCopyCommandEncoder()->CopyToTextureFromBuffer(*texture, {}, 0, 0, *upload, c.mFootprint, c.mOffset);
        if (c.mValid)
            EXPECT_EQ(Run(*list), "") << c.mOffset;
        else
            ExpectFault(*list, "Direct3D 12 needs multiples of 512 and 256");
    }
}

TEST_F(StandInChecksTest, ResourcesTheRuntimeRefuses)
{
    EXPECT_THROW_512(GetDevice().CreateBuffer("Upload", 256, ResourceHeapType::Upload, BufferState::CopyDest, BufferFlags::None),
                     "CreateCommittedResource(&heapProps, D3D12_HEAP_FLAG_NONE, &heapDesc, GetResourceStateDX12(GetState()), "
                     "nullptr, IID_PPV_ARGS(&mBuffer))): E_INVALIDARG");
    EXPECT_THAT(TakePlatformMessages(), ElementsAre(HasSubstr("must start in GENERIC_READ")));
    EXPECT_THROW_512(GetDevice().CreateBuffer("Empty", 0, ResourceHeapType::Default, BufferState::Common, BufferFlags::None),
                     "E_INVALIDARG");
    EXPECT_THAT(TakePlatformMessages(), ElementsAre(HasSubstr("a buffer of 0 bytes")));
}

// A fence's values only rise: a wait for a later value could otherwise end, or a poll read done,
// before the GPU got there. Signalling the same value again is allowed.
TEST_F(StandInChecksTest, FenceValuesThatGoBackAreRefused)
{
    ID3D12Device& device = QE_DOWN_CAST_DX12(GetDevice()).GetNativeDevice();
    Microsoft::WRL::ComPtr<ID3D12Fence> fence;
    ASSERT_EQ(device.CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)), S_OK);
    fence->SetName(L"Fence");
    ID3D12CommandQueue* queue = static_cast<CommandQueueDX12&>(GetQueue()).GetNativeQueue();
    EXPECT_EQ(queue->Signal(fence.Get(), 2), S_OK);
    EXPECT_EQ(queue->Signal(fence.Get(), 2), S_OK);
    EXPECT_EQ(queue->Signal(fence.Get(), 1), E_INVALIDARG);
    EXPECT_THAT(TakePlatformMessages(), ElementsAre(HasSubstr("fence 'Fence' is signalled with 1 after 2")));
}

// BRIMLOW_D3D12_FAILING_CALLS, read when a device is made, fails each chosen call once: the N-th
// of its name since then. An entry it cannot read is reported.
TEST(D3D12StandIn, FailingCallsFailTheChosenCallOnce)
{
    setenv("BRIMLOW_D3D12_FAILING_CALLS", "CreateEventExA@2,Bogus,Close@0", 1);
    qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    unsetenv("BRIMLOW_D3D12_FAILING_CALLS");
    EXPECT_THAT(d3d12_standin::TakeDebugMessages(),
                ElementsAre(HasSubstr("\"Bogus\" is not CALL or CALL@N"), HasSubstr("\"Close@0\" is not CALL or CALL@N")));
    HANDLE events[3];
    for (HANDLE& event : events)
        event = CreateEventExA(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
    EXPECT_NE(events[0], nullptr);
    EXPECT_EQ(events[1], nullptr);
    EXPECT_NE(events[2], nullptr);
    CloseHandle(events[0]);
    CloseHandle(events[2]);
}

// A hung list (BRIMLOW_D3D12_HUNG_LIST) holds its queue until its device is removed: by Windows'
// timeout detection, or before then by RemoveDevice, which resets the GPU and drops the list. A
// device that works again afterwards (RemoveDevice with S_OK) runs the queue's later lists, and no
// late timeout removes it once more. WaitUntilWaitedOn returns once the wait for the list has begun,
// so the removal comes while the wait is on.
TEST(D3D12StandIn, AHungListEndsWithTheRemovalOfItsDevice)
{
    setenv("BRIMLOW_D3D12_HUNG_LIST", "Hung", 1);
    qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    unsetenv("BRIMLOW_D3D12_HUNG_LIST");
    Device& device = render->GetAnyDevice();
    ID3D12Device& native = QE_DOWN_CAST_DX12(device).GetNativeDevice();
    auto& queue = static_cast<CommandQueueDX12&>(*device.GetCurrentThreadContext().mCommandQueue);
    std::atomic<bool> executed = false;
    std::thread remover([&] {
        d3d12_standin::WaitUntilWaitedOn(queue.GetFence());
        EXPECT_TRUE(executed);
        d3d12_standin::RemoveDevice(&native, DXGI_ERROR_DEVICE_HUNG);
    });
    qe::UniquePtr<CommandList> hung = queue.CreateCommandList("Hung");
    qe::UniquePtr<CommandQueueCompletionEvent> completion = queue.Execute(*hung);
    executed = true;
    EXPECT_THROW_512(completion->Wait(),
                     "Failed to call DX12 function (WaitForSingleObjectEx(fenceEvent, INFINITE, FALSE)): "
                     "Device removed DXGI_ERROR_DEVICE_HUNG");
    remover.join();
    d3d12_standin::RemoveDevice(&native, S_OK);
    // On an allocator of its own: the GPU may not have dropped the hung list yet.
    qe::UniquePtr<CommandList> next = queue.CreateCommandList("Next");
    EXPECT_NO_THROW(queue.ExecuteAndWait(*next));
    EXPECT_EQ(native.GetDeviceRemovedReason(), S_OK);
    EXPECT_THAT(d3d12_standin::TakeDebugMessages(), IsEmpty());
}

} // namespace
