#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Render/DX12/CommandsDX12.h"
#include "PluginBase/Render/DX12/DeviceDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/Render.h"
#include "plugin-base/Render/ExpectThrow.h"

#include <D3D12StandIn.h>
#include <dxgi1_6.h>
#include <synchapi.h>
#include <wrl/client.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

// What happens to a Direct3D 12 list when something fails between recording and the end of its
// wait, made to happen by the stand-in's failing calls and hung lists (settings read when the
// stand-in makes a device, hence a render of its own per case).
namespace {

using namespace qe::render;
using ::testing::IsEmpty;
using Microsoft::WRL::ComPtr;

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
constexpr const char* kRemovedInTheWait =
    "Failed to call DX12 function (WaitForSingleObjectEx(fenceEvent, INFINITE, FALSE)): "
    "Device removed DXGI_ERROR_DEVICE_HUNG";

// A list that reached the GPU is destroyed only once the GPU is done with it, whichever call
// failed after ExecuteCommandLists: until then its allocator stays out of the cache and its
// callbacks, which release what it uses, wait. The list "Hung" never finishes, so the GPU is done
// with it only when the device is removed, 2 seconds on. When no signal can mark the list, its
// queue keeps it until the queue's own last signal, when the queue goes. Without a wait event (none
// could be made) SetEventOnCompletion itself blocks until the fence reaches the list's value, or
// until the removal, which the wait then raises.
TEST(CommandListDX12, AnExecutedListGoesOnlyOnceTheGpuIsDoneWithIt)
{
    const struct {
        const char* failing;
        const char* list;
        const char* thrown; // null: the wait succeeds
        bool keptByTheQueue;
    } cases[] = {
        {"Signal", "Hung", kSignalFailed, false},
        {"CreateEventExA", "Hung", kRemovedInTheWait, false},
        {"CreateEventExA", "Finishes", nullptr, false},
        {"SetEventOnCompletion", "Hung",
         "Failed to call DX12 function (mCommandQueue.mFence->SetEventOnCompletion(mFenceValue, fenceEvent.Get())): "
         "E_OUTOFMEMORY",
         false},
        {"WaitForSingleObjectEx", "Hung",
         "Failed to call DX12 function (WaitForSingleObjectEx(fenceEvent, INFINITE, FALSE)): WAIT_FAILED", false},
        {"Signal@1,Signal@2", "Hung", kSignalFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + ", " + c.list);
        qe::UniquePtr<Render> render =
            MakeRenderWith({{"BRIMLOW_D3D12_HUNG_LIST", "Hung"}, {"BRIMLOW_D3D12_FAILING_CALLS", c.failing}});
        Device& device = render->GetAnyDevice();
        auto& queue = static_cast<CommandQueueDX12&>(QueueOf(*render));
        ID3D12Fence* fence = queue.GetFence();
        auto used = std::make_shared<qe::UniquePtr<Buffer>>(
            device.CreateBuffer("Used", 256, ResourceHeapType::Default, BufferState::Common, BufferFlags::None));
        std::optional<bool> releasedAfterTheGpu;
        {
            qe::UniquePtr<CommandList> list = queue.CreateCommandList(c.list);
            qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
            encoder->BufferTransitionBarrier(**used, BufferState::CopyDest);
            encoder->EndEncoding();
            // The value that marks the list, also when the signal after it fails (a later one uses
            // it); a removed device's fence reads UINT64_MAX.
            const uint64_t listValue = queue.GetNextFenceValue();
            list->AddFinishedCallback([used, fence, listValue, &releasedAfterTheGpu] {
                releasedAfterTheGpu = fence->GetCompletedValue() >= listValue;
                used->reset();
            });
            if (c.thrown) {
                EXPECT_THROW_512(queue.ExecuteAndWait(*list), c.thrown);
            } else {
                EXPECT_NO_THROW(queue.ExecuteAndWait(*list));
                // The wait asked for an event and got none: a call now gets one.
                const HANDLE event = CreateEventExA(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
                EXPECT_NE(event, nullptr);
                CloseHandle(event);
            }
        }
        EXPECT_EQ(releasedAfterTheGpu.has_value(), !c.keptByTheQueue);
        render.reset();
        EXPECT_EQ(releasedAfterTheGpu, true);
        // Nothing released while the GPU still used it, no allocator reset under it.
        EXPECT_THAT(d3d12_standin::TakeDebugMessages(), IsEmpty());
    }
}

// A list that no signal could mark (its Execute's and its drop's failed) stays with its queue. When
// the render goes before the thread draws again, the queue finishes the list before the thread's
// context releases anything: its callbacks (a font's, say) still find what the caches hold. The
// queue first waits for the GPU to finish the list: "Hung" finishes only when the device is
// removed, here once a wait on its fence has begun. Every thread's kept lists are finished so, not
// only those of the thread that destroys the render: in the host, render threads keep lists and
// global setdown runs on another. When the device's signal then fails too, or the device is
// removed, the list goes without a wait, still before the caches, and the failure is written for
// the host before the list goes.
TEST(CommandListDX12, AKeptListFinishesBeforeItsThreadsCachesGo)
{
    // Notes its end, as the thread's device cache.
    class NotingCache final : public DeviceCache {
    public:
        explicit NotingCache(std::shared_ptr<bool> alive) : mAlive(std::move(alive)) {}
        ~NotingCache() override { *mAlive = false; }

    private:
        std::shared_ptr<bool> mAlive;
    };
    // What the kept list's callback found.
    struct Seen {
        bool cacheAlive;
        bool gpuDone; // the fence had reached the list's value
        std::string written;
    };
    const struct {
        const char* failing;
        const char* list; // "Hung": the GPU finishes it only when the device is removed
        bool removedBefore;
        bool onAnotherThread;
        bool gpuDone;
        const char* written; // null: nothing
    } cases[] = {
        {"Signal@1,Signal@2", "Kept", false, false, true, nullptr},
        {"Signal@1,Signal@2,Signal@3", "Kept", false, false, false,
         "Failed to call DX12 function (mCommandQueue->Signal(mFence.Get(), fence)): E_OUTOFMEMORY"},
        {"Signal@1,Signal@2", "Kept", true, false, true,
         "Failed to call DX12 function (mCommandQueue->Signal(mFence.Get(), fence)): "
         "Device removed DXGI_ERROR_DEVICE_HUNG"},
        {"Signal@1,Signal@2", "Hung", false, false, true, kRemovedInTheWait},
        {"Signal@1,Signal@2", "Kept", false, true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + ", " + c.list + (c.removedBefore ? ", removed" : "") +
                     (c.onAnotherThread ? ", another thread" : ""));
        qe::UniquePtr<Render> render =
            MakeRenderWith({{"BRIMLOW_D3D12_HUNG_LIST", "Hung"}, {"BRIMLOW_D3D12_FAILING_CALLS", c.failing}});
        Device& device = render->GetAnyDevice();
        ID3D12Device& nativeDevice = QE_DOWN_CAST_DX12(device).GetNativeDevice();
        auto alive = std::make_shared<bool>(true);
        PF_InData inData{};
        PF_OutData outData{};
        std::optional<Seen> seen;
        ID3D12Fence* fence = nullptr;
        const auto keepAList = [&] {
            Device::Context& context = device.GetCurrentThreadContext();
            context.mDeviceCache = qe::MakeUnique<NotingCache>(alive);
            auto& queue = static_cast<CommandQueueDX12&>(*context.mCommandQueue);
            fence = queue.GetFence();
            const uint64_t listValue = queue.GetNextFenceValue();
            qe::UniquePtr<CommandList> list = queue.CreateCommandList(c.list);
            list->AddFinishedCallback([&seen, &outData, alive, fence, listValue] {
                seen = Seen{*alive, fence->GetCompletedValue() >= listValue, outData.return_msg};
            });
            EXPECT_THROW_512(queue.ExecuteAndWait(*list), kSignalFailed);
        };
        if (c.onAnotherThread)
            std::thread(keepAList).join();
        else
            keepAList();
        EXPECT_FALSE(seen.has_value());
        if (c.removedBefore)
            d3d12_standin::RemoveDevice(&nativeDevice, DXGI_ERROR_DEVICE_HUNG);
        // Ends the hung list once the render waits for it; never before, so the wait is needed.
        std::thread remover;
        if (std::string_view(c.list) == "Hung") {
            remover = std::thread([fence = ComPtr<ID3D12Fence>(fence), native = ComPtr<ID3D12Device>(&nativeDevice)] {
                d3d12_standin::WaitUntilWaitedOn(fence.Get());
                d3d12_standin::RemoveDevice(native.Get(), DXGI_ERROR_DEVICE_HUNG);
            });
        }

        {
            const qe::ThreadContextGuard call(PF_Cmd_GLOBAL_SETDOWN, &inData, &outData, nullptr, nullptr);
            render.reset();
        }
        if (remover.joinable())
            remover.join();
        ASSERT_TRUE(seen.has_value());
        EXPECT_TRUE(seen->cacheAlive);
        EXPECT_EQ(seen->gpuDone, c.gpuDone);
        EXPECT_FALSE(*alive);
        // Written before the list went: the host's message is that text.
        if (c.written)
            EXPECT_THAT(seen->written, ::testing::HasSubstr(c.written));
        else
            EXPECT_THAT(seen->written, IsEmpty());
        EXPECT_EQ(outData.return_msg, seen->written);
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
