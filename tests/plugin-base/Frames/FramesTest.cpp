// The frame path through the headless host's smart-render commands: pre-render, render into output
// worlds of every depth, tiles, downsampling, offset rectangles, render threads, failures, and
// the capture and replay of a render's state. The effect draws GradientColor at every pixel.

#include "GradientPlugin.h"
#include "support/AddressSpaceLimit.h"
#include "support/FileSizeLimit.h"
#include "support/Flavour.h"
#include "support/NestedJson.h"
#include "support/TempFolder.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/render/SmartRender.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/DrawInfo.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/Render/Render.h"

#include "ae/Registration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);
extern "C" PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr);

namespace {

using namespace brimlow::host;
using brimlow::test::GradientColor;

constexpr const char* kMaxTextureSize = "BRIMLOW_GPU_MAX_TEXTURE_SIZE";

// How each flavour reports a list that the GPU refuses.
std::string GpuRefusal()
{
    return brimlow::test::IsMetal()
               ? "Command list \"Gradient\" failed on the GPU: copyFromBuffer:toBuffer:"
               : "Close()";
}

// The bytes of every row's pixels, without the row padding.
std::vector<uint8_t> PixelBytes(const RenderedFrame& frame)
{
    const PF_EffectWorld& world = *frame.world;
    const size_t rowSize = static_cast<size_t>(world.width) * static_cast<size_t>(WorldStore::GetBytesPerPixel(frame.format));
    std::vector<uint8_t> bytes;
    for (A_long y = 0; y < world.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(world.data) + static_cast<size_t>(y) * static_cast<size_t>(world.rowbytes);
        bytes.insert(bytes.end(), row, row + rowSize);
    }
    return bytes;
}

class FramesTest : public ::testing::Test {
protected:
    FramesTest() { setenv("FRAMES_TEST_DUMP_FOLDER", mDumpFolder.Path().c_str(), 1); }
    ~FramesTest() override
    {
        Stop();
        unsetenv("FRAMES_TEST_DUMP_FOLDER");
    }

    // A composition with the effect on a layer of the size given; maxTextureSize lowers the device's
    // largest texture edge: the stand-ins refuse larger textures from global setup on (when the
    // effect makes its devices), and the device reports it (Direct3D 12's own edge is fixed).
    void Start(A_long width, A_long height, const char* maxTextureSize = nullptr)
    {
        Stop();
        if (maxTextureSize != nullptr)
            setenv(kMaxTextureSize, maxTextureSize, 1);
        mHost = std::make_unique<Host>();
        Comp& comp = mHost->GetProject().AddComp("Main", width, height);
        Layer& layer = mHost->GetProject().AddSolidLayer(comp, "Splats");
        mModule = std::make_unique<EffectModule>(
            &PluginDataEntryFunction, &EffectMain,
            ReadRegistrationData(std::string(brimlow::test::FlavourDir()) + "/lib/Brimlow.json"));
        mRunner = std::make_unique<EffectRunner>(*mHost, *mModule);
        const CallResult setup = mRunner->GlobalSetup();
        unsetenv(kMaxTextureSize);
        ASSERT_EQ(setup.error, PF_Err_NONE) << setup.message;
        ASSERT_EQ(mRunner->ParamsSetup().error, PF_Err_NONE);
        mInstance = &mRunner->AddInstance(layer);
        if (maxTextureSize != nullptr)
            WithPlugin([&](qe::PluginBase& plugin) {
                for (const auto& [key, device] : plugin.GetRender()->GetDevices())
                    device->LowerMaxTextureSize(std::atoi(maxTextureSize));
            });
    }

    void Stop()
    {
        mInstance = nullptr;
        mRunner.reset();
        mModule.reset();
        mHost.reset();
    }

    RenderedFrame Render(const FrameRequest& request) { return RenderFrame(*mRunner, *mInstance, request); }

    // A frame that cannot render fails the test, which stops there.
    bool CannotRender()
    {
        const RenderedFrame frame = Render({});
        if (frame.Succeeded())
            return false;
        ADD_FAILURE() << "the frame failed: " << frame.Failure().message;
        return true;
    }

    // Runs `action` with the plug-in object inside a call, as the host's thread would.
    template <class Action>
    void WithPlugin(Action action)
    {
        PF_InData inData{};
        inData.global_data = mRunner->GetGlobalData();
        inData.pica_basicP = mHost->GetBasicSuite();
        PF_OutData outData{};
        const qe::ThreadContextGuard call(PF_Cmd_ABOUT, &inData, &outData, nullptr, nullptr);
        action(qe::GetPluginBase());
    }

    brimlow::test::TempFolder mDumpFolder{"brimlow-frames-dump"}; // where the effect writes its state dump
    std::unique_ptr<Host> mHost;
    std::unique_ptr<EffectModule> mModule;
    std::unique_ptr<EffectRunner> mRunner;
    EffectInstance* mInstance = nullptr;
};

// Every pixel of the frame is GradientColor at its full-resolution layer position, within the
// tolerance of its depth.
void ExpectGradient(const RenderedFrame& frame, float tolerance, double scale = 1.0)
{
    ASSERT_TRUE(frame.Succeeded()) << frame.Failure().message;
    ASSERT_TRUE(frame.world);
    const PF_EffectWorld& world = *frame.world;
    int failures = 0;
    for (A_long y = 0; y < world.height && failures < 5; ++y) {
        for (A_long x = 0; x < world.width && failures < 5; ++x) {
            const auto layerX = static_cast<int32_t>(std::lround((world.origin_x + x) / scale));
            const auto layerY = static_cast<int32_t>(std::lround((world.origin_y + y) / scale));
            const std::array<float, 4> expected = GradientColor(layerX, layerY);
            const std::array<float, 4> actual = ReadPixelRGBA(world, frame.format, x, y);
            for (size_t c = 0; c < 4; ++c) {
                if (std::abs(actual[c] - expected[c]) > tolerance) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << actual[c]
                                  << " instead of " << expected[c];
                    ++failures;
                }
            }
        }
    }
}

TEST_F(FramesTest, EveryDepthGivesTheSamePictureWithinItsPrecision)
{
    Start(67, 45);
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    const struct {
        PF_PixelFormat format;
        A_long extraRowBytes;
        float tolerance;
    } cases[] = {
        {PF_PixelFormat_ARGB32, 0, 1.0f / 255.0f + 1e-6f},  {PF_PixelFormat_ARGB32, 12, 1.0f / 255.0f + 1e-6f},
        {PF_PixelFormat_ARGB64, 0, 1.0f / 32768.0f + 1e-6f}, {PF_PixelFormat_ARGB64, 40, 1.0f / 32768.0f + 1e-6f},
        {PF_PixelFormat_ARGB128, 0, 1e-5f},                  {PF_PixelFormat_ARGB128, 48, 1e-5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << FourCharToString(c.format) << ", " << c.extraRowBytes
                                        << " extra row bytes");
        FrameRequest request;
        request.format = c.format;
        request.extraRowBytes = c.extraRowBytes;
        const RenderedFrame frame = Render(request);
        ExpectGradient(frame, c.tolerance);
        EXPECT_EQ(frame.world->width, 67);
        EXPECT_EQ(frame.world->height, 45);
    }
}

TEST_F(FramesTest, TiledFrameEqualsTheFrameInOneTile)
{
    // With a largest texture edge of 8192 these frames take two tiles, the second 1 pixel wide or
    // high; with the device's own edge they take one.
    const struct {
        A_long width, height;
        PF_PixelFormat format;
    } cases[] = {
        {8193, 5, PF_PixelFormat_ARGB32},
        {8193, 3, PF_PixelFormat_ARGB64},
        {4, 8193, PF_PixelFormat_ARGB128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << FourCharToString(c.format));
        FrameRequest request;
        request.format = c.format;
        Start(c.width, c.height, "8192");
        if (CannotRender())
            GTEST_SKIP() << "the frame cannot render";
        std::vector<uint8_t> tiledPixels;
        {
            const RenderedFrame tiled = Render(request); // its world goes with its host
            ASSERT_TRUE(tiled.Succeeded()) << tiled.Failure().message;
            ExpectGradient(tiled, c.format == PF_PixelFormat_ARGB128 ? 1e-5f : 1.0f / 255.0f + 1e-6f);
            tiledPixels = PixelBytes(tiled);
        }
        Start(c.width, c.height);
        const RenderedFrame whole = Render(request);
        ASSERT_TRUE(whole.Succeeded()) << whole.Failure().message;
        EXPECT_TRUE(tiledPixels == PixelBytes(whole));
    }
}

TEST_F(FramesTest, DownsampledFrameIsTheFullFrameAtItsScale)
{
    Start(64, 40);
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    FrameRequest request;
    request.format = PF_PixelFormat_ARGB128;
    const RenderedFrame full = Render(request);
    request.downsampleX = request.downsampleY = PF_RationalScale{1, 2};
    const RenderedFrame half = Render(request);
    ASSERT_TRUE(half.Succeeded()) << half.Failure().message;
    EXPECT_EQ(half.maxResultRect.right, 32);
    EXPECT_EQ(half.maxResultRect.bottom, 20);
    ASSERT_EQ(half.world->width, 32);
    ASSERT_EQ(half.world->height, 20);
    for (A_long y = 0; y < 20; ++y)
        for (A_long x = 0; x < 32; ++x)
            ASSERT_EQ(ReadPixelRGBA(*half.world, half.format, x, y), ReadPixelRGBA(*full.world, full.format, 2 * x, 2 * y))
                << x << ", " << y;
    ExpectGradient(half, 1e-5f, 0.5);
}

TEST_F(FramesTest, PreRenderReportsTheEffectsRectangleClippedToTheRequest)
{
    Start(1920, 1080);
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    const struct {
        PF_LRect request;
        PF_LRect result;
    } cases[] = {
        {{100, 100, 2000, 2000}, {100, 100, 960, 540}},
        {{1000, 600, 1100, 700}, {0, 0, 0, 0}}, // outside the effect's rectangle
    };
    for (const auto& c : cases) {
        FrameRequest request;
        request.downsampleX = request.downsampleY = PF_RationalScale{1, 2};
        request.rect = c.request;
        const RenderedFrame frame = Render(request);
        ASSERT_EQ(frame.preRender.error, PF_Err_NONE) << frame.preRender.message;
        EXPECT_EQ(std::tie(frame.resultRect.left, frame.resultRect.top, frame.resultRect.right, frame.resultRect.bottom),
                  std::tie(c.result.left, c.result.top, c.result.right, c.result.bottom));
        EXPECT_EQ(std::tie(frame.maxResultRect.left, frame.maxResultRect.top, frame.maxResultRect.right,
                           frame.maxResultRect.bottom),
                  std::make_tuple(0, 0, 960, 540));
    }
}

TEST_F(FramesTest, OutputRectangleOffsetIntoTheLayer)
{
    Start(64, 48);
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    FrameRequest request;
    request.rect = PF_LRect{10, 7, 40, 30};
    const RenderedFrame frame = Render(request);
    ASSERT_TRUE(frame.Succeeded()) << frame.Failure().message;
    EXPECT_EQ(frame.world->origin_x, 10);
    EXPECT_EQ(frame.world->origin_y, 7);
    EXPECT_EQ(frame.world->width, 30);
    EXPECT_EQ(frame.world->height, 23);
    ExpectGradient(frame, 1.0f / 255.0f + 1e-6f);
}

TEST_F(FramesTest, TwoRenderThreadsGiveThePixelsOfOneAfterTheOther)
{
    Start(61, 37);
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    FrameRequest first;
    first.format = PF_PixelFormat_ARGB128;
    FrameRequest second;
    second.format = PF_PixelFormat_ARGB32;
    second.rect = PF_LRect{5, 3, 50, 30};
    second.seconds = 1.0;
    const std::vector<uint8_t> expectedFirst = PixelBytes(Render(first));
    const std::vector<uint8_t> expectedSecond = PixelBytes(Render(second));
    for (int round = 0; round < 3; ++round) {
        RenderedFrame a, b;
        std::thread thread([&] { a = Render(first); });
        b = Render(second);
        thread.join();
        ASSERT_TRUE(a.Succeeded()) << a.Failure().message;
        ASSERT_TRUE(b.Succeeded()) << b.Failure().message;
        EXPECT_TRUE(PixelBytes(a) == expectedFirst) << round;
        EXPECT_TRUE(PixelBytes(b) == expectedSecond) << round;
    }
}

TEST_F(FramesTest, WorldsOfOtherPixelFormatsAreRefused)
{
    Start(8, 8);
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    const struct {
        PF_PixelFormat format;
        std::string message;
    } cases[] = {
        {PF_PixelFormat_BGRA32, "Unsupported image format 1650946657"},
        {PF_PixelFormat_INVALID, "Unsupported image format 1650549862"},
        {AE_FOUR_CHAR('x', 'y', 'z', 'w'), "Unknown image format 2021227127"},
    };
    for (const auto& c : cases) {
        FrameRequest request;
        request.format = c.format;
        const RenderedFrame frame = Render(request);
        EXPECT_EQ(frame.render.error, 512);
        EXPECT_NE(frame.render.message.find(c.message), std::string::npos) << frame.render.message;
        EXPECT_TRUE(frame.render.messageIsError);
    }
}

TEST_F(FramesTest, LayoutsAndSizesTheGpuCannotHoldAreRefusedBeforeDrawing)
{
    Start(8, 8);
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    const auto image = [](int32_t width, int32_t height, int32_t rowBytes, int32_t channels, int32_t format) {
        qe::ImageInfo info;
        info.mWidth = width;
        info.mHeight = height;
        info.mRowBytes = rowBytes;
        info.mPixelChannels = static_cast<qe::PixelChannels>(channels);
        info.mChannelFormat = static_cast<qe::ChannelFormat>(format);
        return info; // no pixels: a refusal must come before anything touches them
    };
    const struct {
        qe::ImageInfo image;
        std::string message;
    } cases[] = {
        {image(4, 4, 16, 3, 5), "Failed to get a render format for the channel format of 5"},
        {image(4, 4, 16, 4, 0), "Unsupported output format"},
        {image(40000, 20000, 640000, 3, 4), "needs 12800000000 bytes, more than a GPU buffer holds (2147483647 bytes)"},
        {image(30000, 30000, 120000, 0, 0), "needs 3600000000 bytes"},
        {image(10, 4, 36, 3, 0), "rows of 36 bytes cannot hold 10 pixels of 4 bytes"},
        {image(10, 4, 162, 3, 2), "rows of 162 bytes cannot hold 10 pixels of 8 bytes in whole 32-bit words"},
    };
    WithPlugin([&](qe::PluginBase& plugin) {
        for (const auto& c : cases) {
            qe::DrawInfo drawInfo;
            drawInfo.mOutputInfo.mOutputWidth = c.image.mWidth;
            drawInfo.mOutputInfo.mOutputHeight = c.image.mHeight;
            try {
                plugin.DrawTiledToOutput(plugin.GetRender()->GetAnyDevice(), drawInfo, c.image);
                ADD_FAILURE() << "no failure for " << c.message;
            } catch (const std::exception& error) {
                EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            }
        }
    });
}

TEST_F(FramesTest, FailedTileLeavesNoStalePixels)
{
    Start(8193, 3, "8192");
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    setenv("FRAMES_TEST_FAILING_TILE", "8192,0", 1); // the second tile, after the first drew
    const RenderedFrame frame = Render({});
    unsetenv("FRAMES_TEST_FAILING_TILE");
    EXPECT_EQ(frame.render.error, 512);
    EXPECT_NE(frame.render.message.find("Drawing the tile at (8192, 0) failed"), std::string::npos) << frame.render.message;
    const std::vector<uint8_t> pixels = PixelBytes(frame);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size()));
}

// A frame whose tile list the GPU refuses (a copy past the end of a buffer) fails with the GPU's
// error and leaves the world transparent, never with the pixels of the frame before, which the
// staging memory still holds; the next frame draws again.
TEST_F(FramesTest, AListTheGpuRefusesFailsTheFrameWithNoStalePixels)
{
    Start(64, 32);
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    setenv("FRAMES_TEST_GPU_FAILING_TILE", "0,0", 1);
    const RenderedFrame failed = Render({});
    unsetenv("FRAMES_TEST_GPU_FAILING_TILE");
    EXPECT_EQ(failed.render.error, 512);
    EXPECT_NE(failed.render.message.find(GpuRefusal()), std::string::npos) << failed.render.message;
    EXPECT_TRUE(failed.render.messageIsError);
    const std::vector<uint8_t> pixels = PixelBytes(failed);
    ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size()));
    ExpectGradient(Render({}), 1.0f / 255.0f + 1e-6f);
}

// A GPU capture request is taken by the next render at a scale of at least 0.1 on a device that
// can capture: the thread's device cache is emptied first (the effect makes its objects again
// inside the capture), and the capture ends with the frame, a failed one too. Otherwise the
// request waits for such a render.
TEST_F(FramesTest, GpuCaptureRequestsWaitForARenderThatCanCapture)
{
    Start(40, 20); // at least one pixel at 1/16
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    const bool deviceCaptures = brimlow::test::IsMetal(); // Direct3D 12 never does
    struct Marker final : qe::render::DeviceCache {};
    const struct {
        const char* name;
        bool available; // the stand-in offers capturing
        bool requested;
        A_u_long downsample;
        bool failing;
    } cases[] = {
        {"no request", true, false, 1, false},
        {"a thumbnail at 1/16", true, true, 16, false},
        {"a render at 1/10", true, true, 10, false},
        {"a device without capture", false, true, 1, false},
        {"a failing frame", true, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WithPlugin([&](qe::PluginBase& plugin) {
            (void)plugin.ConsumeRenderCapturingRequest(); // what an earlier case left waiting
            if (c.requested)
                plugin.RequestRenderCapturing();
            plugin.GetRender()->GetAnyDevice().GetCurrentThreadContext().mDeviceCache = qe::MakeUnique<Marker>();
        });
        if (c.available)
            setenv("BRIMLOW_GPU_CAPTURE", "1", 1);
        if (c.failing)
            setenv("FRAMES_TEST_FAILING_TILE", "0,0", 1);
        brimlow::test::LastDraw() = {};
        FrameRequest request;
        request.downsampleX = request.downsampleY = PF_RationalScale{1, c.downsample};
        const RenderedFrame frame = Render(request);
        unsetenv("BRIMLOW_GPU_CAPTURE");
        unsetenv("FRAMES_TEST_FAILING_TILE");

        const bool captured = deviceCaptures && c.available && c.requested && c.downsample <= 10;
        EXPECT_EQ(frame.Succeeded(), !c.failing) << frame.Failure().message;
        if (!c.failing) {
            EXPECT_EQ(brimlow::test::LastDraw().mDeviceCacheEmpty, captured);
            EXPECT_EQ(brimlow::test::LastDraw().mCapturing, captured);
        }
        EXPECT_FALSE(brimlow::test::GpuCaptureInProgress());
        WithPlugin([&](qe::PluginBase& plugin) {
            EXPECT_EQ(plugin.ConsumeRenderCapturingRequest(), c.requested && !captured);
        });
    }
}

TEST_F(FramesTest, ReplayOfACaptureEqualsTheCapturedRender)
{
    Start(8200, 6, "8192");
    if (CannotRender())
        GTEST_SKIP() << "the frame cannot render";
    std::filesystem::path dump;
    WithPlugin([&](qe::PluginBase& plugin) { dump = plugin.GetRenderStateDumpPath(); });
    std::filesystem::remove(dump);

    // A thumbnail-sized render leaves the request pending; the next full one writes the dump.
    WithPlugin([](qe::PluginBase& plugin) { plugin.RequestRenderStateCapturing(); });
    FrameRequest thumbnail;
    thumbnail.downsampleX = thumbnail.downsampleY = PF_RationalScale{1, 16};
    ASSERT_TRUE(Render(thumbnail).Succeeded());
    EXPECT_FALSE(std::filesystem::exists(dump));
    FrameRequest request;
    request.format = PF_PixelFormat_ARGB64;
    request.rect = PF_LRect{3, 2, 8199, 6};
    request.extraRowBytes = 8;
    const RenderedFrame captured = Render(request);
    ASSERT_TRUE(captured.Succeeded()) << captured.Failure().message;
    ASSERT_TRUE(std::filesystem::exists(dump));
    std::filesystem::remove(dump);
    ASSERT_TRUE(Render(request).Succeeded());
    EXPECT_FALSE(std::filesystem::exists(dump)) << "a request is consumed by one render";
    // Write it again for the replay.
    WithPlugin([](qe::PluginBase& plugin) { plugin.RequestRenderStateCapturing(); });
    ASSERT_TRUE(Render(request).Succeeded());

    WithPlugin([&](qe::PluginBase& plugin) {
        const qe::UniquePtr<qe::ImageInfo> image = plugin.DrawWithCapturedRenderState(plugin.GetRender()->GetAnyDevice());
        EXPECT_EQ(image->mOffsetX, 3);
        EXPECT_EQ(image->mOffsetY, 2);
        ASSERT_EQ(image->mWidth, captured.world->width);
        ASSERT_EQ(image->mHeight, captured.world->height);
        ASSERT_EQ(image->mRowBytes, captured.world->rowbytes);
        EXPECT_EQ(image->mPixelChannels, qe::PixelChannels::ARGB);
        EXPECT_EQ(image->mChannelFormat, qe::ChannelFormat::I16);
        EXPECT_EQ(image->mPreMultiplication, qe::PreMultiplication::UnPreMultiplied);
        const size_t rowSize = static_cast<size_t>(image->mWidth) * 8;
        for (int32_t y = 0; y < image->mHeight; ++y)
            ASSERT_EQ(std::memcmp(static_cast<const char*>(image->mPixels) + static_cast<size_t>(y) * image->mRowBytes,
                                  static_cast<const char*>(captured.world->data) + static_cast<size_t>(y) * captured.world->rowbytes,
                                  rowSize),
                      0)
                << "row " << y;
    });
    std::filesystem::remove(dump);
}

// A capture that cannot be written whole (a disk too full for it) keeps the earlier dump and leaves
// nothing beside it; the render succeeds all the same, and the request is consumed.
TEST_F(FramesTest, ACaptureThatCannotBeWrittenKeepsTheEarlierDump)
{
    Start(64, 32);
    const std::filesystem::path dump = mDumpFolder / "StateDump.qes";
    mDumpFolder.Write("StateDump.qes", "earlier");
    const auto read = [&] {
        std::ifstream stream(dump, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    WithPlugin([](qe::PluginBase& plugin) { plugin.RequestRenderStateCapturing(); });
    {
        const brimlow::test::FileSizeLimit limit(1000);
        const RenderedFrame frame = Render({});
        EXPECT_TRUE(frame.Succeeded()) << frame.Failure().message;
    }
    EXPECT_EQ(read(), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mDumpFolder.Path()), {}), 1) << "no partial file";
    WithPlugin([](qe::PluginBase& plugin) { EXPECT_FALSE(plugin.ConsumeRenderStateCapturingRequest()); });

    WithPlugin([](qe::PluginBase& plugin) { plugin.RequestRenderStateCapturing(); });
    ASSERT_TRUE(Render({}).Succeeded());
    EXPECT_TRUE(nlohmann::json::parse(read()).contains("State"));
}

// A dump nested past the bound of every text read is refused as it is read, before anything is drawn.
TEST_F(FramesTest, ReplayRefusesADumpNestedPastTheBound)
{
    Start(64, 32);
    mDumpFolder.Write("StateDump.qes", brimlow::test::NestedArrays(100000));
    WithPlugin([&](qe::PluginBase& plugin) {
        EXPECT_THROW(plugin.DrawWithCapturedRenderState(plugin.GetRender()->GetAnyDevice()),
                     nlohmann::json::parse_error);
    });
}

// An RGB or Alpha image is staged in the output target's layout, which its own bytes need not
// hold: the replay refuses it before it allocates or draws anything. The dump is handed over as
// its caller read it.
TEST_F(FramesTest, ReplayRefusesImagesNotInTheirOwnLayout)
{
    Start(64, 32);
    WithPlugin([](qe::PluginBase& plugin) { plugin.RequestRenderStateCapturing(); });
    ASSERT_TRUE(Render({}).Succeeded());
    const std::filesystem::path dump = mDumpFolder / "StateDump.qes";
    for (const char* channels : {"RGB", "Alpha"}) {
        std::ifstream in(dump);
        nlohmann::json json = nlohmann::json::parse(in);
        json["ImageInfo"]["mPixelChannels"] = channels;
        WithPlugin([&](qe::PluginBase& plugin) {
            try {
                plugin.DrawWithCapturedRenderState(plugin.GetRender()->GetAnyDevice(), json);
                ADD_FAILURE() << channels << " was replayed";
            } catch (const qe::Exception& error) {
                EXPECT_EQ(error.GetMessageText(), std::string("The captured image's pixels are ") + channels +
                                                      "; only RGBA and ARGB images are replayed");
            }
        });
    }
}

// Tests that cap the address space: the sanitizer lane, whose shadow memory cannot fit under a cap,
// leaves out the suites named ...UnderLimits.
using FramesUnderLimits = FramesTest;

// A dump whose draw record holds more than the memory left lets the replay read gives the shortage
// (std::bad_alloc), which the program names in one line: what was read is taken apart without
// allocating, whether the memory runs out as the dump is read (24 MB of room) or as the draw
// record is read again from the state made of it (96 MB; with 120 MB the dump is drawn). In a
// process of its own, under a limit of its address space: the JSON library's own destruction of
// the record's 800,000 arrays would first set aside a vector of them, which the memory left cannot
// give.
TEST_F(FramesUnderLimits, AReplayShortOfMemoryGivesTheShortage)
{
    Start(64, 32);
    WithPlugin([](qe::PluginBase& plugin) { plugin.RequestRenderStateCapturing(); });
    ASSERT_TRUE(Render({}).Succeeded());
    std::ifstream in(mDumpFolder / "StateDump.qes");
    nlohmann::json dump = nlohmann::json::parse(in);
    dump["State"]["Draw"] = nlohmann::json(std::vector<std::vector<int>>(800000, std::vector<int>{0}));
    mDumpFolder.Write("StateDump.qes", dump.dump());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const size_t headroom : {size_t{24} << 20, size_t{96} << 20}) {
        EXPECT_EXIT(
            {
                std::string said = "drawn";
                {
                    const brimlow::test::AddressSpaceLimit limit(headroom);
                    WithPlugin([&](qe::PluginBase& plugin) {
                        try {
                            plugin.DrawWithCapturedRenderState(plugin.GetRender()->GetAnyDevice());
                        } catch (const std::bad_alloc&) {
                            said = "short of memory";
                        }
                    });
                }
                std::cerr << said << "\n";
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "^short of memory\n$")
            << (headroom >> 20) << " MB";
    }
}

} // namespace
