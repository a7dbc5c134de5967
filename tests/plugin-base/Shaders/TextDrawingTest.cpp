/*
 * Draws one textured quad through the text shaders with blending switched on and checks every
 * pixel of the target. The pipeline, the two-slice atlas and the quad are prepared first. Then one
 * command buffer uploads the atlas, draws over a transparent target and copies the result to a
 * readback buffer. The expected colours are worked out from the same coverage table that filled
 * the atlas, so the two can't drift apart.
 */
#include "platform/metal/MetalTest.h"

#include <array>

namespace brimlow::test {
namespace {

class TextDrawingTest : public MetalTest {};

// One glyph quad from pixel (2, 2) to (6, 6) of an 8 x 8 target, reading slice 1 of a 2 x 2
// atlas (slice coordinate 0.9 rounds to 1) with nearest filtering: each atlas texel covers
// 2 x 2 pixels, and its coverage scales the colour's alpha before blending over the target.
TEST_F(TextDrawingTest, GlyphsBlendTheColourByTheAtlasCoverage)
{
    constexpr NS::UInteger kSize = 8;
    MTL::Library* library = NewLibrary("TextDrawing", qe::render::GetFrameworkShaderTable());
    MTL::Function* vertex = library->newFunction(MTLSTR("VSMain"));
    MTL::Function* fragment = library->newFunction(MTLSTR("PSMain"));
    MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
    descriptor->setVertexFunction(vertex);
    descriptor->setFragmentFunction(fragment);
    MTL::RenderPipelineColorAttachmentDescriptor* target = descriptor->colorAttachments()->object(0);
    target->setPixelFormat(MTL::PixelFormatRGBA32Float);
    target->setBlendingEnabled(true);
    // Colour is weighted by source alpha, but alpha itself by one. Over the transparent target,
    // coverage 128 gives alpha 0.502 and green 0.7 * 0.502 = 0.351. Weighting alpha by itself as
    // well would store 0.252.
    target->setSourceRGBBlendFactor(MTL::BlendFactorSourceAlpha);
    target->setDestinationRGBBlendFactor(MTL::BlendFactorOneMinusSourceAlpha);
    target->setSourceAlphaBlendFactor(MTL::BlendFactorOne);
    target->setDestinationAlphaBlendFactor(MTL::BlendFactorOneMinusSourceAlpha);
    MTL::VertexDescriptor* vertices = descriptor->vertexDescriptor();
    // Each vertex holds two float triples, the position at byte 0 and the atlas coordinate with
    // its slice at byte 12, which makes the stride 24.
    for (NS::UInteger i = 0; i < 2; ++i) {
        vertices->attributes()->object(i)->setFormat(MTL::VertexFormatFloat3);
        vertices->attributes()->object(i)->setOffset(i * 12);
        // Slot 25 keeps the vertices clear of the projection, which is bound to vertex buffer slot
        // 0. The same number has to appear in the layout below and in the `setVertexBuffer` call.
        vertices->attributes()->object(i)->setBufferIndex(25);
    }
    vertices->layouts()->object(25)->setStride(24);
    NS::Error* error = nullptr;
    MTL::RenderPipelineState* pipeline = mDevice->newRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << ErrorText(error);

    MTL::TextureDescriptor* atlasDescriptor = MTL::TextureDescriptor::alloc()->init();
    atlasDescriptor->setTextureType(MTL::TextureType2DArray);
    atlasDescriptor->setPixelFormat(MTL::PixelFormatRGBA8Unorm);
    atlasDescriptor->setWidth(2);
    atlasDescriptor->setHeight(2);
    atlasDescriptor->setArrayLength(2);
    MTL::Texture* atlas = mDevice->newTexture(atlasDescriptor);
    const uint8_t coverage[4] = {255, 0, 128, 64}; // slice 1, rows from the top
    // Everything starts at 255, so the atlas colours are white and only the alpha bytes differ.
    std::vector<uint8_t> atlasTexels(2 * 2 * 4 * 2, 255);
    for (int i = 0; i < 4; ++i) {
        atlasTexels[i * 4 + 3] = 0; // slice 0: nothing
        // A slice is 2 * 2 * 4 = 16 bytes, so this writes the alpha of slice 1. Slice 0 has no
        // coverage at all, so sampling it by mistake would leave the target empty.
        atlasTexels[16 + i * 4 + 3] = coverage[i];
    }
    MTL::Buffer* upload = NewBuffer(atlasTexels);
    // The corners run top left, bottom left, bottom right, top right, each as x, y, z, u, v,
    // slice. Here v is 0 at the upper edge, so the first atlas row lands at the top.
    const float quad[4][6] = {{2, 2, 0, 0, 0, 0.9f}, {2, 6, 0, 0, 1, 0.9f}, {6, 6, 0, 1, 1, 0.9f}, {6, 2, 0, 1, 0, 0.9f}};
    // Two triangles share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    MTL::Buffer* vertexBuffer = NewBuffer(quad, sizeof(quad));
    MTL::Buffer* indexBuffer = NewBuffer(indices, sizeof(indices));
    const float w = kSize, h = kSize;
    // Listed by column, with the translation in the last four numbers. It maps pixels to clip
    // space and flips y: x = 2 becomes 2 * 2 / 8 - 1 = -0.5, and y = 2 becomes 1 - 0.5 = 0.5.
    const float projection[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    const float color[4] = {1.0f, 0.7f, 0.7f, 1.0f};
    // A fresh descriptor already filters to nearest and clamps to the edge, so nothing needs
    // setting. Linear filtering would mix neighbouring coverages and break the 2 x 2 blocks.
    MTL::SamplerDescriptor* samplerDescriptor = MTL::SamplerDescriptor::alloc()->init();
    MTL::SamplerState* sampler = mDevice->newSamplerState(samplerDescriptor);
    MTL::TextureDescriptor* targetDescriptor =
        MTL::TextureDescriptor::texture2DDescriptor(MTL::PixelFormatRGBA32Float, kSize, kSize, false);
    targetDescriptor->setUsage(MTL::TextureUsageRenderTarget);
    MTL::Texture* output = mDevice->newTexture(targetDescriptor);
    MTL::Buffer* readback = mDevice->newBuffer(kSize * kSize * 16, MTL::ResourceStorageModeShared);

    MTL::CommandBuffer* commands = mQueue->commandBuffer();
    MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
    // Each slice needs a copy of its own, because a blit from a buffer fills a single slice.
    for (NS::UInteger slice = 0; slice < 2; ++slice)
        blit->copyFromBuffer(upload, slice * 16, 8, 16, MTL::Size::Make(2, 2, 1), atlas, slice, 0, MTL::Origin::Make(0, 0, 0));
    blit->endEncoding();
    MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
    pass->colorAttachments()->object(0)->setTexture(output);
    pass->colorAttachments()->object(0)->setLoadAction(MTL::LoadActionClear);
    // With a transparent black target the blend adds nothing from behind, so pixels outside the
    // quad have to read back as exactly the zeros expected below.
    pass->colorAttachments()->object(0)->setClearColor(MTL::ClearColor::Make(0, 0, 0, 0));
    pass->colorAttachments()->object(0)->setStoreAction(MTL::StoreActionStore);
    MTL::RenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
    encoder->setRenderPipelineState(pipeline);
    encoder->setVertexBuffer(vertexBuffer, 0, 25);
    encoder->setFragmentBytes(color, sizeof(color), 0);
    encoder->setVertexBytes(projection, sizeof(projection), 0);
    encoder->setFragmentTexture(atlas, 0);
    encoder->setFragmentSamplerState(sampler, 0);
    encoder->drawIndexedPrimitives(MTL::PrimitiveTypeTriangle, 6, MTL::IndexTypeUInt16, indexBuffer, 0);
    encoder->endEncoding();
    blit = commands->blitCommandEncoder();
    blit->copyFromTexture(output, 0, 0, MTL::Origin::Make(0, 0, 0), MTL::Size::Make(kSize, kSize, 1), readback, 0, kSize * 16,
                          kSize * kSize * 16);
    blit->endEncoding();
    ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());

    for (NS::UInteger y = 0; y < kSize; ++y) {
        for (NS::UInteger x = 0; x < kSize; ++x) {
            float alpha = 0;
            // Integer division maps each 2 x 2 block to one atlas texel: pixel (4, 2) reads entry
            // 1, which is 0, and pixel (2, 4) reads entry 2, which is 128.
            if (x >= 2 && x < 6 && y >= 2 && y < 6)
                alpha = coverage[((y - 2) / 2) * 2 + (x - 2) / 2] / 255.0f;
            // The colour comes out multiplied by alpha, because blending has already weighted it.
            const std::array<float, 4> expected{color[0] * alpha, color[1] * alpha, color[2] * alpha, alpha};
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(Read<float>(readback, 1, (y * kSize + x) * 16 + c * 4)[0], expected[c], 1e-5f)
                    << "pixel " << x << ", " << y << " channel " << c;
        }
    }
    // The target's texture descriptor is left out because it came from a convenience call and
    // isn't owned here, unlike the atlas descriptor, which was allocated.
    for (NS::Object* object : std::initializer_list<NS::Object*>{
             readback, output, sampler, samplerDescriptor, indexBuffer, vertexBuffer, upload, atlas, atlasDescriptor, pipeline,
             descriptor, fragment, vertex, library})
        object->release();
}

} // namespace
} // namespace brimlow::test
