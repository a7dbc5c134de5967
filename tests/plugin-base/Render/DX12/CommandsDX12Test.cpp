#include "PluginBase/Render/DX12/CommandsDX12.h"
#include "PluginBase/Render/DX12/DeviceDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/Render.h"
#include "plugin-base/Render/ExpectThrow.h"

#include <D3D12StandIn.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

// What happens to a Direct3D 12 list when something fails between recording and the end of its
// wait, made to happen by the stand-in's failing calls and hung lists (settings read when the
// stand-in makes a device, hence a render of its own per case).
namespace {

using namespace qe::render;
using ::testing::IsEmpty;

qe::UniquePtr<Render> MakeRenderWith(std::initializer_list<std::pair<const char*, const char*>> settings)
{
    for (const auto& [name, value] : settings)
        setenv(name, value, 1);
    qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    for (const auto& [name, value] : settings)
        unsetenv(name);
    return render;
}

CommandQueue& QueueOf(Render& render)
{
    return *render.GetAnyDevice().GetCurrentThreadContext().mCommandQueue;
}

constexpr const char* kSignalFailed =
    "Failed to call DX12 function (mCommandQueue->Signal(mFence.Get(), fenceValue)): E_OUTOFMEMORY";

// A list that reached the GPU is destroyed only once the GPU is done with it, whichever call
// failed after ExecuteCommandLists: until then its allocator stays out of the cache and its
// callbacks, which release what it uses, wait. The list here never finishes, so the GPU is done
// with it only when the device is removed, 2 seconds on. When no signal can mark the list, its
// queue keeps it until the queue's own last signal, when the queue goes.
TEST(CommandListDX12, AnExecutedListGoesOnlyOnceTheGpuIsDoneWithIt)
{
    const struct {
        const char* failing;
        const char* thrown;
        bool keptByTheQueue;
    } cases[] = {
        {"Signal", kSignalFailed, false},
        {"CreateEventExA",
         "Failed to call DX12 function (CreateEventExA(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE)): NULL",
         false},
        {"SetEventOnCompletion",
         "Failed to call DX12 function (mFence->SetEventOnCompletion(fenceValue, fenceEvent)): E_OUTOFMEMORY", false},
        {"WaitForSingleObjectEx",
         "Failed to call DX12 function (WaitForSingleObjectEx(fenceEvent, INFINITE, FALSE)): WAIT_FAILED", false},
        {"Signal@1,Signal@2", kSignalFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        qe::UniquePtr<Render> render =
            MakeRenderWith({{"BRIMLOW_D3D12_HUNG_LIST", "Hung"}, {"BRIMLOW_D3D12_FAILING_CALLS", c.failing}});
        Device& device = render->GetAnyDevice();
        ID3D12Device* native = &QE_DOWN_CAST_DX12(device).GetNativeDevice();
        auto used = std::make_shared<qe::UniquePtr<Buffer>>(
            device.CreateBuffer("Used", 256, ResourceHeapType::Default, BufferState::Common, BufferFlags::None));
        std::optional<bool> releasedAfterTheGpu;
        {
            qe::UniquePtr<CommandList> list = QueueOf(*render).CreateCommandList("Hung");
            qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
            encoder->BufferTransitionBarrier(**used, BufferState::CopyDest);
            encoder->EndEncoding();
            list->AddFinishedCallback([used, native, &releasedAfterTheGpu] {
                releasedAfterTheGpu = FAILED(native->GetDeviceRemovedReason());
                used->reset();
            });
            EXPECT_THROW_512(QueueOf(*render).ExecuteAndWait(*list), c.thrown);
        }
        EXPECT_EQ(releasedAfterTheGpu.has_value(), !c.keptByTheQueue);
        render.reset();
        EXPECT_EQ(releasedAfterTheGpu, true);
        // Nothing released while the GPU still used it, no allocator reset under it.
        EXPECT_THAT(d3d12_standin::TakeDebugMessages(), IsEmpty());
    }
}

// A list's barriers change the resources' tracked states only once the list reaches the GPU: a
// list dropped before (never executed, or refused by Close) leaves them as they were, so that the
// next list's barriers start from the states the resources are in. A list that reached the GPU
// leaves its states, also when the signal after it failed.
TEST(CommandListDX12, TrackedStatesFollowOnlyTheListsThatReachTheGpu)
{
    const struct {
        const char* failing;
        const char* thrown;
        bool executed;
    } cases[] = {
        {"", nullptr, false},
        {"Close", "Failed to call DX12 function (commandListDX12.Close()): E_OUTOFMEMORY", false},
        {"Signal", kSignalFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        qe::UniquePtr<Render> render = MakeRenderWith({{"BRIMLOW_D3D12_FAILING_CALLS", c.failing}});
        Device& device = render->GetAnyDevice();
        TextureDescription description;
        description.mFormat = Format::R8G8B8A8_UNORM;
        description.mWidth = description.mHeight = 4;
        description.mFlags = TextureFlags::RenderTarget;
        qe::UniquePtr<Texture> texture =
            device.CreateTexture("Target", description, ResourceHeapType::Default, TextureState::RenderTarget);
        qe::UniquePtr<Buffer> buffer =
            device.CreateBuffer("Buffer", 256, ResourceHeapType::Default, BufferState::Common, BufferFlags::None);
        {
            qe::UniquePtr<CommandList> list = QueueOf(*render).CreateCommandList("First");
            qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
            encoder->TextureTransitionBarrier(*texture, TextureState::CopySource);
            encoder->BufferTransitionBarrier(*buffer, BufferState::CopyDest);
            encoder->EndEncoding();
            if (c.thrown)
                EXPECT_THROW_512(QueueOf(*render).ExecuteAndWait(*list), c.thrown);
        }
        EXPECT_EQ(texture->GetState(), c.executed ? TextureState::CopySource : TextureState::RenderTarget);
        EXPECT_EQ(buffer->GetState(), BufferState::Common); // as it was, or decayed after its list ran
        qe::UniquePtr<CommandList> next = QueueOf(*render).CreateCommandList("Next");
        qe::UniquePtr<CopyCommandEncoder> encoder = next->CreateCopyCommandEncoder();
        encoder->TextureTransitionBarrier(*texture, TextureState::ShaderResource);
        encoder->BufferTransitionBarrier(*buffer, BufferState::CopySource);
        encoder->EndEncoding();
        EXPECT_NO_THROW(QueueOf(*render).ExecuteAndWait(*next));
        EXPECT_EQ(texture->GetState(), TextureState::ShaderResource);
        EXPECT_THAT(d3d12_standin::TakeDebugMessages(), IsEmpty());
    }
}

} // namespace
