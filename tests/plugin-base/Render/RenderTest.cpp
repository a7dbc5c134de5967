/*
 * Checks how a Render is created, which device it offers, how a failed queue creation is reported
 * and what its registry of embedded shaders holds. The same tests run in a Metal and a DX12
 * flavour, and IsMetal picks the expected value where the two differ. Each test creates its own
 * Render, so a registration tried in one cannot affect another.
 */
#include "PluginBase/Render/Render.h"
#include "plugin-base/Render/ExpectThrow.h"
#include "support/Flavour.h"
#include "support/GpuMessages.h"
#include "support/ThreadsCannotStart.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qe::render;

// Chooses between the flavours' error texts, shader defines and embedded shader formats in the
// tests below.
bool IsMetal()
{
    return brimlow::test::IsMetal();
}

TEST(Render, CreateTakesTheTwoInterfaceValues)
{
    for (const GAPI api : {GAPI::Default, GAPI::Native})
        EXPECT_NE(Render::Create(api), nullptr);
    // The cast makes a value outside the two enumerators, and the error text has to carry its
    // number.
    EXPECT_THROW_512(Render::Create(static_cast<GAPI>(2)), "Failed to create a render of type 2");
}

TEST(Render, DevicesOfTheFlavour)
{
    const qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    // One device on the stand-in's one GPU, in both flavours.
    ASSERT_EQ(render->GetDevices().size(), 1u);
    const auto& [id, device] = *render->GetDevices().begin();
    EXPECT_EQ(&render->GetDeviceById(id), device.get());
    EXPECT_EQ(&render->GetAnyDevice(), device.get());
    // With a single device, the next ID is certain to be unknown.
    EXPECT_THROW_512(render->GetDeviceById(id + 1), "Failed to get a render by a device ID");
    EXPECT_EQ(render->GetCommonShaderDefines(),
              (std::vector<std::string>{"QE_API_AE", IsMetal() ? "QE_GAPI_METAL" : "QE_GAPI_DX12"}));
    EXPECT_EQ(render->mCbvSrvUavHeapSize, 1024);
    EXPECT_EQ(render->mRenderTargetHeapSize, 32);
    EXPECT_EQ(render->mSamplerHeapSize, 128);
}

// A queue the platform cannot make (its completion thread cannot start) fails with the back end's
// text for a failed creation; the platform says why on standard error. The device makes queues
// again once threads start. (The device's first queue has a thread started with the device.)
TEST(Render, AQueueThatCannotBeMadeFailsWithTheBackEndsText)
{
    const qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    Device& device = render->GetAnyDevice();
    // This queue takes the thread that was started with the device and stays alive, so the next
    // queue needs a thread of its own and can fail.
    const auto first = device.CreateCommandQueue("Thread 0");
    // Drops messages left from the setup, so that the check further down sees just those of the
    // failed creation.
    brimlow::test::TakePlatformMessages();
    ::testing::internal::CaptureStderr();
    {
        // Threads are blocked for as long as this object lives. The inner scope ends that before
        // the last creation, which must succeed.
        const brimlow::test::ThreadsCannotStart noThreads;
        EXPECT_THROW_512(device.CreateCommandQueue("Thread 1"),
                         IsMetal() ? "Failed to create Metal object \"mQueue\" with code \"[mDevice.Get() newCommandQueue]\""
                                   : "Failed to call DX12 function (mDevice.CreateCommandQueue( &queueDesc, "
                                     "IID_PPV_ARGS(mCommandQueue.ReleaseAndGetAddressOf()))): E_OUTOFMEMORY");
    }
    const std::string reason = "CreateCommandQueue: The queue's completion thread cannot be started: Resource "
                               "temporarily unavailable";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              IsMetal() ? "Metal stand-in: newCommandQueue: The queue's completion thread cannot be started: Resource "
                          "temporarily unavailable\n"
                        : "D3D12 ERROR: " + reason + "\n");
    // In the DX12 flavour the recorded message is the bare reason, without the prefix printed on
    // standard error; in the Metal flavour nothing is recorded.
    EXPECT_EQ(brimlow::test::TakePlatformMessages(), IsMetal() ? std::vector<std::string>{}
                                                               : std::vector<std::string>{reason});
    EXPECT_NE(device.CreateCommandQueue("Thread 2"), nullptr);
}

TEST(Render, RegistryHoldsTheFrameworkLibraries)
{
    const qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    // The framework's 39 libraries beside the effect's 22.
    EXPECT_EQ(render->GetEmbeddedShaderCount(), 39u + 22u);
    // Library name, then its vertex, pixel and compute entry points.
    const std::tuple<const char*, std::string_view, std::string_view, std::string_view> libraries[] = {
        {"TextDrawing", "VSMain", "PSMain", ""},
        {"ConvertNone", "VSMain", "PSConvertNone", ""},
        {"ConvertUnmultiply", "VSMain", "PSConvertUnmultiply", ""},
        {"CopyF16SRGBA", "", "", "CSCopySRGBA"},
        {"CopyU8Alpha", "", "", "CSCopyAlpha"},
        {"CopyI16SARGB", "", "", "CSCopySARGB"},
        {"WaveGetLaneCount", "", "", "WaveGetLaneCountKernel"},
    };
    for (const auto& [name, vertex, pixel, compute] : libraries) {
        SCOPED_TRACE(name);
        const EmbeddedShaderData data = render->GetEmbeddedShaderData(name);
        EXPECT_EQ(data.mVertexEntry.View(), vertex);
        EXPECT_EQ(data.mPixelEntry.View(), pixel);
        EXPECT_EQ(data.mComputeEntry.View(), compute);
        // In the Metal flavour each of these libraries carries a Metal library, whatever its
        // stages. The compute container belongs to the DX12 flavour and is filled just for
        // libraries with a compute entry point.
        EXPECT_EQ(data.mMetalLibrary.mSize != 0, IsMetal());
        EXPECT_EQ(data.mComputeContainer.mSize != 0, !IsMetal() && !compute.empty());
    }
    EXPECT_THROW_512(render->GetEmbeddedShaderData("Missing"), "Failed to get embedded shader \"Missing\"");

    // A second registration under a taken name must throw and leave the first in place, so the
    // pixel entry point is compared before and after the attempt.
    const EmbeddedShaderData first = render->GetEmbeddedShaderData("ConvertNone");
    EXPECT_THROW_512(render->SetEmbeddedShaderData("ConvertNone", render->GetEmbeddedShaderData("CopyU8RGBA")),
                     "Embedded shader \"ConvertNone\" already registered");
    EXPECT_EQ(render->GetEmbeddedShaderData("ConvertNone").mPixelEntry.View(), first.mPixelEntry.View());
}

} // namespace
