// The test cube: one draw through the library "RenderCube", read back from the target.
#include "GpuTest.h"

#include "PluginBase/AE/Exception.h"
#include "Render.h"
#include "support/NameSwaps.h"
#include "support/NoWaiting.h"
#include "support/TempFolder.h"

#include <glm/ext/matrix_transform.hpp>

#include <sys/stat.h>

#include <filesystem>

namespace brimlow::test {
namespace {

using namespace qe::render;

class RenderCubeTest : public GpuTest {
protected:
    // A size x size target of four floats, after one cube draw seen from 3 units in front.
    std::vector<float> Draw(int32_t size)
    {
        TextureDescription description;
        description.mFormat = Format::R32G32B32A32_FLOAT;
        description.mWidth = description.mHeight = size;
        description.mFlags = TextureFlags::RenderTargetShaderResource;
        qe::UniquePtr<Texture> target =
            GetDevice().CreateTexture("Target", description, ResourceHeapType::Default, TextureState::RenderTarget);
        // The near face, 2.5 units ahead, spans half the picture: 2f / size * 0.5 / 2.5 = 0.5.
        qe::CameraInfo camera;
        camera.mCameraType = qe::CameraType::Perspective;
        camera.mFocalLength = 1.25f * static_cast<float>(size);
        camera.mNear = 0.1f;
        camera.mFar = 100.0f;
        const qe::OutputInfo output{size, size, 1.0f, 1.0f, 0, 0, size, size, qe::NativeOrigin::TopLeft};
        const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 3.0f));
        GetQueue().ExecuteAndWait(*RenderCube(GetDevice(), GetProjectionMatrix(output, camera) * view, *target));
        return ReadTexture(*target);
    }

    static glm::vec4 Texel(const std::vector<float>& texels, int32_t size, int32_t x, int32_t y)
    {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4;
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }
};

// The face towards the camera (z = -0.5, corners coloured (x, y, 0)) fills the middle of the
// picture, its colours interpolated from its corners; the back faces are not drawn and the
// picture around the cube stays cleared. The objects stay for the thread's next draw.
TEST_F(RenderCubeTest, DrawsTheFaceTowardsTheCameraWithItsCornerColours)
{
    constexpr int32_t kSize = 32;
    const std::vector<float> texels = Draw(kSize);
    const glm::vec4 centre = Texel(texels, kSize, 16, 16);
    EXPECT_NEAR(centre.r, 0.5f, 0.05f);
    EXPECT_NEAR(centre.g, 0.5f, 0.05f);
    EXPECT_EQ(centre.b, 0.0f); // the far face would be blue
    EXPECT_EQ(centre.a, 1.0f);
    EXPECT_LT(Texel(texels, kSize, 10, 16).r, Texel(texels, kSize, 22, 16).r); // x to the right
    EXPECT_LT(Texel(texels, kSize, 16, 10).g, Texel(texels, kSize, 16, 22).g); // y downwards
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 31}, std::pair{31, 31}, std::pair{7, 16}})
        EXPECT_EQ(Texel(texels, kSize, x, y), glm::vec4(0.0f)) << x << ", " << y;

    const Cache::Cube& cube = GetCache(GetDevice()).mCube;
    const GraphicsPipelineState* pipeline = cube.mPipeline.get();
    ASSERT_NE(pipeline, nullptr);
    const std::vector<float> again = Draw(kSize / 2);
    EXPECT_NEAR(Texel(again, kSize / 2, 8, 8).r, 0.5f, 0.07f);
    EXPECT_EQ(cube.mPipeline.get(), pipeline);
}

TEST(ReadVector2, ReadsWholeFilesAndNamesWhatItCannotRead)
{
    const TempFolder folder("read-vector");
    const std::string bytes("ply\0\x01\xFF", 6);
    EXPECT_EQ(ReadVector2(folder.Write("model.ply", bytes)), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(ReadVector2(folder.Write("empty.ply", "")).empty());
    for (const std::filesystem::path& path : {folder / "missing.ply", folder.Path()}) {
        try {
            ReadVector2(path);
            ADD_FAILURE() << path;
        } catch (const qe::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("Failed to read the file \"" + path.string() + "\": "),
                      std::string::npos)
                << e.what();
            EXPECT_EQ(e.GetCode(), 512);
        }
    }
}

// A named pipe put at the file's name after a look at it, or before its open, is refused without
// waiting, naming the file.
TEST(ReadVector2, APipeSwappedInAtTheNameIsNeverWaitedOn)
{
    const TempFolder folder("read-vector");
    const std::filesystem::path model = folder.Write("model.ply", "ply");
    const NameSwaps swaps("model.ply", [&](NameSwaps::Call, int) {
        if (!std::filesystem::is_fifo(std::filesystem::symlink_status(model))) {
            std::filesystem::remove(model);
            ASSERT_EQ(::mkfifo(model.c_str(), 0600), 0);
        }
    });
    const std::string said = AnsweredWithoutWaiting([&] {
        try {
            return "read " + std::to_string(ReadVector2(model).size()) + " bytes";
        } catch (const qe::Exception& e) {
            return e.GetMessageText();
        }
    });
    EXPECT_EQ(said, "Failed to read the file \"" + model.string() + "\": it is not a regular file");
}

} // namespace
} // namespace brimlow::test
