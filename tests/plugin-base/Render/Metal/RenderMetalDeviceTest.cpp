/*
 * Checks the Metal device as seen through the framework's render classes: what it reports, its
 * per-thread contexts, its captures, the down casts to Metal classes and its shader libraries. A
 * test that needs a differently shaped device sets environment variables first and then creates a
 * render of its own, while the others use the fixture's device. Contexts are made on demand for
 * the calling thread, so settings on the render must be in place before the first request.
 * Failures are checked by message text, which makes the wording of the exceptions part of what is
 * tested.
 */
#include "PluginBase/Render/DeviceCaches.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/RenderMetal.h"
#include "PluginBase/Render/Metal/ShaderLibraryMetal.h"
#include "PluginBase/Render/Metal/TextureMetal.h"
#include "RenderMetalTestBase.h"
#include "support/ScopedEnvironment.h"

#include <sstream>
#include <thread>

namespace {

using namespace qe::render;
using brimlow::test::RenderMetalTest;
using brimlow::test::ScopedEnvironment;

class DeviceMetalTest : public RenderMetalTest {};

// A Mac whose GPU Metal cannot use (here the stand-in finds no Vulkan driver) gives a render with
// an empty device table: no device to take, and a description that says so.
TEST(RenderMetalWithoutGpu, HasNoDevice)
{
    // Set before Create, which fills the device table. Being declared first, the guard is also
    // destroyed after the render, so the variable holds for the render's whole life.
    const ScopedEnvironment noDriver("VK_DRIVER_FILES", "/nonexistent/vulkan/icd.json");
    const qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    EXPECT_TRUE(render->GetDevices().empty());
    EXPECT_THROW_512(render->GetAnyDevice(), "Failed to get a render");
    EXPECT_EQ(render->GetDescription(), "No suitable render device was found.");
}

TEST_F(DeviceMetalTest, DescribesTheStandInDevice)
{
    const auto& [id, device] = *sRender->GetDevices().begin();
    DeviceMetal& metal = QE_DOWN_CAST_METAL(*device);
    // The device table is keyed by the registry ID that Metal itself gives the device.
    EXPECT_EQ(id, metal.GetMetalDevice()->registryID());
    EXPECT_EQ(device->GetName(), metal.GetMetalDevice()->name()->utf8String());
    EXPECT_EQ(device->GetMaxTextureSize(), 16384);
    EXPECT_TRUE(device->GetWaveOperationsSupported());
    EXPECT_TRUE(metal.HasUnifiedMemory());
    EXPECT_EQ(sRender->GetDescription(), device->GetName() + " Common3 Feature Set");
}

TEST_F(DeviceMetalTest, SmallTexturesMeanNoApple3Family)
{
    // The limit is not passed through: with 4096 in the variable the device reports 8192, and the
    // fixture's device reports 16384. Both variables must be set before Create.
    const ScopedEnvironment size("BRIMLOW_GPU_MAX_TEXTURE_SIZE", "4096");
    const ScopedEnvironment memory("BRIMLOW_GPU_UNIFIED_MEMORY", "0");
    const qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    EXPECT_EQ(render->GetAnyDevice().GetMaxTextureSize(), 8192);
    EXPECT_FALSE(QE_DOWN_CAST_METAL(render->GetAnyDevice()).HasUnifiedMemory());
}

TEST_F(DeviceMetalTest, OneContextPerThread)
{
    // A repeated request on the same thread must give the same context object, so the addresses
    // are compared.
    Device& device = GetDevice();
    Device::Context& context = device.GetCurrentThreadContext();
    EXPECT_EQ(&device.GetCurrentThreadContext(), &context);
    // The queue carries the thread's id in its name, so the expected text is built by streaming
    // the id in the same way.
    std::ostringstream name;
    name << "Thread " << std::this_thread::get_id();
    EXPECT_EQ(context.mCommandQueue->GetName(), name.str());
    EXPECT_EQ(context.mResourceHeap->GetName(), "PluginBase_CB_SR_UA_Heap");
    EXPECT_EQ(context.mRenderTargetHeap->GetName(), "PluginBaseRenderTargetHeap");
    EXPECT_EQ(context.mSamplerHeap->GetName(), "PluginBaseSamplerHeap");

    // Written by the second thread and read after join, which orders the accesses without a lock.
    Device::Context* other = nullptr;
    PluginBaseCache* otherCache = nullptr;
    std::thread thread([&] {
        // The cache is asked for before the context, so this call must work on a thread that has
        // no context yet. The check on mFrameworkCache below shows that both requests end up in
        // the same context.
        otherCache = &device.GetPluginBaseCache();
        other = &device.GetCurrentThreadContext();
    });
    thread.join();
    // Stops the test before the pointer is dereferenced. The second thread has already ended here,
    // so the checks below rely on the device keeping the contexts of finished threads.
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, &context);
    EXPECT_NE(other->mCommandQueue->GetName(), context.mCommandQueue->GetName());
    EXPECT_EQ(other->mFrameworkCache->mPluginBaseCache.get(), otherCache);

    PluginBaseCache& cache = device.GetPluginBaseCache();
    EXPECT_EQ(&device.GetPluginBaseCache(), &cache);
    EXPECT_NE(&cache, otherCache);
    // Dropping the device cache leaves the rest of the context as it was.
    struct EffectCache : DeviceCache {};
    context.mDeviceCache = qe::MakeUnique<EffectCache>();
    // The raw address is kept for comparison after the reset; the context still owns the queue.
    CommandQueue* queue = context.mCommandQueue.get();
    context.mDeviceCache.reset();
    EXPECT_EQ(context.mCommandQueue.get(), queue);
    EXPECT_EQ(&device.GetPluginBaseCache(), &cache);
}

TEST_F(DeviceMetalTest, ContextHeapsTakeTheRenderSizesOfTheirTime)
{
    const qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
    // Must come before the first context request on this render, because the context's heaps are
    // sized when they are made.
    render->mCbvSrvUavHeapSize = 2;
    Device::Context& context = render->GetAnyDevice().GetCurrentThreadContext();
    // Takes both descriptors of the heap and is held while the next request runs: 2 - 2 leaves 0
    // free, the number in the message, so even a single descriptor is refused.
    qe::UniquePtr<DescriptorRange> range = context.mResourceHeap->GetDescriptorRange(2);
    EXPECT_THROW_512(context.mResourceHeap->GetDescriptorRange(1), "Failed to get a range of 1 descriptors (0 free descriptors)");
}

TEST_F(DeviceMetalTest, CapturingOnlyWhereAvailable)
{
    Device& device = GetDevice();
    EXPECT_FALSE(device.CapturingAvailable());
    // Where capturing is unavailable, starting and ending are quietly accepted, so callers need
    // not ask first.
    EXPECT_NO_THROW(device.StartCapturing());
    EXPECT_NO_THROW(device.EndCapturing());
    // The device already exists here, so availability has to be worked out at each call and not
    // stored when the device is made.
    const ScopedEnvironment capture("BRIMLOW_GPU_CAPTURE", "1");
    EXPECT_TRUE(device.CapturingAvailable());
    EXPECT_NO_THROW(device.StartCapturing());
    EXPECT_NO_THROW(device.StartCapturing()); // ends the capture in progress first
    EXPECT_TRUE(MTL::CaptureManager::sharedCaptureManager()->isCapturing());
    // One end is enough after two starts: captures are not counted or nested.
    device.EndCapturing();
    EXPECT_FALSE(MTL::CaptureManager::sharedCaptureManager()->isCapturing());
}

TEST_F(DeviceMetalTest, RefusesObjectsOfOtherClasses)
{
    // A texture that derives from the framework's class but not from TextureMetal, so a down cast
    // to the Metal class has to fail.
    class ForeignTexture final : public Texture {
    public:
        ForeignTexture() : Texture("Foreign", ResourceHeapType::Default, {}, TextureState::Common) {}
        Footprint GetCopyableFootprint(const TextureSubresource&) const override { return {}; }
    };
    class ForeignRange final : public DescriptorRange {};
    ForeignTexture foreign;
    // The message quotes the expression given to the macro and its static type, hence a variable
    // named texture that is declared as the base class.
    const Texture& texture = foreign;
    EXPECT_THROW_512(QE_DOWN_CAST_METAL(texture),
                     "Failed to convert \"texture\" of type \"Texture\" to type \"TextureMetal\".");
    TextureDescription description;
    description.mFormat = Format::R8G8B8A8_UNORM;
    qe::UniquePtr<Texture> real = GetDevice().CreateTexture("Real", description, ResourceHeapType::Default,
                                                            TextureState::Common);
    // A successful cast gives the same object, not a copy or a wrapper.
    EXPECT_EQ(&QE_DOWN_CAST_METAL(*real), real.get());

    ForeignRange range;
    // Buffer and texture are genuine Metal objects, so the foreign range is what each call below
    // refuses. The quoted name is that of the callee's own parameter, which differs between the
    // buffer views and the others.
    qe::UniquePtr<Buffer> buffer =
        GetDevice().CreateBuffer("B", 16, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
    EXPECT_THROW_512(GetDevice().CreateConstantBufferView(range, 0, *buffer, 0, 0), "\"dstRange\" of type \"DescriptorRange\"");
    EXPECT_THROW_512(GetDevice().CreateShaderResourceBufferView(range, 0, *buffer, 0, 1, 4), "\"dstRange\"");
    EXPECT_THROW_512(GetDevice().CreateUnorderedAccessBufferView(range, 0, *buffer, 0, 1, 4), "\"dstRange\"");
    EXPECT_THROW_512(GetDevice().CreateTextureView(range, 0, *real), "\"descriptorRange\" of type \"DescriptorRange\"");
    EXPECT_THROW_512(GetDevice().CreateRenderTargetView(range, 0, *real), "\"descriptorRange\"");
}

TEST_F(DeviceMetalTest, ShaderLibrariesByStage)
{
    qe::UniquePtr<ShaderLibrary> library = GetDevice().CreateShaderLibraryWithName("WaveGetLaneCount");
    qe::UniquePtr<Shader> shader = library->GetShader(ShaderType::Compute);
    EXPECT_STREQ(QE_DOWN_CAST_METAL(*shader).GetFunction()->name()->utf8String(), "WaveGetLaneCountKernel");
    // The library holds no vertex function. That surfaces when the shader is asked for, not when
    // the library is created.
    EXPECT_THROW_512(library->GetShader(ShaderType::Vertex), "with message \"Failed to get function \"");
    EXPECT_THROW_512(library->GetShader(static_cast<ShaderType>(3)), "Unexpected shader type of 3");
    EXPECT_THROW_512(GetDevice().CreateShaderLibraryWithName("Missing"), "Failed to get embedded shader \"Missing\"");

    // Held by value, so replacing the library bytes leaves the render's own entry as it was.
    EmbeddedShaderData broken = sRender->GetEmbeddedShaderData("WaveGetLaneCount");
    const unsigned char garbage[8] = {'M', 'T', 'L', 'B', 0, 0, 0, 0};
    // Size first, then data. The entry points at the local array, which must therefore outlive the
    // load below.
    broken.mMetalLibrary = {sizeof(garbage), garbage};
    EXPECT_THROW_512(ShaderLibraryFromEmbeddedDataMetal(GetDeviceMetal(), "Broken", broken),
                     "Failed to load Metal shader with error: ");

    // Creation does not compile, so it succeeds even though no compiler is available; errors wait
    // until GetShader.
    qe::UniquePtr<ShaderLibrary> source = GetDevice().CreateShaderLibraryFromSource(
        "FromSource", "[numthreads(1,1,1)] void main() {}", {{ShaderType::Compute, {"main", "6_0"}}});
    // Compiler options are looked up before compiling. Vertex has none in the map and fails there,
    // while Compute has an entry and gets as far as the compiler.
    EXPECT_THROW_512(source->GetShader(ShaderType::Vertex),
                     "Failed to get compiler options for shader of type 0 with name \"FromSource\"");
    EXPECT_THROW_512(source->GetShader(ShaderType::Compute), "Shader compiling unavailable");
}

} // namespace
