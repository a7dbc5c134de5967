/*
 * Checks how engine descriptions become Metal pipeline objects, and that mistakes in them surface
 * as readable errors. A fixture prepares a working graphics description from one library's shaders
 * and a root signature, and the tests alter it step by step to reach success and failure. The
 * vertex layout conversion is tested without a device. The last test walks the table of framework
 * shaders, rebuilds a root signature from each entry's text and builds a compute or graphics
 * pipeline with it.
 */
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/PipelineStatesMetal.h"
#include "PluginBase/Render/MultiformatGraphicsPipelineState.h"
#include "PluginBase/Render/EmbeddedShaderTable.h"
#include "RenderMetalTestBase.h"

#include <map>
#include <sstream>

namespace {

using namespace qe::render;
using brimlow::test::RenderMetalTest;

// The fixture's description is valid as it stands, so a test that changes one field knows that
// field caused the failure.
class PipelinesMetalTest : public RenderMetalTest {
protected:
    void SetUp() override
    {
        // Has to come first, because everything after it asks for the device.
        RenderMetalTest::SetUp();
        mLibrary = GetDevice().CreateShaderLibraryWithName("ConvertNone");
        mVertex = mLibrary->GetShader(ShaderType::Vertex);
        mPixel = mLibrary->GetShader(ShaderType::Pixel);
        mRootSignature = GetDevice().CreateRootSignature("Convert");
        mRootSignature->AddConstants(2, 0, ShaderVisibility::All);
        mRootSignature->AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::Pixel);
        // The description stores plain pointers. The fixture's members own the shaders and the
        // root signature and must outlive each pipeline creation that reads the description.
        mDescription.mRootSignature = mRootSignature.get();
        mDescription.mVertexShader = mVertex.get();
        mDescription.mPixelShader = mPixel.get();
        mDescription.mRenderTargets.mNumColorTargets = 1;
        mDescription.mRenderTargets.mColorTargets[0].mFormat = Format::R8G8B8A8_UNORM;
    }

    qe::UniquePtr<ShaderLibrary> mLibrary;
    qe::UniquePtr<Shader> mVertex;
    qe::UniquePtr<Shader> mPixel;
    qe::UniquePtr<RootSignature> mRootSignature;
    // Changes stay in effect for the rest of a test. gtest makes a new fixture object for each
    // test, so they don't reach the next one.
    GraphicsPipelineDescription mDescription;
};

TEST(VertexDescriptorMetal, StreamsAtBufferTwentyFivePlusSlot)
{
    const std::vector<InputLayout> layouts = {
        {"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
        {"NORMAL", 0, Format::R32G32B32_FLOAT, 0, 12},
        {"TEXCOORD", 0, Format::R16G16_FLOAT, 1, 8}, // padding before it counts, after it does not
    };
    // The function returns a new object whose reference the caller owns. Adopt takes that
    // reference over without adding another, so the descriptor is released at the end of the test.
    qe::render::MetalRef<MTL::VertexDescriptor> descriptor =
        qe::render::MetalRef<MTL::VertexDescriptor>::Adopt(NewVertexDescriptorMetal(layouts));
    // Attributes are numbered by their position in the layout list, and input slot n reads from
    // buffer 25 + n: slot 0 gives 25 and slot 1 gives 26.
    const std::tuple<NS::UInteger, MTL::VertexFormat, NS::UInteger> attributes[] = {
        {25, MTL::VertexFormatFloat3, 0}, {25, MTL::VertexFormatFloat3, 12}, {26, MTL::VertexFormatHalf2, 8}};
    for (NS::UInteger i = 0; i < 3; ++i) {
        const auto& [buffer, format, offset] = attributes[i];
        MTL::VertexAttributeDescriptor* attribute = descriptor->attributes()->existing(i);
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->bufferIndex(), buffer);
        EXPECT_EQ(attribute->format(), format);
        EXPECT_EQ(attribute->offset(), offset);
    }
    // A stride is the end of the last attribute in the stream. Slot 0 ends at 12 + 12 = 24. Slot 1
    // has one half2 of 4 bytes at offset 8, which gives 12: the gap in front counts, and nothing
    // is added behind.
    EXPECT_EQ(descriptor->layouts()->existing(25)->stride(), 24u);
    EXPECT_EQ(descriptor->layouts()->existing(26)->stride(), 12u);
    EXPECT_EQ(descriptor->layouts()->existing(25)->stepFunction(), MTL::VertexStepFunctionPerVertex);
    // Slot 0 must appear only at buffer 25. A layout at index 0 would mean that the offset was not
    // applied.
    EXPECT_EQ(descriptor->layouts()->existing(0), nullptr);
    // An sRGB colour has no vertex format here. The error names the format by its enum value, 14.
    EXPECT_THROW_512(NewVertexDescriptorMetal({{"COLOR", 0, Format::R8G8B8A8_UNORM_SRGB, 0, 0}}),
                     "Failed to get the Metal vertex format for the value of 14");
}

TEST_F(PipelinesMetalTest, GraphicsPipelinesFromDescriptions)
{
    mDescription.mBlend.mEnabled = false;
    mDescription.mBlend.mSrcColor = static_cast<Blend>(42); // not read while blending is off
    qe::UniquePtr<GraphicsPipelineState> pipeline = GetDevice().CreateGraphicsPipelineState("Plain", mDescription);
    EXPECT_STREQ(QE_DOWN_CAST_METAL(*pipeline).GetMetalPipelineState()->label()->utf8String(), "Plain");
    // Only the switch changes, so the value 42 that was accepted a moment ago is now read and
    // refused.
    mDescription.mBlend.mEnabled = true;
    EXPECT_THROW_512(GetDevice().CreateGraphicsPipelineState("Blended", mDescription),
                     "Failed to get the Metal blend type for the value of 42");
    mDescription.mBlend.mSrcColor = Blend::SrcAlpha;
    mDescription.mBlend.mDstColor = Blend::InvSrcAlpha;
    EXPECT_NE(GetDevice().CreateGraphicsPipelineState("Blended", mDescription), nullptr);

    // The description is otherwise the one that just succeeded, so the failure comes from the
    // shader's kind alone.
    mDescription.mPixelShader = mVertex.get(); // a vertex function as the fragment function
    try {
        GetDevice().CreateGraphicsPipelineState("Wrong", mDescription);
        ADD_FAILURE() << "no failure";
    } catch (const qe::Exception& exception) {
        // Only the beginning of the message is compared. What follows "with error: " is Metal's
        // own text, which the test doesn't fix.
        EXPECT_THAT(exception.what(),
                    ::testing::HasSubstr("Failed to create Metal object \"mPipelineState\" with code \"[mDevice.Get() "
                                         "newRenderPipelineStateWithDescriptor:pipelineStateDescriptor error:&error]\" "
                                         "with error: "));
    }
}

TEST_F(PipelinesMetalTest, ComputePipelines)
{
    qe::UniquePtr<ShaderLibrary> library = GetDevice().CreateShaderLibraryWithName("WaveGetLaneCount");
    qe::UniquePtr<Shader> shader = library->GetShader(ShaderType::Compute);
    qe::UniquePtr<ComputePipelineState> pipeline =
        GetDevice().CreateComputePipelineState("Lanes", {mRootSignature.get(), shader.get(), 0});
    // Reading a limit from the Metal object shows that a real pipeline stands behind the wrapper.
    EXPECT_GT(QE_DOWN_CAST_METAL(*pipeline).GetMetalPipelineState()->maxTotalThreadsPerThreadgroup(), 0u);
    // A vertex function can't serve as a kernel. The expected text is the part of the message that
    // shows the compute call failed, up to where Metal's own words begin.
    EXPECT_THROW_512(GetDevice().CreateComputePipelineState("Vertex", {mRootSignature.get(), mVertex.get(), 0}),
                     "newComputePipelineStateWithDescriptor:pipelineStateDescriptor options:MTLPipelineOptionNone "
                     "reflection:nil error:&error]\" with error: ");
}

TEST_F(PipelinesMetalTest, MultiformatMakesOnePipelinePerFormat)
{
    // The description's own colour format, R8G8B8A8_UNORM, serves only as a template: each request
    // puts its format in the first colour target.
    MultiformatGraphicsPipelineState pipelines(GetDevice(), "Convert", mDescription);
    GraphicsPipelineState& r32 = pipelines.CrateIfRequired(Format::R32_FLOAT);
    // The name is the base name plus the format's enum value, so pipelines of different formats
    // can be told apart: 24 for R32_FLOAT, 1 for R32G32B32A32_FLOAT.
    EXPECT_EQ(r32.GetName(), "Convert_24");
    EXPECT_EQ(r32.GetDescription().mRenderTargets.mColorTargets[0].mFormat, Format::R32_FLOAT);
    // The same address proves that the second request found the stored pipeline and did not build
    // an equal one.
    EXPECT_EQ(&pipelines.CrateIfRequired(Format::R32_FLOAT), &r32);
    EXPECT_EQ(pipelines.CrateIfRequired(Format::R32G32B32A32_FLOAT).GetName(), "Convert_1");
    // A failure stores nothing: the next call tries again and fails again.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW_512(pipelines.CrateIfRequired(Format::R32G32B32_FLOAT),
                         "Format::R32G32B32_FLOAT can't be used as Metal pixel format");
}

// The root signature a library was built for, from its "kind:register[:count]:visibility" list.
qe::UniquePtr<RootSignature> MakeRootSignature(Device& device, const std::string& name, const std::string& parameters)
{
    // Parameters are added in the order of the list, which fixes their root indices. For example,
    // "constants:b0:all,textures:t1:2:pixel" gives constants at register 0 as parameter 0, and a
    // table of two textures from register 1, seen by the pixel shader, as parameter 1.
    qe::UniquePtr<RootSignature> signature = device.CreateRootSignature(name);
    std::stringstream list(parameters);
    for (std::string parameter; std::getline(list, parameter, ',');) {
        std::vector<std::string> parts;
        std::stringstream fields(parameter);
        for (std::string field; std::getline(fields, field, ':');)
            parts.push_back(field);
        const std::string& kind = parts[0];
        // Drops the register's letter, so "t3" becomes 3. Text without a number makes stoi throw,
        // which fails the test.
        const int32_t shaderRegister = std::stoi(parts[1].substr(1));
        // The visibility is taken from the end because the count before it is optional: an entry
        // has three fields or four. Any word other than "vertex" or "pixel" means all stages.
        const std::string& visibilityText = parts.back();
        const ShaderVisibility visibility = visibilityText == "vertex"  ? ShaderVisibility::Vertex
                                            : visibilityText == "pixel" ? ShaderVisibility::Pixel
                                                                        : ShaderVisibility::All;
        // Plural kinds are descriptor tables and need the count in the third field, while the
        // singular ones are bound directly. An unknown kind ends up at the lookup in this map, and
        // at() throws.
        const std::map<std::string, DescriptorRangeType> tables = {
            {"textures", DescriptorRangeType::TextureView},          {"srvs", DescriptorRangeType::ShaderResourceBufferView},
            {"uavs", DescriptorRangeType::UnorderedAccessBufferView}, {"uavtextures", DescriptorRangeType::UnorderedAccessTextureView},
            {"cbvs", DescriptorRangeType::ConstantBufferView},        {"samplers", DescriptorRangeType::SamplerView}};
        if (kind == "constants")
            signature->AddConstants(4, shaderRegister, visibility);
        else if (kind == "cbv")
            signature->AddConstantBufferView(shaderRegister, visibility);
        else if (kind == "srv")
            signature->AddShaderResourceBufferView(shaderRegister, visibility);
        else if (kind == "uav")
            signature->AddUnorderedAccessBufferView(shaderRegister, visibility);
        else
            signature->AddDescriptorTable({{tables.at(kind), std::stoi(parts[2]), shaderRegister}}, visibility);
    }
    return signature;
}

// Every framework library loads by name and builds its pipeline against a root signature made
// from its own manifest: a missing entry point or a library that does not load fails here. The
// root signature comes from the same manifest as the library's binding tables, so a binding
// that the plug-in's code sets differently does not show here; the kernels' own tests find it.
TEST_F(PipelinesMetalTest, EveryFrameworkLibraryBuildsItsPipeline)
{
    for (const EmbeddedShaderTableEntry& entry : GetFrameworkShaderTable()) {
        SCOPED_TRACE(entry.mName);
        // An exception here ends the whole test, so libraries later in the table are not tried.
        // The trace above names the one that failed.
        qe::UniquePtr<ShaderLibrary> library = GetDevice().CreateShaderLibraryWithName(entry.mName);
        qe::UniquePtr<RootSignature> signature = MakeRootSignature(GetDevice(), entry.mName, entry.mRootParameters);
        // The entry point is a C string that is empty for graphics libraries. Its first character
        // is read without a null check, so the table must hold "" and not a null pointer.
        if (*entry.mComputeEntry) {
            qe::UniquePtr<Shader> shader = library->GetShader(ShaderType::Compute);
            EXPECT_NE(GetDevice().CreateComputePipelineState(entry.mName, {signature.get(), shader.get(), 0}), nullptr);
            continue;
        }
        qe::UniquePtr<Shader> vertex = library->GetShader(ShaderType::Vertex);
        qe::UniquePtr<Shader> pixel = library->GetShader(ShaderType::Pixel);
        GraphicsPipelineDescription description;
        // Only the text shader gets a vertex layout: two float3 values, 24 bytes per vertex. The
        // other graphics libraries are built without vertex input, so one that starts to read
        // vertex attributes needs its layout added here.
        if (std::string_view(entry.mName) == "TextDrawing")
            description.mInputLayouts = {{"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
                                         {"TEXCOORD", 0, Format::R32G32B32_FLOAT, 0, 12}};
        description.mRootSignature = signature.get();
        description.mVertexShader = vertex.get();
        description.mPixelShader = pixel.get();
        // Colour is weighted by source alpha, but alpha itself is added with a factor of one. Over
        // an opaque target, a source alpha of 0.5 gives 0.5 + 1 * 0.5 = 1, so the target stays
        // opaque.
        description.mBlend = {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::One, Blend::InvSrcAlpha, BlendOp::Add};
        description.mRenderTargets.mNumColorTargets = 1;
        description.mRenderTargets.mColorTargets[0].mFormat = Format::R16G16B16A16_FLOAT;
        EXPECT_NE(GetDevice().CreateGraphicsPipelineState(entry.mName, description), nullptr);
    }
}

} // namespace
