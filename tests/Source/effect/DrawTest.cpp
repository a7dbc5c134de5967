// The effect's drawing of one tile: its model slots through the model cache and the frame
// rendering entry, into a target of the plug-in's own GPU device, measured by image moments.
#include "EffectInProcess.h"

#include "PluginBase/DrawInfo.h"
#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/Device.h"
#include "PluginBase/Render/Render.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

using namespace qe::render;
using brimlow::test::InProcessCall;

// Draws frames through the plug-in object into a float texture, copies the texture back to memory
// and reduces its alpha to a mass, a centre and a spread. The tests set packs or camera first,
// then call DrawMoments, and compare these numbers with what the geometry predicts, within
// tolerances, so no reference image is needed. DrawMoments waits for the GPU before it measures.
// Packs, camera and model files belong to the fixture object and are made anew for each test.
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 96;

// The coverage of an image: its total alpha, the alpha-weighted centre and spread of its pixels.
struct Moments {
    double mMass = 0.0;
    glm::dvec2 mCentre{0.0};
    glm::dvec2 mSpread{0.0}; // standard deviation along x and y
};

class DrawTest : public brimlow::test::EffectInProcess {
protected:
    DrawTest()
    {
        // A small blob of splats about the file's origin, and another one.
        mBlob = WriteBlob("blob.ply", 0.0f);
        mOther = WriteBlob("other.ply", 1.0f);
        // The camera looks along +z at the composition's plane from 200 units, one unit a pixel.
        mCamera.mView = glm::translate(glm::mat4(1.0f), glm::vec3(-kWidth / 2.0f, -kHeight / 2.0f, 200.0f));
        mCamera.mCameraType = qe::CameraType::Perspective;
        // The focal length equals the distance, so 200 / 200 = 1 pixel a unit: a model at (80, 48,
        // 0) lies on the view axis and shows in the middle of the 160 x 96 target.
        mCamera.mFocalLength = 200.0f;
        mCamera.mNear = 1.0f;
        mCamera.mFar = 10000.0f;
    }

    std::filesystem::path WriteBlob(const std::string& name, float green)
    {
        std::vector<fixtures::Splat> splats(64);
        for (size_t i = 0; i < splats.size(); ++i) {
            const float angle = static_cast<float>(i) * 0.7f;
            // i % 4 puts the splats on radii 0, 0.003, 0.006 and 0.009, at angles 0.7 radians
            // apart, so the blob is nearly even about the origin and its centre can stand for the
            // model's position.
            splats[i].mPosition = glm::vec3(std::cos(angle), std::sin(angle), 0.0f) * 0.003f * static_cast<float>(i % 4);
            splats[i].mDc = glm::vec3(1.0f, green, 0.0f);
            splats[i].mOpacity = 5.0f;
            splats[i].mLogScale = glm::vec3(std::log(0.002f));
        }
        return mFolder.Write(name, fixtures::PlainFile(splats, 0));
    }

    Moments DrawMoments(const nlohmann::json& drawJson)
    {
        qe::DrawInfo info;
        info.mPackedParameters = &mPacks.Get();
        // The draw info only points to the packs and the JSON; a DrawJson(...) temporary lives
        // until the whole calling expression ends, which is long enough.
        info.mDrawStateJson = &drawJson;
        info.mOutputInfo = {kWidth, kHeight, 1.0f, 1.0f, 0, 0, kWidth, kHeight, qe::NativeOrigin::TopLeft};
        info.mCameraInfo = mCamera;

        Device& device = GetPlugin().GetRender()->GetAnyDevice();
        TextureDescription description;
        description.mFormat = Format::R32G32B32A32_FLOAT;
        description.mWidth = kWidth;
        description.mHeight = kHeight;
        description.mFlags = TextureFlags::RenderTargetShaderResource;
        qe::UniquePtr<Texture> target =
            device.CreateTexture("Target", description, ResourceHeapType::Default, TextureState::RenderTarget);
        qe::UniquePtr<CommandList> list = GetPlugin().Draw(device, info, *target);
        // No list is a normal result when there is nothing to draw; the zero moments returned then
        // are what the test of empty and hidden slots looks for.
        if (!list)
            return {};
        CommandQueue& queue = *device.GetCurrentThreadContext().mCommandQueue;
        queue.ExecuteAndWait(*list);
        return Measure(ReadTexture(device, queue, *target));
    }

    static std::vector<float> ReadTexture(Device& device, CommandQueue& queue, Texture& texture)
    {
        const Footprint footprint = texture.GetCopyableFootprint({});
        qe::UniquePtr<Buffer> readback = device.CreateBuffer("Readback", footprint.mTotalSize, ResourceHeapType::Readback,
                                                             BufferState::CopyDest, BufferFlags::None);
        qe::UniquePtr<CommandList> list = queue.CreateCommandList("ReadTarget");
        {
            qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
            encoder->TextureTransitionBarrier(texture, TextureState::CopySource);
            encoder->CopyToBufferFromTexture(*readback, 0, texture, {});
            encoder->EndEncoding();
        }
        // Mapping the buffer before the copy has finished would read incomplete data.
        queue.ExecuteAndWait(*list);
        std::vector<float> texels(static_cast<size_t>(kWidth) * kHeight * 4);
        const auto* bytes = static_cast<const unsigned char*>(readback->Map(0, 0));
        // Rows in the buffer are mRowPitch bytes apart, which may be more than the 160 * 16 = 2560
        // bytes of texels, so they are copied one by one.
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(&texels[static_cast<size_t>(y) * kWidth * 4], bytes + static_cast<size_t>(y) * footprint.mRowPitch,
                        static_cast<size_t>(kWidth) * 16);
        readback->Unmap();
        return texels;
    }

    static Moments Measure(const std::vector<float>& texels)
    {
        Moments m;
        glm::dvec2 sum(0.0), squares(0.0);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const double alpha = texels[(static_cast<size_t>(y) * kWidth + x) * 4 + 3];
                // Pixel centres lie at half units, so a picture even about the middle of the
                // target has its centre at (80, 48), not (79.5, 47.5).
                const glm::dvec2 p(x + 0.5, y + 0.5);
                m.mMass += alpha;
                sum += alpha * p;
                squares += alpha * p * p;
            }
        if (m.mMass > 0.0) {
            m.mCentre = sum / m.mMass;
            // The variance is the mean square less the squared mean: equal alpha at x 0.5 and 2.5
            // gives 3.25 - 2.25 = 1. Rounding can push it just below zero, where the square root
            // would be NaN, hence the max.
            m.mSpread = glm::sqrt(glm::max(squares / m.mMass - m.mCentre * m.mCentre, glm::dvec2(0.0)));
        }
        return m;
    }

    std::filesystem::path mBlob;
    std::filesystem::path mOther;
    qe::CameraInfo mCamera;
};

TEST_F(DrawTest, NothingToDrawGivesNoCommandList)
{
    // DrawJson({}) still names all ten slots, each with an empty path; the second case has a
    // model, but its slot is hidden.
    EXPECT_EQ(DrawMoments(DrawJson({})).mMass, 0.0);
    mPacks.Show(1, false);
    EXPECT_EQ(DrawMoments(DrawJson({{1, mBlob}})).mMass, 0.0);
}

TEST_F(DrawTest, SlotsDrawTheirModelsWhereTheirTransformsPutThem)
{
    mPacks.SetPosition(1, {40.0f, 48.0f, 0.0f});
    mPacks.SetPosition(2, {120.0f, 48.0f, 0.0f});
    mPacks.SetPosition(3, {80.0f, 20.0f, 0.0f});
    mPacks.SetCpp(2, 112, 2.0f); // slot 2 twice as large

    const Moments one = DrawMoments(DrawJson({{1, mBlob}}));
    ASSERT_GT(one.mMass, 0.0);
    EXPECT_NEAR(one.mCentre.x, 40.0, 0.5);
    EXPECT_NEAR(one.mCentre.y, 48.0, 0.5);

    const Moments two = DrawMoments(DrawJson({{2, mBlob}}));
    EXPECT_NEAR(two.mCentre.x, 120.0, 0.5);
    EXPECT_NEAR(two.mSpread.x / one.mSpread.x, 2.0, 0.2);
    EXPECT_GT(two.mMass, 2.5 * one.mMass);

    const Moments three = DrawMoments(DrawJson({{3, mOther}}));
    EXPECT_NEAR(three.mCentre.x, 80.0, 0.5);
    EXPECT_NEAR(three.mCentre.y, 20.0, 0.5);

    // Two slots of one file and a third of another: one frame with all three.
    const Moments all = DrawMoments(DrawJson({{1, mBlob}, {2, mBlob}, {3, mOther}}));
    // The masses add up only while the three blobs do not overlap, so their positions must stay
    // apart.
    EXPECT_NEAR(all.mMass, one.mMass + two.mMass + three.mMass, 0.02 * all.mMass);
    const glm::dvec2 centre =
        (one.mMass * one.mCentre + two.mMass * two.mCentre + three.mMass * three.mCentre) / (one.mMass + two.mMass + three.mMass);
    EXPECT_NEAR(all.mCentre.x, centre.x, 0.5);
    EXPECT_NEAR(all.mCentre.y, centre.y, 0.5);
}

TEST_F(DrawTest, TheCameraMovesThePicture)
{
    mPacks.SetPosition(1, {80.0f, 48.0f, 0.0f});
    const Moments before = DrawMoments(DrawJson({{1, mBlob}}));
    mCamera.mView = glm::translate(mCamera.mView, glm::vec3(20.0f, 0.0f, 0.0f)); // the scene moves 20 to the right
    const Moments after = DrawMoments(DrawJson({{1, mBlob}}));
    EXPECT_NEAR(after.mCentre.x - before.mCentre.x, 20.0, 0.5);
    mCamera.mFocalLength = 400.0f; // twice the zoom
    // The zoom is about the picture's middle at x 80, so the blob moves from 100 to 120 and stays
    // in the frame; the spread shows the zoom without that shift.
    const Moments zoomed = DrawMoments(DrawJson({{1, mBlob}}));
    EXPECT_NEAR(zoomed.mSpread.x / after.mSpread.x, 2.0, 0.2);
}

TEST_F(DrawTest, ModelsLoadOnceAcrossFramesWithProgressOnlyForTheFirst)
{
    mPacks.SetPosition(1, {80.0f, 48.0f, 0.0f});
    DrawMoments(DrawJson({{1, mBlob}}));
    // The fixture's constructor cleared the progress list, so these three steps belong to this
    // draw alone.
    EXPECT_EQ(InProcessCall::GetProgress(), (std::vector<std::pair<A_long, A_long>>{{1, 3}, {2, 3}, {3, 3}}));
    const CacheableAsset* item = GetPlugin().GetCachedModel(mBlob, Settings()).Get();
    // Cleared after the lookup above, so that only the second draw can add entries.
    InProcessCall::GetProgress().clear();
    DrawMoments(DrawJson({{1, mBlob}}));
    EXPECT_TRUE(InProcessCall::GetProgress().empty());
    EXPECT_EQ(GetPlugin().GetCachedModel(mBlob, Settings()).Get(), item);
}

} // namespace
