#include "MetalTest.h"

#include "VulkanCore/Device.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>

namespace brimlow::test {
namespace {

using Color = std::array<float, 4>;

class DrawTest : public MetalTest {
protected:
    void SetUp() override
    {
        MetalTest::SetUp();
        mLibrary = NewLibrary("Quads");
    }

    void TearDown() override
    {
        if (mLibrary)
            mLibrary->release();
        MetalTest::TearDown();
    }

    // The quads' pipeline: vertex stream at buffer 25, "under" blending (one minus destination
    // alpha, one) for colour and alpha.
    MTL::RenderPipelineState* NewPipeline(MTL::PixelFormat format, NS::Error** error)
    {
        MTL::Function* vertex = mLibrary->newFunction(MTLSTR("VSMain"));
        MTL::Function* fragment = mLibrary->newFunction(MTLSTR("PSMain"));
        MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
        descriptor->setLabel(MTLSTR("Quads"));
        descriptor->setVertexFunction(vertex);
        descriptor->setFragmentFunction(fragment);
        MTL::RenderPipelineColorAttachmentDescriptor* target = descriptor->colorAttachments()->object(0);
        target->setPixelFormat(format);
        target->setBlendingEnabled(true);
        target->setSourceRGBBlendFactor(MTL::BlendFactorOneMinusDestinationAlpha);
        target->setDestinationRGBBlendFactor(MTL::BlendFactorOne);
        target->setRgbBlendOperation(MTL::BlendOperationAdd);
        target->setSourceAlphaBlendFactor(MTL::BlendFactorOneMinusDestinationAlpha);
        target->setDestinationAlphaBlendFactor(MTL::BlendFactorOne);
        target->setAlphaBlendOperation(MTL::BlendOperationAdd);
        descriptor->setInputPrimitiveTopology(MTL::PrimitiveTopologyClassTriangle);
        MTL::VertexDescriptor* vertices = MTL::VertexDescriptor::vertexDescriptor();
        vertices->attributes()->object(0)->setFormat(MTL::VertexFormatFloat2);
        vertices->attributes()->object(0)->setOffset(0);
        vertices->attributes()->object(0)->setBufferIndex(25);
        vertices->layouts()->object(25)->setStride(8);
        descriptor->setVertexDescriptor(vertices);
        MTL::RenderPipelineState* pipeline = mDevice->newRenderPipelineState(descriptor, error);
        descriptor->release();
        vertex->release();
        fragment->release();
        return pipeline;
    }

    MTL::Library* mLibrary = nullptr;
};

// Two overlapping quads of one instanced, indexed draw into an 8x8 target cleared to 0:
// A (front) covers columns 0-5, B (behind it) columns 2-7 of rows 4-7.
TEST_F(DrawTest, InstancedQuadsCompositeFrontToBack)
{
    constexpr NS::UInteger kSize = 8;
    const Color a{0.4f, 0.2f, 0.0f, 0.5f};
    const Color b{0.0f, 0.25f, 0.5f, 0.5f};
    const float instances[16] = {-1, -1, 0.5f, 1, a[0], a[1], a[2], a[3], -0.5f, -1, 1, 0, b[0], b[1], b[2], b[3]};
    const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const uint16_t indices[8] = {9, 9, 0, 1, 2, 1, 3, 2}; // drawn from byte 4
    const float tint[4] = {1, 1, 1, 1};

    struct Case {
        MTL::PixelFormat format;
        NS::UInteger texelSize;
        float tolerance;
    };
    for (const Case& test : {Case{MTL::PixelFormatRGBA8Unorm, 4, 1.0f / 255}, Case{MTL::PixelFormatRGBA32Float, 16, 1e-6f}}) {
        SCOPED_TRACE(test.format);
        NS::Error* error = nullptr;
        MTL::RenderPipelineState* pipeline = NewPipeline(test.format, &error);
        ASSERT_NE(pipeline, nullptr) << ErrorText(error);
        MTL::TextureDescriptor* descriptor = MTL::TextureDescriptor::texture2DDescriptor(test.format, kSize, kSize, false);
        descriptor->setStorageMode(MTL::StorageModePrivate);
        descriptor->setUsage(MTL::TextureUsageRenderTarget | MTL::TextureUsageShaderRead);
        MTL::Texture* target = mDevice->newTexture(descriptor);
        ASSERT_NE(target, nullptr);
        MTL::Buffer* instanceBuffer = NewBuffer(instances, sizeof(instances));
        MTL::Buffer* cornerBuffer = NewBuffer(corners, sizeof(corners));
        MTL::Buffer* indexBuffer = NewBuffer(indices, sizeof(indices));
        MTL::Buffer* readback = mDevice->newBuffer(kSize * kSize * test.texelSize, MTL::ResourceStorageModeShared);

        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
        pass->colorAttachments()->object(0)->setTexture(target);
        pass->colorAttachments()->object(0)->setLoadAction(MTL::LoadActionClear);
        pass->colorAttachments()->object(0)->setClearColor(MTL::ClearColor::Make(0, 0, 0, 0));
        pass->colorAttachments()->object(0)->setStoreAction(MTL::StoreActionStore);
        MTL::RenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline);
        encoder->setCullMode(MTL::CullModeNone);
        encoder->setViewport({0, 0, double(kSize), double(kSize), 0, 1});
        encoder->setScissorRect({0, 0, kSize, kSize});
        encoder->setVertexBuffer(instanceBuffer, 0, 0);
        encoder->setVertexBytes(tint, sizeof(tint), 1);
        encoder->setFragmentBytes(tint, sizeof(tint), 0);
        encoder->setVertexBuffer(cornerBuffer, 0, 25);
        encoder->drawIndexedPrimitives(MTL::PrimitiveTypeTriangle, 6, MTL::IndexTypeUInt16, indexBuffer, 4, 2, 0, 0);
        encoder->endEncoding();
        MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
        blit->copyFromTexture(target, 0, 0, MTL::Origin::Make(0, 0, 0), MTL::Size::Make(kSize, kSize, 1), readback, 0,
                              kSize * test.texelSize, kSize * kSize * test.texelSize);
        blit->endEncoding();
        ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());

        for (NS::UInteger y = 0; y < kSize; ++y) {
            for (NS::UInteger x = 0; x < kSize; ++x) {
                const bool inA = x <= 5;
                const bool inB = x >= 2 && y >= 4;
                Color expected{};
                for (int c = 0; c < 4; ++c)
                    expected[c] = (inA ? a[c] : 0.0f) + (inB ? b[c] * (1.0f - (inA ? a[3] : 0.0f)) : 0.0f);
                Color actual{};
                const NS::UInteger texel = (y * kSize + x) * test.texelSize;
                for (int c = 0; c < 4; ++c) {
                    actual[c] = test.format == MTL::PixelFormatRGBA8Unorm
                                    ? Read<uint8_t>(readback, 1, texel + c)[0] / 255.0f
                                    : Read<float>(readback, 1, texel + c * 4)[0];
                    EXPECT_NEAR(actual[c], expected[c], test.tolerance) << "pixel " << x << ", " << y << " channel " << c;
                }
            }
        }
        pipeline->release();
        target->release();
        instanceBuffer->release();
        cornerBuffer->release();
        indexBuffer->release();
        readback->release();
    }
}

// One triangle, (-1, -1), (1, -1), (-1, 1) in normalised coordinates: the lower left half of
// the 8x8 target, counter-clockwise as seen on the target.
struct TriangleCase {
    MTL::Winding winding = MTL::WindingClockwise;
    MTL::CullMode cull = MTL::CullModeNone;
    MTL::TriangleFillMode fill = MTL::TriangleFillModeFill;
    NS::UInteger cornerOffset = 8; // of the vertex stream
    MTL::PixelFormat pipelineFormat = MTL::PixelFormatRGBA8Unorm; // the target's format
    const char* error = nullptr;   // the draw's expected encoding error
};

class TriangleTest : public DrawTest {
protected:
    // The alpha of every pixel of the target, rows from the top.
    std::vector<uint8_t> DrawTriangle(const TriangleCase& test)
    {
        NS::Error* error = nullptr;
        MTL::RenderPipelineState* pipeline = NewPipeline(test.pipelineFormat, &error);
        EXPECT_NE(pipeline, nullptr) << ErrorText(error);
        const float instance[8] = {-1, -1, 1, 1, 1, 1, 1, 1};
        const float corners[8] = {0, 0, 0, 0, 1, 0, 0, 1}; // from byte 8
        const float tint[4] = {1, 1, 1, 1};
        MTL::Buffer* instanceBuffer = NewBuffer(instance, sizeof(instance));
        MTL::Buffer* cornerBuffer = NewBuffer(corners, sizeof(corners));
        MTL::TextureDescriptor* descriptor =
            MTL::TextureDescriptor::texture2DDescriptor(MTL::PixelFormatRGBA8Unorm, 8, 8, false);
        descriptor->setUsage(MTL::TextureUsageRenderTarget);
        MTL::Texture* target = mDevice->newTexture(descriptor);
        MTL::Buffer* readback = mDevice->newBuffer(256, MTL::ResourceStorageModeShared);

        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
        pass->colorAttachments()->object(0)->setTexture(target);
        pass->colorAttachments()->object(0)->setLoadAction(MTL::LoadActionClear);
        pass->colorAttachments()->object(0)->setClearColor(MTL::ClearColor::Make(0, 0, 0, 0));
        pass->colorAttachments()->object(0)->setStoreAction(MTL::StoreActionStore);
        MTL::RenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline);
        encoder->setFrontFacingWinding(test.winding);
        encoder->setCullMode(test.cull);
        encoder->setTriangleFillMode(test.fill);
        encoder->setVertexBuffer(instanceBuffer, 0, 0);
        encoder->setVertexBytes(tint, sizeof(tint), 1);
        encoder->setFragmentBytes(tint, sizeof(tint), 0);
        encoder->setVertexBuffer(cornerBuffer, test.cornerOffset, 25);
        encoder->drawPrimitives(MTL::PrimitiveTypeTriangle, 0, 3);
        encoder->endEncoding();
        MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
        blit->copyFromTexture(target, 0, 0, MTL::Origin::Make(0, 0, 0), MTL::Size::Make(8, 8, 1), readback, 0, 32, 256);
        blit->endEncoding();
        if (test.error) {
            EXPECT_EQ(Run(commands), MTL::CommandBufferStatusError);
            EXPECT_EQ(ErrorText(commands->error()), test.error);
            EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::ElementsAre(::testing::HasSubstr(test.error)));
        } else {
            EXPECT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());
        }
        std::vector<uint8_t> alpha(64);
        for (size_t i = 0; i < alpha.size(); ++i)
            alpha[i] = Read<uint8_t>(readback, 1, i * 4 + 3)[0];
        for (NS::Object* object :
             std::initializer_list<NS::Object*>{readback, target, cornerBuffer, instanceBuffer, pipeline})
            object->release();
        return alpha;
    }
};

TEST_F(TriangleTest, CullModeFollowsTheFrontFacingWinding)
{
    const std::pair<TriangleCase, bool> cases[] = {
        {{MTL::WindingClockwise, MTL::CullModeNone}, true},
        {{MTL::WindingClockwise, MTL::CullModeBack}, false},
        {{MTL::WindingClockwise, MTL::CullModeFront}, true},
        {{MTL::WindingCounterClockwise, MTL::CullModeBack}, true},
        {{MTL::WindingCounterClockwise, MTL::CullModeFront}, false},
    };
    for (const auto& [test, visible] : cases) {
        // Pixel (1, 6) lies inside the triangle.
        EXPECT_EQ(DrawTriangle(test)[6 * 8 + 1], visible ? 255 : 0) << "winding " << test.winding << ", cull " << test.cull;
    }
}

// Vertex streams bind at multiples of 4 bytes, as Metal asks of device buffers.
TEST_F(TriangleTest, VertexStreamOffsetsAreMultiplesOfFour)
{
    EXPECT_EQ(DrawTriangle({.cornerOffset = 4})[6 * 8 + 1], 0) << "the stream starts a word early: a degenerate triangle";
    EXPECT_EQ(DrawTriangle({.cornerOffset = 8})[6 * 8 + 1], 255);
    DrawTriangle({.cornerOffset = 6, .error = "vertex buffer 25: the offset 6 is not a multiple of 4"});
}

// Metal draws only with a pipeline made for the pass's attachment formats.
TEST_F(TriangleTest, PipelinesOfAnotherColourFormatAreRefused)
{
    const std::vector<uint8_t> alpha = DrawTriangle(
        {.pipelineFormat = MTL::PixelFormatRGBA16Float,
         .error = "colorAttachments[0]: the render pipeline's pixel format 115 differs from the render pass's 70"});
    EXPECT_EQ(alpha[6 * 8 + 1], 0) << "a refused buffer draws nothing";
}

TEST_F(TriangleTest, LinesFillModeDrawsTheEdgesOnly)
{
    const std::vector<uint8_t> filled = DrawTriangle({});
    const std::vector<uint8_t> lines = DrawTriangle({.fill = MTL::TriangleFillModeLines});
    EXPECT_EQ(filled[5 * 8 + 1], 255);
    EXPECT_EQ(lines[5 * 8 + 1], 0) << "inside, away from the edges";
    int diagonal = 0; // the edge from (8, 8) to (0, 0) crosses the centres of pixels (k, k)
    for (int k = 0; k < 8; ++k)
        diagonal += lines[k * 8 + k] == 255;
    EXPECT_GE(diagonal, 6);
}

TEST_F(DrawTest, PipelineErrorsAreReported)
{
    MTL::Function* vertex = mLibrary->newFunction(MTLSTR("VSMain"));
    MTL::Function* fragment = mLibrary->newFunction(MTLSTR("PSMain"));
    struct Case {
        const char* name;
        MTL::Function* vertex;
        bool vertexDescriptor;
        const char* error;
    };
    const Case cases[] = {
        {"no vertex function", nullptr, true, "No vertex function was set"},
        {"fragment function as vertex", fragment, true, "Function PSMain is not a vertex function"},
        {"no vertex descriptor", vertex, false, "Vertex attribute 0 of function VSMain has no format in the vertex descriptor"},
    };
    for (const Case& test : cases) {
        MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
        descriptor->setVertexFunction(test.vertex);
        descriptor->setFragmentFunction(fragment);
        descriptor->colorAttachments()->object(0)->setPixelFormat(MTL::PixelFormatRGBA8Unorm);
        if (test.vertexDescriptor) {
            descriptor->vertexDescriptor()->attributes()->object(0)->setFormat(MTL::VertexFormatFloat2);
            descriptor->vertexDescriptor()->attributes()->object(0)->setBufferIndex(25);
            descriptor->vertexDescriptor()->layouts()->object(25)->setStride(8);
        }
        NS::Error* error = nullptr;
        EXPECT_EQ(mDevice->newRenderPipelineState(descriptor, &error), nullptr) << test.name;
        EXPECT_EQ(ErrorText(error), test.error) << test.name;
        descriptor->release();
    }
    vertex->release();
    fragment->release();
}

// A strip of four vertices without vertex buffers, drawn into the top-left 4x4 viewport of an
// 8x8 target: each pixel samples the 4x4 source at its centre and adds the offset texture's
// texel; the rest of the target keeps its clear colour.
TEST_F(DrawTest, TexturesAndSamplersFeedTheFragmentFunction)
{
    MTL::Library* library = NewLibrary("Blit");
    MTL::Function* vertex = library->newFunction(MTLSTR("VSMain"));
    MTL::Function* fragment = library->newFunction(MTLSTR("PSMain"));
    MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
    descriptor->setVertexFunction(vertex);
    descriptor->setFragmentFunction(fragment);
    descriptor->colorAttachments()->object(0)->setPixelFormat(MTL::PixelFormatRGBA8Unorm);
    NS::Error* error = nullptr;
    MTL::RenderPipelineState* pipeline = mDevice->newRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << ErrorText(error);

    auto newTexture = [&](NS::UInteger size, MTL::TextureUsage usage) {
        MTL::TextureDescriptor* textureDescriptor =
            MTL::TextureDescriptor::texture2DDescriptor(MTL::PixelFormatRGBA8Unorm, size, size, false);
        textureDescriptor->setStorageMode(MTL::StorageModePrivate);
        textureDescriptor->setUsage(usage);
        return mDevice->newTexture(textureDescriptor);
    };
    MTL::Texture* source = newTexture(4, MTL::TextureUsageShaderRead);
    MTL::Texture* offsets = newTexture(4, MTL::TextureUsageShaderRead);
    MTL::Texture* target = newTexture(8, MTL::TextureUsageRenderTarget);
    std::vector<uint8_t> sourceTexels(64), offsetTexels(64, 0);
    for (size_t i = 0; i < sourceTexels.size(); ++i)
        sourceTexels[i] = static_cast<uint8_t>(i * 3);
    offsetTexels[4 * 5 + 3] = 10; // texel (1, 1), alpha
    MTL::Buffer* upload = NewBuffer(sourceTexels);
    MTL::Buffer* offsetUpload = NewBuffer(offsetTexels);
    MTL::Buffer* readback = mDevice->newBuffer(8 * 8 * 4, MTL::ResourceStorageModeShared);
    MTL::SamplerDescriptor* samplerDescriptor = MTL::SamplerDescriptor::alloc()->init();
    MTL::SamplerState* sampler = mDevice->newSamplerState(samplerDescriptor);

    MTL::CommandBuffer* commands = mQueue->commandBuffer();
    MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
    blit->copyFromBuffer(upload, 0, 16, 64, MTL::Size::Make(4, 4, 1), source, 0, 0, MTL::Origin::Make(0, 0, 0));
    blit->copyFromBuffer(offsetUpload, 0, 16, 64, MTL::Size::Make(4, 4, 1), offsets, 0, 0, MTL::Origin::Make(0, 0, 0));
    blit->endEncoding();
    MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
    pass->colorAttachments()->object(0)->setTexture(target);
    pass->colorAttachments()->object(0)->setLoadAction(MTL::LoadActionClear);
    pass->colorAttachments()->object(0)->setClearColor(MTL::ClearColor::Make(0, 0, 1, 1));
    pass->colorAttachments()->object(0)->setStoreAction(MTL::StoreActionStore);
    MTL::RenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
    encoder->setRenderPipelineState(pipeline);
    encoder->setViewport({0, 0, 4, 4, 0, 1});
    const float size[4] = {4, 4, 0, 0};
    encoder->setFragmentBytes(size, sizeof(size), 0);
    encoder->setFragmentTexture(source, 0);
    encoder->setFragmentTexture(offsets, 1);
    encoder->setFragmentSamplerState(sampler, 0);
    encoder->drawPrimitives(MTL::PrimitiveTypeTriangleStrip, 0, 4);
    encoder->endEncoding();
    blit = commands->blitCommandEncoder();
    blit->copyFromTexture(target, 0, 0, MTL::Origin::Make(0, 0, 0), MTL::Size::Make(8, 8, 1), readback, 0, 32, 256);
    blit->endEncoding();
    ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());

    const std::vector<uint8_t> pixels = Read<uint8_t>(readback, 256);
    for (NS::UInteger y = 0; y < 8; ++y) {
        for (NS::UInteger x = 0; x < 8; ++x) {
            for (NS::UInteger c = 0; c < 4; ++c) {
                uint8_t expected = c >= 2 ? 255 : 0; // the clear colour
                if (x < 4 && y < 4)
                    expected = static_cast<uint8_t>(sourceTexels[(y * 4 + x) * 4 + c] + offsetTexels[(y * 4 + x) * 4 + c]);
                EXPECT_EQ(pixels[(y * 8 + x) * 4 + c], expected) << x << ", " << y << " channel " << c;
            }
        }
    }
    for (NS::Object* object : std::initializer_list<NS::Object*>{sampler, samplerDescriptor, readback, offsetUpload, upload,
                                                                 target, offsets, source, pipeline, descriptor, fragment,
                                                                 vertex, library})
        object->release();
}

// What Metal refuses in a render pass: sampling a texture made without ShaderRead usage, and a
// stencil attachment, which this device cannot render to.
TEST_F(DrawTest, UnreadableTexturesAndStencilAttachmentsAreRefused)
{
    MTL::Library* library = NewLibrary("Blit");
    MTL::Function* vertex = library->newFunction(MTLSTR("VSMain"));
    MTL::Function* fragment = library->newFunction(MTLSTR("PSMain"));
    MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
    descriptor->setVertexFunction(vertex);
    descriptor->setFragmentFunction(fragment);
    descriptor->colorAttachments()->object(0)->setPixelFormat(MTL::PixelFormatRGBA8Unorm);
    NS::Error* error = nullptr;
    MTL::RenderPipelineState* pipeline = mDevice->newRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << ErrorText(error);
    auto newTexture = [&](MTL::TextureUsage usage) {
        MTL::TextureDescriptor* textureDescriptor =
            MTL::TextureDescriptor::texture2DDescriptor(MTL::PixelFormatRGBA8Unorm, 4, 4, false);
        textureDescriptor->setStorageMode(MTL::StorageModePrivate);
        textureDescriptor->setUsage(usage);
        return mDevice->newTexture(textureDescriptor);
    };
    MTL::Texture* readable = newTexture(MTL::TextureUsageShaderRead);
    MTL::Texture* unreadable = newTexture(MTL::TextureUsageRenderTarget);
    MTL::Texture* target = newTexture(MTL::TextureUsageRenderTarget);
    MTL::SamplerDescriptor* samplerDescriptor = MTL::SamplerDescriptor::alloc()->init();
    MTL::SamplerState* sampler = mDevice->newSamplerState(samplerDescriptor);

    struct Case {
        MTL::Texture* source;
        bool stencil;
        const char* error;
    };
    for (const Case& test : {Case{unreadable, false, "function PSMain: texture 0 is read but has no ShaderRead usage"},
                             Case{readable, true, "stencil attachments are not supported by this device"}}) {
        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
        pass->colorAttachments()->object(0)->setTexture(target);
        pass->colorAttachments()->object(0)->setStoreAction(MTL::StoreActionStore);
        if (test.stencil)
            pass->stencilAttachment()->setTexture(target);
        MTL::RenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline);
        const float size[4] = {4, 4, 0, 0};
        encoder->setFragmentBytes(size, sizeof(size), 0);
        encoder->setFragmentTexture(test.source, 0);
        encoder->setFragmentTexture(readable, 1);
        encoder->setFragmentSamplerState(sampler, 0);
        encoder->drawPrimitives(MTL::PrimitiveTypeTriangleStrip, 0, 4);
        encoder->endEncoding();
        EXPECT_EQ(Run(commands), MTL::CommandBufferStatusError);
        EXPECT_EQ(ErrorText(commands->error()), test.error);
        EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::ElementsAre(::testing::HasSubstr(test.error)));
    }
    for (NS::Object* object : std::initializer_list<NS::Object*>{sampler, samplerDescriptor, target, unreadable, readable,
                                                                 pipeline, descriptor, fragment, vertex, library})
        object->release();
}

} // namespace
} // namespace brimlow::test
