/*
 * Checks rotations built from three angles, as matrices and as quaternions, and the JSON form of
 * glm vectors and matrices. The rotation tests first pin the axes and their order on unit vectors,
 * then hold matrix, inverse and quaternion against one another. The JSON tests cover the layout
 * written, what is accepted on reading, and the errors.
 */
#include "PluginBase/Misc/GlmJson.h"
#include "PluginBase/Misc/Rotation.h"
#include "PluginBase/Identity.h"
#include "PluginBase/PluginBase.h"

#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <numbers>

namespace {

// The plug-in object does not change a rotation; a fresh one serves.
const qe::PluginBase& AnyPlugin()
{
    static const qe::UniquePtr<qe::PluginBase> plugin = qe::CreatePlugin();
    return *plugin;
}

void ExpectNear(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-5f)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "column " << c << " row " << r;
}

TEST(Rotation, AxesAndOrder)
{
    const float quarter = std::numbers::pi_v<float> / 2;
    ExpectNear(qe::GetRotationMat(AnyPlugin(), glm::vec3(0.0f)), glm::mat4(1.0f));
    // About x by a quarter turn the y axis goes to z.
    const glm::vec4 y = qe::GetRotationMat(AnyPlugin(), {quarter, 0, 0}) * glm::vec4(0, 1, 0, 0);
    EXPECT_NEAR(y.z, 1.0f, 1e-6f);
    // A float quarter turn is not exactly pi / 2, so its cosine is about -4e-8 and not 0; hence a
    // tolerance.
    EXPECT_NEAR(y.y, 0.0f, 1e-6f);
    // z first, then y, then x: x after (z quarter, then x quarter) is (0, 0, 1).
    const glm::vec4 x = qe::GetRotationMat(AnyPlugin(), {quarter, 0, quarter}) * glm::vec4(1, 0, 0, 0);
    EXPECT_NEAR(x.z, 1.0f, 1e-6f);
}

TEST(Rotation, InversesAndQuaternionsAgree)
{
    for (const glm::vec3 angles : {glm::vec3(0.3f, 0.5f, 0.7f), glm::vec3(-2.0f, 1.0f, 3.0f), glm::vec3(0.0f)}) {
        const glm::mat4 rotation = qe::GetRotationMat(AnyPlugin(), angles);
        // For mixed angles this holds only if the inverse also undoes the turns in reverse order;
        // negating the three angles is not enough.
        ExpectNear(rotation * qe::GetInvRotationMat(AnyPlugin(), angles), glm::mat4(1.0f));
        ExpectNear(glm::mat4_cast(qe::GetRotationQuat(AnyPlugin(), angles)), rotation);
        ExpectNear(glm::mat4_cast(qe::GetInvRotationQuat(AnyPlugin(), angles)),
                   qe::GetInvRotationMat(AnyPlugin(), angles));
    }
    // q and -q give the same matrix, so the comparisons above leave the sign open. These numbers
    // fix it, and the order: w = cos 0.15 cos 0.25 cos 0.35 - sin 0.15 sin 0.25 sin 0.35 = 0.89995
    // - 0.01268 = 0.88727.
    const glm::quat q = qe::GetRotationQuat(AnyPlugin(), {0.3f, 0.5f, 0.7f});
    EXPECT_NEAR(q.w, 0.887272f, 1e-5f);
    EXPECT_NEAR(q.x, 0.219896f, 1e-5f);
    EXPECT_NEAR(q.y, 0.180146f, 1e-5f);
    EXPECT_NEAR(q.z, 0.363237f, 1e-5f);
}

TEST(GlmJson, WritesComponentsAndColumns)
{
    EXPECT_EQ(nlohmann::json(glm::vec3(1.0f, 2.5f, -3.0f)).dump(), "[1.0,2.5,-3.0]");
    glm::mat4 m(0.0f);
    // Each element holds its own index in column order, so a layout by rows would show: j[4] would
    // be 1, not 4.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[c][r] = static_cast<float>(c * 4 + r);
    const nlohmann::json j = m;
    ASSERT_EQ(j.size(), 16u);
    EXPECT_EQ(j[4].get<float>(), 4.0f); // column 1, row 0
    EXPECT_EQ(j[7].get<float>(), 7.0f); // the last element of column 1
    EXPECT_EQ(j.get<glm::mat4>(), m);
}

TEST(GlmJson, ReadsNumbersAndBooleansAndRefusesTheRest)
{
    EXPECT_EQ(nlohmann::json::parse("[1, true, 2.5]").get<glm::vec3>(), glm::vec3(1.0f, 1.0f, 2.5f));
    // Elements past the vector's length are ignored, while one too few is an error, as the first
    // failure below shows.
    EXPECT_EQ(nlohmann::json::parse("[1, 2, 3, 4, 5]").get<glm::vec2>(), glm::vec2(1.0f, 2.0f));
    const std::pair<const char*, const char*> failures[] = {
        {"[1, 2]", "array index 2 is out of range"},
        {"{\"x\": 1}", "cannot use at() with object"},
        {"[1, \"a\", 3]", "type must be number, but is string"},
    };
    for (const auto& [text, message] : failures) {
        try {
            nlohmann::json::parse(text).get<glm::vec3>();
            ADD_FAILURE() << text;
        } catch (const nlohmann::json::exception& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

} // namespace
