/*
 * Covers the three ways shaders are handled at run time: compiling HLSL, which is refused,
 * converting GLSL to SPIR-V and on to other languages, and reading a YAML description of shader
 * libraries. The description tests write a file into a temporary folder, load it with SetupShaders
 * and then query the Render or expect an error text.
 */
#include "PluginBase/Render/Render.h"
#include "PluginBase/Render/ShaderCompiler.h"
#include "plugin-base/Render/ExpectThrow.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace qe::render;

// Both entry points throw the same text, whether they are given source or a file name.
TEST(DXCompiler, IsUnavailable)
{
    DXCompiler compiler;
    EXPECT_THROW_512(compiler.CompileFromSource("void main() {}", "Library", "main", "cs_6_0", {}),
                     "Shader compiling unavailable");
    EXPECT_THROW_512(compiler.CompileFromFile("a.hlsl", "main", "cs_6_0", {}, {}), "Shader compiling unavailable");
}

TEST(SpirvConversions, GlslToSpirvAndBackToEveryTarget)
{
    const std::vector<uint32_t> words = GlSLToSPIRV(
        "#version 450\nlayout(location = 0) in vec4 position;\nvoid main() { gl_Position = position; }\n",
        ShaderStageType::Vertex);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], 0x07230203u); // the SPIR-V magic number
    // Each marker is a piece of text typical of the generated language, so the check does not
    // depend on the converter's exact output.
    const std::pair<ShaderTargetType, const char*> targets[] = {
        {ShaderTargetType::MSL, "#include <metal_stdlib>"},
        {ShaderTargetType::GLSL, "#version"},
        {ShaderTargetType::HLSL, "SPIRV_Cross_Output"},
    };
    // The size is passed in bytes, hence the factor 4 for 32-bit words.
    for (const auto& [target, marker] : targets)
        EXPECT_THAT(GenerateShaderSourceFromSPIRV(words.data(), words.size() * 4, target), ::testing::HasSubstr(marker));
    // A target outside the three enumerators does not throw, unlike the bad size checked next: 6
    // bytes are not a whole number of 4-byte words.
    EXPECT_EQ(GenerateShaderSourceFromSPIRV(words.data(), words.size() * 4, static_cast<ShaderTargetType>(3)), "");
    EXPECT_THROW_512(GenerateShaderSourceFromSPIRV(words.data(), 6, ShaderTargetType::MSL), "SPIR-V bytecode has wrong size");
    // A GLSL compile error is reported by an empty result, not by an exception, so callers have to
    // test for it.
    EXPECT_TRUE(GlSLToSPIRV("#version 450\nvoid main() { undefined(); }\n", ShaderStageType::Fragment).empty());
}

// Gives each test a temporary folder and a new Render, so no library description carries over
// between tests.
class ShaderDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRender = Render::Create(GAPI::Default);
    }

    void Write(const std::string& text)
    {
        // Opening the stream truncates an earlier file, and the temporary is flushed and closed at
        // the end of the statement, before SetupShaders reads the text.
        std::ofstream(mDirectory / "Shaders.yaml") << text;
    }

    brimlow::test::TempFolder mFolder{"brimlow-shaders"};
    // Initialised from mFolder, so it has to stay declared after it.
    const std::filesystem::path& mDirectory = mFolder.Path();
    qe::UniquePtr<Render> mRender;
};

TEST_F(ShaderDescriptionTest, ReadsLibrariesWithTheirStages)
{
    Write("- name: Blur\n"
          "  filename: Blur.hlsl\n"
          "  shaders:\n"
          "    - {type: VS, function: VSMain, target: vs_6_0}\n"
          "    - {type: PS, function: PSMain, target: ps_6_0, filename: /abs/Other.hlsl}\n"
          "    - {type: VS, function: VSLater, target: vs_6_1}\n");
    mRender->SetupShaders("Shaders.yaml", mDirectory, {"/include"});
    const ShaderLibraryDescription& blur = mRender->GetShaderDescrition("Blur");
    EXPECT_EQ(blur.mVertex.mFunction, "VSLater"); // a later entry of a stage replaces an earlier one
    EXPECT_EQ(blur.mVertex.mTarget, "vs_6_1");
    // The entry names no file, so it takes the library's, resolved against the given directory; an
    // absolute path, as for the pixel shader, is kept as it is.
    EXPECT_EQ(blur.mVertex.mFile, mDirectory / "Blur.hlsl");
    EXPECT_EQ(blur.mPixel.mFile, std::filesystem::path("/abs/Other.hlsl"));
    EXPECT_TRUE(blur.mCompute.mFunction.empty());
    // The description's own directory is appended after the include directories passed in.
    EXPECT_EQ(mRender->GetIncludeDirectories(), (std::vector<std::filesystem::path>{"/include", mDirectory}));
    EXPECT_THROW_512(mRender->GetShaderDescrition("Sharpen"), "Failed to find shader description \"Sharpen\"");
}

TEST_F(ShaderDescriptionTest, RefusesBadDescriptions)
{
    // In order: an unknown stage, a file name given neither by the library nor by the shader, and
    // two libraries of the same name.
    const std::pair<const char*, const char*> cases[] = {
        {"- name: A\n  filename: a.hlsl\n  shaders:\n    - {type: GS, function: f, target: gs_6_0}\n",
         "Unknown shader type \"GS\" in library \"A\" in descrition file"},
        {"- name: A\n  shaders:\n    - {type: CS, function: f, target: cs_6_0}\n",
         "Failed to determine a filename for shader \"CS\" from library \"A\" in descrition file"},
        {"- name: A\n  filename: a.hlsl\n  shaders: []\n- name: A\n  filename: a.hlsl\n  shaders: []\n",
         "Failed to add a shader library with the same name \"A\" in descrition file"},
    };
    for (const auto& [yaml, text] : cases) {
        Write(yaml);
        // The cases share the library name "A", so a new Render keeps one case from causing a
        // duplicate in the next.
        qe::UniquePtr<Render> render = Render::Create(GAPI::Default);
        EXPECT_THROW_512(render->SetupShaders("Shaders.yaml", mDirectory, {}), text);
    }
    EXPECT_THROW_512(mRender->SetupShaders("Missing.yaml", mDirectory, {}), "Failed to load shaders descrition file");
}

} // namespace
