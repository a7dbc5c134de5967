// The "Export" button end to end: the effect's models read back from the GPU and written as PLY.
#include "EffectInHost.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using brimlow::test::EffectInHost;
namespace host = brimlow::host;

// One vertex of an exported file of degree 0.
struct Vertex {
    glm::vec3 position;
    glm::vec3 dc;
    float opacity;
    glm::vec3 logScale;
    glm::quat rotation;
};

std::vector<Vertex> ReadExport(const std::filesystem::path& path, std::string& header)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    const std::string text = bytes.str();
    const size_t end = text.find("end_header\n") + std::strlen("end_header\n");
    header = text.substr(0, end);
    std::vector<Vertex> vertices;
    // x y z, nx ny nz, f_dc_0..2, opacity, scale_0..2, rot_0..3 (scalar first)
    for (size_t at = end; at + 68 <= text.size(); at += 68) {
        float f[17];
        std::memcpy(f, text.data() + at, sizeof(f));
        vertices.push_back({{f[0], f[1], f[2]}, {f[6], f[7], f[8]}, f[9], {f[10], f[11], f[12]},
                            glm::quat(f[13], f[14], f[15], f[16])});
    }
    EXPECT_EQ(end + 68 * vertices.size(), text.size());
    std::sort(vertices.begin(), vertices.end(), [](const Vertex& a, const Vertex& b) { return a.position.x < b.position.x; });
    return vertices;
}

glm::mat3 Covariance(const Vertex& vertex)
{
    const glm::vec3 s = glm::exp(vertex.logScale);
    const glm::mat3 m = glm::mat3_cast(glm::normalize(vertex.rotation)) * glm::mat3(s.x, 0, 0, 0, s.y, 0, 0, 0, s.z);
    return m * glm::transpose(m);
}

class SceneExportTest : public EffectInHost {
protected:
    std::vector<Vertex> Export(std::string& header)
    {
        const auto path = mFolder / "scene.ply";
        mHost.GetSettings().saveDialogPath = path.string();
        const host::CallResult result = Press("Export");
        EXPECT_EQ(result.error, PF_Err_NONE) << result.message;
        EXPECT_EQ(result.message, "The scene has been successfully exported.");
        return ReadExport(path, header);
    }
};

// Positions come back exactly; colours, opacities and scales within what the renderer's colour
// texture and scale decoding keep (half precision).
TEST_F(SceneExportTest, AnUnchangedSceneWritesBackTheModelsSplats)
{
    ChooseModel(1, &ImportLayer(WriteModel("line.ply", 300)));
    std::string header;
    const std::vector<Vertex> vertices = Export(header);
    EXPECT_THAT(header, testing::HasSubstr("element vertex 300\n"));
    EXPECT_EQ(header.find("f_rest_"), std::string::npos);
    ASSERT_EQ(vertices.size(), 300u);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        EXPECT_NEAR(v.position.x, 0.01f * static_cast<float>(i), 1e-5f) << i;
        EXPECT_NEAR(v.position.y, 0.0f, 1e-5f) << i;
        EXPECT_NEAR(v.position.z, 0.0f, 1e-5f) << i;
        EXPECT_NEAR(v.dc.x, 1.0f, 2e-3f) << i;
        EXPECT_NEAR(v.opacity, 5.0f, 5e-2f) << i;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(v.logScale[axis], -5.0f, 2e-3f) << i;
    }
}

TEST_F(SceneExportTest, AStretchedInstanceStretchesPositionsAndCovariances)
{
    ChooseModel(1, &ImportLayer(WriteModel("line.ply", 50)));
    Value("1 Transform Uniform Scale").u.bd.value = 0;
    Value("1 Transform X Scale").u.fs_d.value = 200.0;
    std::string header;
    const std::vector<Vertex> vertices = Export(header);
    ASSERT_EQ(vertices.size(), 50u);
    const float s = std::exp(-5.0f);
    const glm::mat3 expected(4 * s * s, 0, 0, 0, s * s, 0, 0, 0, s * s);
    for (size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_NEAR(vertices[i].position.x, 0.02f * static_cast<float>(i), 1e-5f) << i;
        const glm::mat3 covariance = Covariance(vertices[i]);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(covariance[c][r] / (s * s), expected[c][r] / (s * s), 2e-2f) << i;
    }
}

// The host keeps the first message of a call only: the export's one message says both that the
// file was written and which models were left out.
TEST_F(SceneExportTest, ModelsThatFailToLoadAreNamedInTheExportsMessage)
{
    ChooseModel(1, &ImportLayer(WriteModel("line.ply", 20)));
    const std::filesystem::path broken = WriteModel("broken.ply", 5);
    ChooseModel(2, &ImportLayer(broken));
    mFolder.Write("broken.ply", "not a model"); // replaced after it was chosen
    const std::string leftOut = " Models that failed to load were left out: \"" + broken.string() + "\".";

    const auto path = mFolder / "scene.ply";
    mHost.GetSettings().saveDialogPath = path.string();
    const host::CallResult exported = Press("Export");
    EXPECT_EQ(exported.error, PF_Err_NONE) << exported.message;
    EXPECT_EQ(exported.message, "The scene has been successfully exported." + leftOut);
    std::string header;
    EXPECT_EQ(ReadExport(path, header).size(), 20u);

    ChooseModel(1, nullptr);
    std::filesystem::remove(path);
    EXPECT_EQ(Press("Export").message, "No splats to export." + leftOut);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The export carries what the effect draws: the composition's lights and the model's colour
// grading reach the exported colours (the model is red, 0.5 + 0.28209479 f_dc, on a black
// ground).
TEST_F(SceneExportTest, LightsAndColourGradingReachTheExportedColours)
{
    constexpr float kC0 = 0.28209479f;
    ChooseModel(1, &ImportLayer(WriteModel("line.ply", 10)));
    std::string header;
    const float plain = 0.5f + kC0 * Export(header).at(0).dc.x;

    host::Layer& light = mHost.GetProject().AddLightLayer(*mComp, "Ambient", AEGP_LightType_AMBIENT);
    light.SetTimes(0.0, 10.0, 0.0);
    AEGP_StreamVal2 half{};
    half.one_d = 50.0;
    light.GetStream(AEGP_LayerStream_INTENSITY)->SetValue(half);
    const float lit = 0.5f + kC0 * Export(header).at(0).dc.x;
    EXPECT_NEAR(lit, 0.5f * plain, 2e-3f);

    Value("1 Brightness").u.fs_d.value = 10.0;
    const float brighter = 0.5f + kC0 * Export(header).at(0).dc.x;
    EXPECT_GT(brighter, lit + 0.01f);
}

} // namespace
