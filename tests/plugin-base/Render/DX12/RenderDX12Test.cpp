#include "PluginBase/Render/DX12/CommandsDX12.h"
#include "PluginBase/Render/DX12/DescriptorHeapDX12.h"
#include "PluginBase/Render/DX12/DeviceDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/PipelineDX12.h"
#include "PluginBase/Render/DX12/RenderDX12.h"
#include "PluginBase/Render/DX12/ResourcesDX12.h"
#include "PluginBase/Render/General/DescriptorHeapGeneral.h"
#include "plugin-base/Render/GpuRenderTest.h"
#include "support/ReplacedNew.h"

#include <D3D12StandIn.h>
#include <dxgi1_6.h>
#include <synchapi.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace qe::render;
using brimlow::test::GpuRenderTest;
using brimlow::test::TakePlatformMessages;

// Lets the tests reach the DX12 types behind the general interface, for members that only those
// types have, such as the native device.
class RenderDX12Test : public GpuRenderTest {
protected:
    DeviceDX12& GetDeviceDX12() const { return QE_DOWN_CAST_DX12(GetDevice()); }
    CommandQueueDX12& GetQueueDX12() const { return static_cast<CommandQueueDX12&>(GetQueue()); }

    // Gives its buffers the name "Buffer", which the error text of an unmap check repeats. The
    // heap and state must fit each other: Direct3D 12 wants GenericRead on the upload heap and
    // CopyDest on the readback heap. No flags are set, so a test that needs unordered access
    // creates its buffer itself.
    qe::UniquePtr<Buffer> MakeBuffer(ResourceHeapType heap, BufferState state, int32_t size = 256) const
    {
        return GetDevice().CreateBuffer("Buffer", size, heap, state, BufferFlags::None);
    }
};

// The one adapter of the stand-in becomes the one device: its name, no trailing newline.
TEST_F(RenderDX12Test, OneDeviceOnTheHardwareAdapter)
{
    ASSERT_EQ(sRender->GetDevices().size(), 1u);
    const std::string description = sRender->GetDescription();
    EXPECT_EQ(description, GetDevice().GetName());
    EXPECT_EQ(description.find('\n'), std::string::npos);
    EXPECT_EQ(sRender->GetCommonShaderDefines(), (std::vector<std::string>{"QE_API_AE", "QE_GAPI_DX12"}));
    EXPECT_FALSE(GetDevice().CapturingAvailable());
    // 16384 is the Direct3D 12 limit for the width and height of a 2D texture.
    EXPECT_EQ(GetDevice().GetMaxTextureSize(), 16384);
    EXPECT_TRUE(GetDevice().GetWaveOperationsSupported());
    EXPECT_EQ(GetDeviceDX12().GetRootSignatureVersion(), D3D_ROOT_SIGNATURE_VERSION_1_1);
}

TEST_F(RenderDX12Test, MapsCountAndBlockCopiesAndViews)
{
    qe::UniquePtr<Buffer> readback = MakeBuffer(ResourceHeapType::Readback, BufferState::CopyDest);
    qe::UniquePtr<Buffer> source = MakeBuffer(ResourceHeapType::Upload, BufferState::GenericRead);
    EXPECT_NE(readback->Map(0, 0), nullptr);
    // This second map raises the count to 2, so the single Unmap that follows leaves it at 1 and
    // the buffer still counts as mapped.
    readback->Map(0, 0);
    readback->Unmap();
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Copy");
    qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
    // The refusal must leave the encoder usable: once the second Unmap brings the count to 0, the
    // same call on the same encoder is recorded and the list runs.
    EXPECT_THROW_512(encoder->CopyBuffer(*readback, *source), "The buffer Buffer must be unmapped.");
    readback->Unmap();
    encoder->CopyBuffer(*readback, *source);
    GetQueue().ExecuteAndWait(*list);
}

// Direct3D 12 returns a default-heap buffer to the common state when its list has run: the
// tracked state follows, so the next list's transition starts from the state the buffer is in.
TEST_F(RenderDX12Test, BufferStatesDecayAfterExecution)
{
    // Created directly rather than with MakeBuffer, since a transition to UnorderedAccess needs
    // the AllowUnorderedAccess flag.
    qe::UniquePtr<Buffer> buffer = GetDevice().CreateBuffer("Decaying", 256, ResourceHeapType::Default, BufferState::Common,
                                                            BufferFlags::AllowUnorderedAccess);
    qe::UniquePtr<Buffer> readback = MakeBuffer(ResourceHeapType::Readback, BufferState::CopyDest);
    qe::UniquePtr<CommandList> first = GetQueue().CreateCommandList("First");
    // The encoder is a temporary that is gone at the end of this statement, before the list is
    // executed.
    first->CreateComputeCommandEncoder()->BufferTransitionBarrier(*buffer, BufferState::UnorderedAccess);
    GetQueue().ExecuteAndWait(*first);
    EXPECT_EQ(buffer->GetState(), BufferState::Common);
    qe::UniquePtr<CommandList> second = GetQueue().CreateCommandList("Second");
    qe::UniquePtr<CopyCommandEncoder> encoder = second->CreateCopyCommandEncoder();
    // The barrier takes its before state from the tracked state. Had that stayed at
    // UnorderedAccess after the first list, it would not match the Common state the buffer is
    // really in.
    encoder->BufferTransitionBarrier(*buffer, BufferState::CopySource);
    encoder->CopyBuffer(*readback, *buffer);
    GetQueue().ExecuteAndWait(*second);
    // The decay must spare this buffer: Direct3D 12 keeps readback resources in the copy
    // destination state, so the tracked state may not fall back to Common.
    EXPECT_EQ(readback->GetState(), BufferState::CopyDest);
}

TEST_F(RenderDX12Test, HeapTypesOfBuffersAndTextures)
{
    // An unknown heap type puts a buffer on the default heap, which the CPU cannot map.
    qe::UniquePtr<Buffer> buffer = MakeBuffer(static_cast<ResourceHeapType>(7), BufferState::Common);
    // The failed map still counts: the buffer stays mapped for the copies that check it.
    EXPECT_THROW_512(buffer->Map(0, 0), "Failed to call DX12 function (mBuffer->Map(0, &readRange, &dataPtr)): E_INVALIDARG");
    EXPECT_EQ(QE_DOWN_CAST_DX12(*buffer).GetMapCount(), 1);
    EXPECT_THAT(TakePlatformMessages(), ::testing::ElementsAre(::testing::HasSubstr("on a heap the CPU cannot reach")));
    TextureDescription description;
    description.mFormat = Format::R8G8B8A8_UNORM;
    // Textures have no such fallback to the default heap: the unknown value 7 is refused when the
    // heap type is converted.
    EXPECT_THROW_512(GetDevice().CreateTexture("T", description, static_cast<ResourceHeapType>(7), TextureState::Common),
                     "Failed to get the DX12 heap type for the value of 7");
}

TEST_F(RenderDX12Test, TextureFootprintsAndViewDimensions)
{
    TextureDescription description;
    description.mFormat = Format::R8G8B8A8_UNORM;
    description.mWidth = description.mHeight = 256;
    description.mMipLevels = 2;
    description.mDepthOrArraySize = 2;
    description.mIsArray = true;
    qe::UniquePtr<Texture> texture = GetDevice().CreateTexture("T", description, ResourceHeapType::Default, TextureState::Common);
    // Subresources are given as {mip, array slice}. Mip 1 of a 256 texel texture is 128 by 128; at
    // 4 bytes a texel a row takes 512 bytes, already a multiple of 256, so the total is 512 * 128
    // = 65536.
    const Footprint mip1 = texture->GetCopyableFootprint({1, 0});
    EXPECT_EQ(mip1.mWidth, 128);
    EXPECT_EQ(mip1.mHeight, 128);
    EXPECT_EQ(mip1.mRowPitch, 512);
    EXPECT_EQ(mip1.mTotalSize, 65536);
    const TextureDX12& textureDX12 = QE_DOWN_CAST_DX12(*texture);
    // The index is mip + slice * mip count. With 2 mips, {1, 0} gives 1 and {0, 1} gives 0 + 1 * 2
    // = 2, so the mips of one slice lie next to each other.
    EXPECT_EQ(textureDX12.GetSubresourceIndex({1, 0}), 1u);
    EXPECT_EQ(textureDX12.GetSubresourceIndex({0, 1}), 2u);
    // Rows of 3 texels still take 256 bytes.
    description.mWidth = 3;
    description.mHeight = 2;
    description.mMipLevels = 1;
    description.mDepthOrArraySize = 1;
    description.mIsArray = false;
    const Footprint small = GetDevice().CreateTexture("S", description, ResourceHeapType::Default, TextureState::Common)
                                ->GetCopyableFootprint({});
    EXPECT_EQ(small.mRowPitch, 256);
    // The last row is not padded: one full pitch of 256 for the first row, then 3 texels * 4 bytes
    // = 12 for the second.
    EXPECT_EQ(small.mTotalSize, 256 + 12);
    description.mSampleCount = 4;
    description.mIsArray = true;
    description.mDepthOrArraySize = 2;
    // Direct3D 12 accepts a multisampled texture only as a render target or depth stencil, and
    // only with one mip level, which the description still has from the case above.
    description.mFlags = TextureFlags::RenderTarget;
    qe::UniquePtr<Texture> multisampled =
        GetDevice().CreateTexture("MS", description, ResourceHeapType::Default, TextureState::RenderTarget);
    // Both properties must count: 4 samples alone would give a plain multisampled view, and the
    // array flag alone a plain array view.
    EXPECT_EQ(QE_DOWN_CAST_DX12(*multisampled).GetViewDimension(), TextureViewDimension::Texture2DMSArray);
}

TEST_F(RenderDX12Test, RangesOfTheRenderTargetHeapHaveNoGpuHandle)
{
    Device::Context& context = GetDevice().GetCurrentThreadContext();
    qe::UniquePtr<DescriptorRange> targets = context.mRenderTargetHeap->GetDescriptorRange(2);
    qe::UniquePtr<DescriptorRange> views = context.mResourceHeap->GetDescriptorRange(2);
    const auto& targetRange = QE_DOWN_CAST_DX12(*targets);
    const auto& viewRange = QE_DOWN_CAST_DX12(*views);
    // A render target heap is not shader visible, so Direct3D 12 has no GPU address for it and the
    // range answers 0. The CPU handle exists all the same, as creating views needs it.
    EXPECT_EQ(targetRange.GetGpuHandle(0).ptr, 0u);
    EXPECT_NE(targetRange.GetCpuHandle(1).ptr, 0u);
    // Neighbouring descriptors lie one increment apart, and the increment depends on the device
    // and heap type, so it is asked for rather than written as a number.
    EXPECT_EQ(viewRange.GetGpuHandle(1).ptr - viewRange.GetGpuHandle(0).ptr,
              GetDeviceDX12().GetNativeDevice().GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV));
    // Read before the reset, because viewRange refers to the object that views owns.
    const int32_t offset = viewRange.GetOffset();
    views.reset();
    // The new range is a temporary, given back at the end of this statement.
    EXPECT_EQ(context.mResourceHeap->GetDescriptorRange(2).get() != nullptr, true);
    // With both ranges given back, the top of the heap stands again where the first of them began;
    // a range that was not returned would show here.
    EXPECT_EQ(QE_DOWN_CAST_DX12(*context.mResourceHeap).GetRanges().GetTop(), offset);
}

TEST_F(RenderDX12Test, FenceValuesCountTheExecutedLists)
{
    // A queue of its own starts with a fresh fence, so the values 1 and 2 below don't depend on
    // lists that ran elsewhere.
    CommandQueueDX12 queue(GetDeviceDX12().GetNativeDevice(), "Queue");
    qe::UniquePtr<CommandList> first = queue.CreateCommandList("First");
    qe::UniquePtr<CommandQueueCompletionEvent> firstDone = queue.Execute(*first);
    qe::UniquePtr<CommandList> second = queue.CreateCommandList("Second");
    qe::UniquePtr<CommandQueueCompletionEvent> secondDone = queue.Execute(*second);
    EXPECT_EQ(static_cast<CommandQueueCompletionEventDX12&>(*firstDone).GetFenceValue(), 1u);
    EXPECT_EQ(static_cast<CommandQueueCompletionEventDX12&>(*secondDone).GetFenceValue(), 2u);
    int callbacks = 0;
    // Added after the list was executed but before it was waited for, the callback must still run,
    // and just once although the second list is waited for twice.
    second->AddFinishedCallback([&] { ++callbacks; });
    // A queue finishes its lists in order, so the fence reaching 2 means that the first list, with
    // value 1, is done too.
    secondDone->Wait();
    EXPECT_TRUE(secondDone->IsCompleted());
    EXPECT_TRUE(firstDone->IsCompleted());
    // Waits signal nothing: waiting for the first list after the second leaves the fence at the
    // second's value (the stand-in refuses a value that goes back), and a second wait returns at once.
    firstDone->Wait();
    secondDone->Wait();
    EXPECT_TRUE(secondDone->IsCompleted());
    EXPECT_EQ(queue.GetFence()->GetCompletedValue(), 2u);
    // Two executed lists used up 1 and 2, and the four waits and polls took no value, so the next
    // list gets 3.
    EXPECT_EQ(queue.GetNextFenceValue(), 3u);
    EXPECT_EQ(callbacks, 1);
}

// Allocators given back are taken again, the last first; a list that is never executed gives
// its allocator back, and the next list resets and uses it.
TEST_F(RenderDX12Test, AllocatorsComeBackToTheQueue)
{
    CommandQueueDX12 queue(GetDeviceDX12().GetNativeDevice(), "Queue");
    // Both allocators are out at the same time, so the queue has to hand out two different ones.
    Microsoft::WRL::ComPtr<ID3D12CommandAllocator> first = queue.GetAllocatorFromCache();
    Microsoft::WRL::ComPtr<ID3D12CommandAllocator> second = queue.GetAllocatorFromCache();
    ASSERT_NE(first.Get(), second.Get());
    queue.ReturnAllocator(first);
    queue.ReturnAllocator(second);
    EXPECT_EQ(queue.GetAllocatorFromCache().Get(), second.Get());
    EXPECT_EQ(queue.GetAllocatorFromCache().Get(), first.Get());
    // Both allocators were just taken, so the cache now holds only this one and the list below has
    // to use it.
    queue.ReturnAllocator(first);
    { qe::UniquePtr<CommandList> dropped = queue.CreateCommandList("Dropped"); }
    Microsoft::WRL::ComPtr<ID3D12CommandAllocator> again = queue.GetAllocatorFromCache();
    EXPECT_EQ(again.Get(), first.Get());
    // Again this is the only allocator in the cache, so the list "Next" records on the one that
    // the dropped list had used.
    queue.ReturnAllocator(again);
    qe::UniquePtr<CommandList> next = queue.CreateCommandList("Next");
    queue.ExecuteAndWait(*next);
}

TEST_F(RenderDX12Test, RootBindingsCheckTheRootSignature)
{
    qe::UniquePtr<RootSignature> signature = GetDevice().CreateRootSignature("Signature");
    // Parameters are numbered in the order they are added: this view is #0 and the constants are
    // #1. The checks below rely on that.
    signature->AddUnorderedAccessBufferView(0, ShaderVisibility::All);
    // The arguments are the number of 32-bit values and then the register, here one value in b1.
    signature->AddConstants(1, 1, ShaderVisibility::All);
    qe::UniquePtr<Buffer> buffer = MakeBuffer(ResourceHeapType::Upload, BufferState::GenericRead);
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Bindings");
    qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    EXPECT_THROW_512(encoder->SetRoot32BitConstant(1, 5), "Root signature is not set");
    encoder->SetRootSignature(*signature);
    EXPECT_THROW_512(encoder->SetRootConstantBufferView(0, *buffer, 0), "Root parameter #0 is not of type ConstantBufferView");
    EXPECT_THROW_512(encoder->SetRoot32BitConstant(0, 5), "Root parameter #0 is not of type Constants");
    // There are only parameters #0 and #1. An index past the end is refused with the same message
    // as a parameter of the wrong type, instead of reading outside the list.
    EXPECT_THROW_512(encoder->SetRoot32BitConstant(2, 5), "Root parameter #2 is not of type Constants");
    // None of the refused calls spoiled the encoder: the matching call is accepted, and the list
    // closes and runs.
    encoder->SetRoot32BitConstant(1, 5);
    GetQueue().ExecuteAndWait(*list);
}

TEST_F(RenderDX12Test, RootSignaturesCompileOnceAndReportTheSerialiser)
{
    // The released object passes to owner on the next line, which deletes it at the end of the
    // test; signature is just a reference of the DX12 type.
    auto& signature = static_cast<RootSignatureDX12&>(*GetDevice().CreateRootSignature("Table").release());
    std::unique_ptr<RootSignatureDX12> owner(&signature);
    // A range is given as type, descriptor count and first register: two textures from t7, then
    // one constant buffer at b0.
    signature.AddDescriptorTable({{DescriptorRangeType::TextureView, 2, 7}, {DescriptorRangeType::ConstantBufferView, 1, 0}},
                                 ShaderVisibility::All);
    signature.AddConstants(2, 1, ShaderVisibility::Pixel);
    signature.AddUnorderedAccessBufferView(3, ShaderVisibility::All);
    const D3D12_ROOT_PARAMETER1& table = signature.GetParameters()[0];
    // An assertion, because the checks below index into the ranges and must not run when there are
    // fewer.
    ASSERT_EQ(table.DescriptorTable.NumDescriptorRanges, 2u);
    EXPECT_EQ(table.DescriptorTable.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(table.DescriptorTable.pDescriptorRanges[0].BaseShaderRegister, 7u);
    EXPECT_EQ(table.DescriptorTable.pDescriptorRanges[1].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_CBV);
    // Appending places a range straight after the one before it: the two textures take offsets 0
    // and 1 of the table, the constant buffer offset 2.
    EXPECT_EQ(table.DescriptorTable.pDescriptorRanges[1].OffsetInDescriptorsFromTableStart, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
    ID3D12RootSignature* compiled = signature.CompileAndGet();
    ASSERT_NE(compiled, nullptr);
    // The same pointer comes back, so the second call reuses the compiled signature.
    EXPECT_EQ(signature.CompileAndGet(), compiled);

    qe::UniquePtr<RootSignature> overlapping = GetDevice().CreateRootSignature("Overlapping");
    // Root constants and constant buffer views share the b registers. Both parameters claim b0,
    // and visibility to all stages includes the pixel stage, so they clash. Adding them raises
    // nothing; the clash appears on compiling, with the serialiser's own text in the error.
    overlapping->AddConstants(1, 0, ShaderVisibility::All);
    overlapping->AddConstantBufferView(0, ShaderVisibility::Pixel);
    EXPECT_THROW_512(QE_DOWN_CAST_DX12(*overlapping).CompileAndGet(), "overlaps with another shader register range");
}

TEST_F(RenderDX12Test, EmbeddedLibrariesHandOutTheirStages)
{
    qe::UniquePtr<ShaderLibrary> library = GetDevice().CreateShaderLibraryWithName("WaveGetLaneCount");
    const auto compute = library->GetShader(ShaderType::Compute);
    EXPECT_GT(QE_DOWN_CAST_DX12(*compute).GetBytecode().BytecodeLength, 4u);
    // A known stage that the embedded library lacks is no error: it gives a shader with empty
    // bytecode. A value that is no known stage, like the 3 below, raises.
    EXPECT_EQ(QE_DOWN_CAST_DX12(*library->GetShader(ShaderType::Vertex)).GetBytecode().BytecodeLength, 0u);
    EXPECT_THROW_512(library->GetShader(static_cast<ShaderType>(3)), "Unexpected shader type of 3");
    EXPECT_THROW_512(GetDevice().CreateShaderLibraryWithName("Missing"), "Failed to get embedded shader \"Missing\"");
    std::map<ShaderType, ShaderCompileOptions> options{{ShaderType::Compute, {"main", "6_0"}}};
    // Creating the library compiles nothing yet. The errors come from GetShader, first for a stage
    // without options, then for one that has options and gets as far as the compiler.
    qe::UniquePtr<ShaderLibrary> source = GetDevice().CreateShaderLibraryFromSource("Source", "", options);
    EXPECT_THROW_512(source->GetShader(ShaderType::Vertex), "Failed to get compiler options for shader of type 0 with name \"Source\"");
    EXPECT_THROW_512(source->GetShader(ShaderType::Compute), "Shader compiling unavailable");
}

TEST_F(RenderDX12Test, ObjectsOfAnotherBackEndAreRefused)
{
    // Another implementation of the same DescriptorHeap interface, so the call compiles and only
    // the checked down cast at run time can tell it apart.
    DescriptorHeapGeneral general("General", DescriptorHeapType::CbvSrvUav, 4);
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Refuses");
    EXPECT_THROW_512(list->SetDescriptorHeaps(general, nullptr),
                     "Failed to convert \"heap\" of type \"DescriptorHeap\" to type \"DescriptorHeapDX12\".");
    // The refused heap left nothing behind in the list, which still closes and runs.
    GetQueue().ExecuteAndWait(*list);
}

TEST_F(RenderDX12Test, TriangleFanIsRefusedBeforeRecording)
{
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Fan");
    RenderPassDescription pass;
    qe::UniquePtr<GraphicsCommandEncoder> encoder = list->CreateGraphicsCommandEncoder(pass);
    // The topology is converted before anything is recorded. No pipeline state or root signature
    // is set here, yet the list can still be executed because the draw never reached it.
    EXPECT_THROW_512(encoder->Draw(static_cast<PrimitiveTopology>(6), 0, 3),
                     "Failed to get the DX12 primitive topology for the value of 6");
    GetQueue().ExecuteAndWait(*list);
}

// A queue whose allocation fails, as memory runs out, is E_OUTOFMEMORY with the debug layer's line,
// as Direct3D 12 answers: no exception passes through the interface.
TEST_F(RenderDX12Test, AQueueWhoseAllocationFailsIsOutOfMemory)
{
    // The call goes straight to the native device, since the HRESULT and the out pointer are what
    // is checked, not the back end's exception.
    ID3D12Device& device = GetDeviceDX12().GetNativeDevice();
    D3D12_COMMAND_QUEUE_DESC description{};
    description.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    Microsoft::WRL::ComPtr<ID3D12CommandQueue> queue;
    // Emptied first, because the message list is compared as a whole further down.
    TakePlatformMessages();
    ::testing::internal::CaptureStderr();
    HRESULT result = S_OK;
    {
        // The scope is kept to this one call: the checks that follow allocate memory themselves
        // and must not meet the failure.
        const brimlow::test::NextAllocationFails noMemory;
        result = device.CreateCommandQueue(&description, IID_PPV_ARGS(&queue));
    }
    EXPECT_EQ(result, E_OUTOFMEMORY);
    EXPECT_EQ(queue.Get(), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "D3D12 ERROR: CreateCommandQueue: std::bad_alloc\n");
    EXPECT_EQ(TakePlatformMessages(), std::vector<std::string>{"CreateCommandQueue: std::bad_alloc"});
    // The same call now succeeds, so the failure was confined to one allocation and left the
    // device usable.
    EXPECT_EQ(device.CreateCommandQueue(&description, IID_PPV_ARGS(&queue)), S_OK);
}

// A removed device: later checked calls carry its removal reason.
TEST_F(RenderDX12Test, RemovedDeviceReportsTheReason)
{
    ID3D12Device& device = GetDeviceDX12().GetNativeDevice();
    d3d12_standin::RemoveDevice(&device, DXGI_ERROR_DEVICE_HUNG);
    // The text starts with the end of the failed call's expression, so the removal reason has to
    // follow it directly, in place of the call's own error code.
    EXPECT_THROW_512(MakeBuffer(ResourceHeapType::Upload, BufferState::GenericRead),
                     "): Device removed DXGI_ERROR_DEVICE_HUNG");
    // Clears the removal, so that the device works again for whoever uses it next.
    d3d12_standin::RemoveDevice(&device, S_OK);
}

// A list the GPU failed removes the device, and its fence value is never signalled. The fence of a
// removed device reads as UINT64_MAX and fires every event set on it, so that no wait lasts for
// ever, and a wait reports the removal; no list of the device reads as completed, finished or not.
TEST_F(RenderDX12Test, NoListOfARemovedDeviceReadsAsCompleted)
{
    ID3D12Device& device = GetDeviceDX12().GetNativeDevice();
    CommandQueueDX12 queue(device, "Queue");
    qe::UniquePtr<CommandList> list = queue.CreateCommandList("Finished");
    qe::UniquePtr<CommandQueueCompletionEvent> finished = queue.Execute(*list);
    finished->Wait();
    EXPECT_TRUE(finished->IsCompleted());
    // Stands for a list that never finishes: it has no command list, and its value lies 10 beyond
    // the next one, which nothing signals.
    CommandQueueCompletionEventDX12 never(queue, nullptr, queue.GetNextFenceValue() + 10);
    EXPECT_FALSE(never.IsCompleted());
    d3d12_standin::RemoveDevice(&device, DXGI_ERROR_DEVICE_HUNG);
    // The fence now reads UINT64_MAX, which is at least as large as any value waited for. A plain
    // comparison would call both events completed, so the removal has to be recognised first.
    EXPECT_FALSE(finished->IsCompleted());
    EXPECT_FALSE(never.IsCompleted());
    EXPECT_EQ(queue.GetFence()->GetCompletedValue(), UINT64_MAX);
    // Without flags the event resets itself and starts unsignalled, so the zero timeout poll below
    // succeeds only if the fence has set it.
    HANDLE event = CreateEventExA(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
    EXPECT_EQ(queue.GetFence()->SetEventOnCompletion(queue.GetNextFenceValue() + 10, event), S_OK);
    EXPECT_EQ(WaitForSingleObjectEx(event, 0, FALSE), WAIT_OBJECT_0);
    CloseHandle(event);
    EXPECT_THROW_512(never.Wait(), "Device removed DXGI_ERROR_DEVICE_HUNG");
    d3d12_standin::RemoveDevice(&device, S_OK);
}

// Without an event, a fence's SetEventOnCompletion is itself the wait, as on Direct3D 12: it returns
// once the fence has reached the value, or once the device is removed, which ends an event's wait
// too.
TEST_F(RenderDX12Test, SetEventOnCompletionWithoutAnEventWaitsForTheValue)
{
    ID3D12Device& device = GetDeviceDX12().GetNativeDevice();
    CommandQueueDX12 queue(device, "Queue");
    ID3D12Fence* fence = queue.GetFence();
    for (const bool removal : {false, true}) {
        SCOPED_TRACE(removal ? "removal" : "signal");
        // The first round leaves the fence at its value, so the second must wait for a later one
        // or it would return at once. On this new queue the next value is 1: the rounds wait for
        // 11 and 12.
        const uint64_t value = queue.GetNextFenceValue() + 10 + (removal ? 1 : 0);
        // Set last by the waiter and polled while it runs, hence atomic. The result and the
        // completed value are plain variables, read only after the join.
        std::atomic<bool> returned = false;
        HRESULT result = E_FAIL;
        uint64_t completedOnReturn = 0;
        std::thread waiter([&] {
            result = fence->SetEventOnCompletion(value, nullptr);
            completedOnReturn = fence->GetCompletedValue();
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // time to return too early
        EXPECT_FALSE(returned);
        if (removal)
            d3d12_standin::RemoveDevice(&device, DXGI_ERROR_DEVICE_HUNG);
        else
            fence->Signal(value);
        waiter.join();
        EXPECT_EQ(result, S_OK);
        // At least, not equal: the signal brings the fence to exactly the value, while the removal
        // makes it read UINT64_MAX.
        EXPECT_GE(completedOnReturn, value);
    }
    // Restored only after the loop, which is enough because removal is the last round.
    d3d12_standin::RemoveDevice(&device, S_OK);
}

// Without DXGI's help (a software adapter, an adapter without feature level 11_0) there is no
// render.
TEST(RenderDX12Adapter, NoHardwareAdapterNoRender)
{
    // Each setting alone must rule the adapter out, so it is unset again before the next one is
    // tried.
    for (const char* setting : {"BRIMLOW_GPU_SOFTWARE_ADAPTER", "BRIMLOW_D3D12_FEATURE_LEVEL_FAILS"}) {
        setenv(setting, "1", 1);
        EXPECT_THROW_512(Render::Create(GAPI::Default), "Failed to get compatible DX12 hardware adapter.");
        unsetenv(setting);
    }
}

// A list that the GPU never finishes: Windows' timeout detection removes the device, which ends
// the wait; the wait raises the removal, and the list's callbacks run only when the list goes.
TEST(RenderDX12Adapter, WaitForAListTheGpuNeverFinishesRaisesTheRemoval)
{
    setenv("BRIMLOW_D3D12_HUNG_LIST", "Hung", 1);
    qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    unsetenv("BRIMLOW_D3D12_HUNG_LIST");
    CommandQueue& queue = *render->GetAnyDevice().GetCurrentThreadContext().mCommandQueue;
    bool finished = false;
    {
        // The scope ends the list's life while the queue still exists, so the callback can be
        // checked right after it.
        qe::UniquePtr<CommandList> list = queue.CreateCommandList("Hung");
        list->AddFinishedCallback([&] { finished = true; });
        EXPECT_THROW_512(queue.ExecuteAndWait(*list),
                         "Failed to call DX12 function (WaitForSingleObjectEx(fenceEvent, INFINITE, FALSE)): "
                         "Device removed DXGI_ERROR_DEVICE_HUNG");
        EXPECT_FALSE(finished);
    }
    EXPECT_TRUE(finished);
    // Released before the messages are taken, so that whatever the removal and the teardown
    // reported is not left for the next test.
    render.reset();
    d3d12_standin::TakeDebugMessages();
}

// Releasing what a list on the GPU still uses (its fence not reached) is the debug layer's error
// "deleted while still in use": a buffer, a descriptor heap, a pipeline state, and natively an
// allocator. The list here never finishes, so the releases come before its fence for certain.
TEST(RenderDX12Adapter, ReleasingWhatTheGpuStillUsesIsReported)
{
    setenv("BRIMLOW_D3D12_HUNG_LIST", "Hung", 1);
    qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    unsetenv("BRIMLOW_D3D12_HUNG_LIST");
    Device& device = render->GetAnyDevice();
    CommandQueue& queue = *device.GetCurrentThreadContext().mCommandQueue;
    qe::UniquePtr<Buffer> source = device.CreateBuffer("Source", 256, ResourceHeapType::Default, BufferState::Common,
                                                       BufferFlags::None);
    qe::UniquePtr<Buffer> lanes = device.CreateBuffer("Lanes", 256, ResourceHeapType::Default,
                                                      BufferState::UnorderedAccess, BufferFlags::AllowUnorderedAccess);
    qe::UniquePtr<DescriptorHeap> heap = device.CreateDescriptorHeap("Views", DescriptorHeapType::CbvSrvUav, 4);
    qe::UniquePtr<ShaderLibrary> library = device.CreateShaderLibraryWithName("WaveGetLaneCount");
    qe::UniquePtr<Shader> shader = library->GetShader(ShaderType::Compute);
    qe::UniquePtr<RootSignature> signature = device.CreateRootSignature("Lanes");
    signature->AddUnorderedAccessBufferView(0, ShaderVisibility::All);
    qe::UniquePtr<ComputePipelineState> pipeline =
        device.CreateComputePipelineState("Lanes", {signature.get(), shader.get(), 0});

    qe::UniquePtr<CommandList> list = queue.CreateCommandList("Hung");
    // Setting the heap is enough to count as use by the list; no descriptor in it is ever written
    // or read.
    list->SetDescriptorHeaps(*heap, nullptr);
    qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    encoder->SetPipelineState(*pipeline);
    encoder->SetRootSignature(*signature);
    encoder->SetRootUnorderedAccessBufferView(0, *lanes, 0);
    encoder->Dispatch(1, 1, 1, 1, 1, 1);
    encoder->EndEncoding();
    qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
    // The dispatch used the buffer for unordered access, so the copy needs this barrier. The
    // source needs none: a buffer in the common state is promoted by its first use.
    copy->BufferTransitionBarrier(*lanes, BufferState::CopyDest);
    copy->CopyBuffer(*lanes, *source);
    copy->EndEncoding();
    qe::UniquePtr<CommandQueueCompletionEvent> event = queue.Execute(*list);
    // Recording and executing reported nothing, so the messages below come from the releases
    // alone.
    EXPECT_THAT(d3d12_standin::TakeDebugMessages(), ::testing::IsEmpty());
    // The releases are made in the order in which the messages are expected.
    source.reset();
    heap.reset();
    pipeline.reset();
    EXPECT_THAT(d3d12_standin::TakeDebugMessages(),
                ::testing::ElementsAre(::testing::HasSubstr("resource 'Source' is deleted while still in use"),
                                       ::testing::HasSubstr("descriptor heap 'Views' is deleted while still in use"),
                                       ::testing::HasSubstr("pipeline state 'Lanes' is deleted while still in use")));

    // The queue hands allocators out again instead of releasing them, so this case needs a native
    // allocator and list.
    ID3D12Device& native = QE_DOWN_CAST_DX12(device).GetNativeDevice();
    Microsoft::WRL::ComPtr<ID3D12CommandAllocator> allocator;
    Microsoft::WRL::ComPtr<ID3D12GraphicsCommandList> nativeList;
    ASSERT_EQ(native.CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)), S_OK);
    ASSERT_EQ(native.CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                       IID_PPV_ARGS(&nativeList)),
              S_OK);
    allocator->SetName(L"Allocator");
    nativeList->SetName(L"Hung");
    // A native list is created open for recording and has to be closed before it can be executed.
    ASSERT_EQ(nativeList->Close(), S_OK);
    ID3D12CommandList* lists[] = {nativeList.Get()};
    static_cast<CommandQueueDX12&>(queue).GetNativeQueue()->ExecuteCommandLists(1, lists);
    // Releasing the list itself while it is queued is allowed; the one message expected below is
    // about the allocator, whose memory the GPU still reads.
    nativeList.Reset();
    allocator.Reset();
    EXPECT_THAT(d3d12_standin::TakeDebugMessages(),
                ::testing::ElementsAre(::testing::HasSubstr("command allocator 'Allocator' is deleted while still in use")));

    // This wait lasts until the timeout removes the device, which frees the GPU from everything it
    // was still using.
    EXPECT_THROW_512(event->Wait(), "Device removed DXGI_ERROR_DEVICE_HUNG");
    lanes.reset(); // the device is removed: the GPU runs nothing any more
    EXPECT_THAT(d3d12_standin::TakeDebugMessages(), ::testing::IsEmpty());
    // The event and the list go before the render, whose queue they were made by.
    event.reset();
    list.reset();
    render.reset();
    d3d12_standin::TakeDebugMessages();
}

// A driver without root signature 1.1: root signatures with tables still compile, in 1.0.
TEST(RenderDX12Adapter, RootSignature10Fallback)
{
    setenv("BRIMLOW_D3D12_ROOT_SIGNATURE_1_0", "1", 1);
    {
        qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
        auto& device = QE_DOWN_CAST_DX12(render->GetAnyDevice());
        EXPECT_EQ(device.GetRootSignatureVersion(), D3D_ROOT_SIGNATURE_VERSION_1_0);
        qe::UniquePtr<RootSignature> signature = device.CreateRootSignature("Old");
        // A table is the case that matters: version 1.1 ranges carry flags that 1.0 does not know,
        // so the ranges have to be converted for the older version.
        signature->AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::Pixel);
        EXPECT_NE(QE_DOWN_CAST_DX12(*signature).CompileAndGet(), nullptr);
    }
    unsetenv("BRIMLOW_D3D12_ROOT_SIGNATURE_1_0");
    // Taken after the scope has destroyed the render, so messages from its teardown would count as
    // well.
    EXPECT_THAT(d3d12_standin::TakeDebugMessages(), ::testing::IsEmpty());
}

} // namespace
