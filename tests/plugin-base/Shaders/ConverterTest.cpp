/*
 * Draws with the conversion fragment shaders on a real Metal device and compares the pixels with
 * values worked out on the CPU. One set of texels, its upload buffer and its source texture serve
 * all cases, while each case builds its own pipeline, target and readback buffer. A single command
 * buffer uploads the source, renders and copies the target back, and it must complete before the
 * shared buffer is read.
 */
#include "platform/metal/MetalTest.h"

#include <array>

namespace brimlow::test {
namespace {

class ConverterTest : public MetalTest {};

// The converters fill the 4 x 3 tile region at the top left of a 6 x 5 output with the
// source's texels at the same positions (unmultiplied or not); the rest keeps its clear colour.
TEST_F(ConverterTest, PassesCopyTheTileRegionIntoTheOutput)
{
    constexpr NS::UInteger kWidth = 6, kHeight = 5, kTileWidth = 4, kTileHeight = 3;
    std::vector<float> texels(kWidth * kHeight * 4);
    // Colours are stored premultiplied, so unmultiplying gives red 0.5, green 0.25 and blue 0, 0.5
    // or 1 wherever alpha is not 0. Texel 7, at (1, 1), has alpha 0.5 and colour (0.25, 0.125,
    // 0.25), which unmultiplies to (0.5, 0.25, 0.5). Alpha 0 falls inside the tile at (0, 0) and
    // (3, 2), so the division by zero alpha is covered.
    for (NS::UInteger i = 0; i < kWidth * kHeight; ++i) {
        const float alpha = (i % 5) / 4.0f; // 0, 0.25, ... 1
        texels[i * 4 + 0] = alpha * 0.5f;
        texels[i * 4 + 1] = alpha * 0.25f;
        texels[i * 4 + 2] = alpha * ((i % 3) / 2.0f);
        texels[i * 4 + 3] = alpha;
    }
    MTL::TextureDescriptor* sourceDescriptor =
        MTL::TextureDescriptor::texture2DDescriptor(MTL::PixelFormatRGBA32Float, kWidth, kHeight, false);
    // The CPU can't write to private storage, so the texels reach this texture through the upload
    // buffer and a blit.
    sourceDescriptor->setStorageMode(MTL::StorageModePrivate);
    MTL::Texture* source = mDevice->newTexture(sourceDescriptor);
    MTL::Buffer* upload = NewBuffer(texels);

    struct Case {
        const char* library;
        const char* fragment;
        MTL::PixelFormat format;
        NS::UInteger texelSize;
        bool unmultiply;
    };
    // The texel size has to agree with the format: 16 bytes for four floats, 4 for four bytes. The
    // last two cases use the same shader and differ only in the target's format.
    const Case cases[] = {{"ConvertNone", "PSConvertNone", MTL::PixelFormatRGBA32Float, 16, false},
                          {"ConvertUnmultiply", "PSConvertUnmultiply", MTL::PixelFormatRGBA32Float, 16, true},
                          {"ConvertUnmultiply", "PSConvertUnmultiply", MTL::PixelFormatRGBA8Unorm, 4, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.library) + " " + std::to_string(test.format));
        MTL::Library* library = NewLibrary(test.library, qe::render::GetFrameworkShaderTable());
        MTL::Function* vertex = library->newFunction(MTLSTR("VSMain"));
        MTL::Function* fragment = library->newFunction(NS::String::string(test.fragment, NS::UTF8StringEncoding));
        MTL::RenderPipelineDescriptor* descriptor = MTL::RenderPipelineDescriptor::alloc()->init();
        descriptor->setVertexFunction(vertex);
        descriptor->setFragmentFunction(fragment);
        // Metal requires this format to equal that of the texture attached to the pass, so each
        // case needs its own pipeline.
        descriptor->colorAttachments()->object(0)->setPixelFormat(test.format);
        NS::Error* error = nullptr;
        MTL::RenderPipelineState* pipeline = mDevice->newRenderPipelineState(descriptor, &error);
        ASSERT_NE(pipeline, nullptr) << ErrorText(error);
        MTL::TextureDescriptor* targetDescriptor = MTL::TextureDescriptor::texture2DDescriptor(test.format, kWidth, kHeight, false);
        targetDescriptor->setUsage(MTL::TextureUsageRenderTarget);
        MTL::Texture* target = mDevice->newTexture(targetDescriptor);
        MTL::Buffer* readback = mDevice->newBuffer(kWidth * kHeight * test.texelSize, MTL::ResourceStorageModeShared);

        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
        // A row is 6 * 16 = 96 bytes and the image 480. Each case repeats the upload with the same
        // texels.
        blit->copyFromBuffer(upload, 0, kWidth * 16, kWidth * kHeight * 16, MTL::Size::Make(kWidth, kHeight, 1), source, 0, 0,
                             MTL::Origin::Make(0, 0, 0));
        // A command buffer takes one open encoder at a time, so each must end before the next
        // begins.
        blit->endEncoding();
        MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
        pass->colorAttachments()->object(0)->setTexture(target);
        pass->colorAttachments()->object(0)->setLoadAction(MTL::LoadActionClear);
        // The grey marks pixels that the draw didn't touch. In the 8-bit target 0.5 has no exact
        // value, but 127 and 128 both lie within that case's tolerance.
        pass->colorAttachments()->object(0)->setClearColor(MTL::ClearColor::Make(0.5, 0.5, 0.5, 0.5));
        pass->colorAttachments()->object(0)->setStoreAction(MTL::StoreActionStore);
        MTL::RenderCommandEncoder* encoder = commands->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline);
        // Both stages get the size of the whole output, not that of the tile.
        const float outputSize[2] = {kWidth, kHeight};
        encoder->setVertexBytes(outputSize, sizeof(outputSize), 0);
        encoder->setFragmentBytes(outputSize, sizeof(outputSize), 0);
        encoder->setFragmentTexture(source, 0);
        // The viewport alone confines the drawing to 4 x 3 pixels. The scissor is left as large as
        // the target, so it can't hide a shader that draws too far.
        encoder->setViewport({0, 0, double(kTileWidth), double(kTileHeight), 0, 1});
        encoder->setScissorRect({0, 0, kWidth, kHeight});
        // No vertex buffer is bound, so the vertex function has to derive the four corners from
        // the vertex index.
        encoder->drawPrimitives(MTL::PrimitiveTypeTriangleStrip, 0, 4);
        encoder->endEncoding();
        blit = commands->blitCommandEncoder();
        blit->copyFromTexture(target, 0, 0, MTL::Origin::Make(0, 0, 0), MTL::Size::Make(kWidth, kHeight, 1), readback, 0,
                              kWidth * test.texelSize, kWidth * kHeight * test.texelSize);
        blit->endEncoding();
        ASSERT_EQ(Run(commands), MTL::CommandBufferStatusCompleted) << ErrorText(commands->error());

        // The 8-bit target may be off by one step, while the float targets have to match almost
        // exactly.
        const float tolerance = test.format == MTL::PixelFormatRGBA8Unorm ? 1.0f / 255 : 1e-6f;
        for (NS::UInteger y = 0; y < kHeight; ++y) {
            for (NS::UInteger x = 0; x < kWidth; ++x) {
                const float* texel = &texels[(y * kWidth + x) * 4];
                std::array<float, 4> expected{0.5f, 0.5f, 0.5f, 0.5f};
                if (x < kTileWidth && y < kTileHeight) {
                    expected = {texel[0], texel[1], texel[2], texel[3]};
                    if (test.unmultiply) {
                        // Alpha itself is left as it is, and a texel with alpha 0 is expected to
                        // give black instead of a division by zero.
                        for (int c = 0; c < 3; ++c)
                            expected[c] = texel[3] > 0 ? texel[c] / texel[3] : 0.0f;
                    }
                }
                for (int c = 0; c < 4; ++c) {
                    const NS::UInteger at = (y * kWidth + x) * test.texelSize;
                    // Pixel (2, 1) is texel 8, so its green channel is byte 33 in the 8-bit target
                    // and the float at byte 132 in the others.
                    const float actual = test.texelSize == 4 ? Read<uint8_t>(readback, 1, at + c)[0] / 255.0f
                                                             : Read<float>(readback, 1, at + c * 4)[0];
                    EXPECT_NEAR(actual, expected[c], tolerance) << "pixel " << x << ", " << y << " channel " << c;
                }
            }
        }
        // These came from `new` or `alloc` calls and are owned here. The command buffer, the pass
        // and the texture descriptors came from convenience calls and are autoreleased, so
        // releasing them too would be one release too many.
        for (NS::Object* object :
             std::initializer_list<NS::Object*>{readback, target, pipeline, descriptor, fragment, vertex, library})
            object->release();
    }
    source->release();
    upload->release();
}

} // namespace
} // namespace brimlow::test
