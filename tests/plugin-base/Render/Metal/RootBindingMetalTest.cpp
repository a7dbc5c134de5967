/*
 * Runs two small GPU jobs through Metal and reads the results back on the CPU, so that a dropped
 * offset shows as a wrong number or a wrong pixel. Both tests take the same path: fill upload
 * buffers, build a root signature and a pipeline, record a command list, copy the output to a
 * readback buffer, wait for the queue, then compare. The source data holds decoys where a dropped
 * offset would read. Root parameters are numbered by the order of the signature's Add calls, so
 * those calls and the encoder's Set calls must stay in step.
 */
#include "RenderMetalTestBase.h"
#include "platform/metal/MetalTest.h"

#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/Device.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

using namespace qe::render;
using brimlow::test::RenderMetalTest;

// Kernels and draws of the stand-in's test shaders ("ReadTable", "Quads") through the Metal back
// end: what they read shows where the back end bound each resource.
class RootBindingMetalTest : public RenderMetalTest {
protected:
    // GoogleTest calls this static function in place of the base one it hides, so the base setup
    // has to be called by hand. It goes first because the registration dereferences sRender.
    static void SetUpTestSuite()
    {
        RenderMetalTest::SetUpTestSuite();
        RegisterShaderTable(*sRender, brimlow::test::GetMetalTestShaderTable());
    }

    qe::UniquePtr<Buffer> MakeReadback(int32_t size) const
    {
        return GetDevice().CreateBuffer("Readback", size, ResourceHeapType::Readback, BufferState::CopyDest,
                                        BufferFlags::DenyShaderResource);
    }
};

// A table of three buffer views bound from descriptor 1 of a range of four: the kernel's buffers
// are descriptors 1, 2 and 3, each bound from its first element times its stride, or times 4 for
// a raw view (stride 0).
TEST_F(RootBindingMetalTest, TablesBindTheirDescriptorsFromTheOffset)
{
    // Word i holds 1000 + i, so a value read by the kernel tells which byte it came from: 1040
    // means byte 160.
    std::vector<uint32_t> words(64);
    std::iota(words.begin(), words.end(), 1000u);
    qe::UniquePtr<Buffer> source = MakeUpload("Words", words.data(), words.size() * 4);
    qe::UniquePtr<Buffer> result = GetDevice().CreateBuffer("Result", 12, ResourceHeapType::Default,
                                                            BufferState::UnorderedAccess, BufferFlags::AllowUnorderedAccess);
    qe::UniquePtr<Buffer> readback = MakeReadback(12);
    qe::UniquePtr<ShaderLibrary> library = GetDevice().CreateShaderLibraryWithName("ReadTable");
    qe::UniquePtr<Shader> kernel = library->GetShader(ShaderType::Compute);
    qe::UniquePtr<RootSignature> signature = GetDevice().CreateRootSignature("ReadTable");
    // The table becomes root parameter 0 and the unordered access view parameter 1, the numbers
    // the encoder uses below.
    signature->AddDescriptorTable({{DescriptorRangeType::ShaderResourceBufferView, 3, 0}}, ShaderVisibility::All);
    signature->AddUnorderedAccessBufferView(0, ShaderVisibility::All);
    qe::UniquePtr<ComputePipelineState> pipeline =
        GetDevice().CreateComputePipelineState("ReadTable", {signature.get(), kernel.get(), 0});
    qe::UniquePtr<DescriptorRange> range = GetDevice().GetCurrentThreadContext().mResourceHeap->GetDescriptorRange(4);
    // Descriptor 0 is a decoy: with the table offset dropped, the first value would be 1063. The
    // others start at bytes 10 * 16 = 160, 10 * 4 = 40 and 3 * 8 = 24, which are words 40, 10 and
    // 6.
    const std::array<std::pair<int32_t, int32_t>, 4> views = {{{63, 4}, {10, 16}, {10, 0}, {3, 8}}}; // first, stride
    for (int32_t i = 0; i < 4; ++i)
        GetDevice().CreateShaderResourceBufferView(*range, i, *source, views[i].first, 1, views[i].second);

    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("ReadTable");
    qe::UniquePtr<ComputeCommandEncoder> encoder = list->CreateComputeCommandEncoder();
    encoder->SetRootSignature(*signature);
    encoder->SetPipelineState(*pipeline);
    // The last argument skips one descriptor, so the kernel's first buffer is descriptor 1.
    encoder->SetRootDescriptorTable(0, *range, 1);
    encoder->SetRootUnorderedAccessBufferView(1, *result, 0);
    encoder->Dispatch(1, 1, 1, 1, 1, 1);
    encoder->EndEncoding();
    qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
    copy->CopyBuffer(*readback, *result);
    copy->EndEncoding();
    // The GPU fills the readback buffer asynchronously, so its bytes mean nothing until this wait
    // returns.
    GetQueue().ExecuteAndWait(*list);

    std::array<uint32_t, 3> read{};
    std::memcpy(read.data(), Read(*readback, 12).data(), 12);
    EXPECT_EQ(read, (std::array<uint32_t, 3>{1000 + 160 / 4, 1000 + 10, 1000 + 24 / 4}));
}

// One quad of the "Quads" draw: its instance record read through a root view at an offset, its
// corners from the vertex stream of input slot 2 (Metal buffer 27) at an offset, its six indices
// from the index view's offset plus the first index times 2 bytes, and the scissor rectangle
// (left, top, right, bottom) clipping it to exactly its pixels.
TEST_F(RootBindingMetalTest, DrawsReadTheirStreamsAndIndicesAtTheirOffsets)
{
    constexpr int32_t kWidth = 128, kHeight = 96;
    const float instances[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 1, 1, 1, 1, 1, 1}; // the second record: everything, white
    // The first pair is a decoy outside the unit square. Skipping its 8 bytes leaves the corners
    // (0, 0), (1, 0), (0, 1) and (1, 1).
    const float corners[10] = {9, 9, 0, 0, 1, 0, 0, 1, 1, 1};                      // from byte 8
    std::array<uint16_t, 64> indices{};
    // The first list draws one triangle twice and covers half of the quad; the second adds
    // triangle 2, 1, 3 and covers the whole. Starting at the wrong list therefore leaves pixels
    // inside the scissor at alpha 0.
    const uint16_t half[6] = {0, 1, 2, 0, 1, 2}, whole[6] = {0, 1, 2, 2, 1, 3};
    std::copy(std::begin(half), std::end(half), indices.begin() + 50);   // from byte 100
    std::copy(std::begin(whole), std::end(whole), indices.begin() + 56); // from byte 112
    qe::UniquePtr<Buffer> instanceBuffer = MakeUpload("Instances", instances, sizeof(instances));
    qe::UniquePtr<Buffer> cornerBuffer = MakeUpload("Corners", corners, sizeof(corners));
    qe::UniquePtr<Buffer> indexBuffer = MakeUpload("Indices", indices.data(), sizeof(indices));

    qe::UniquePtr<ShaderLibrary> library = GetDevice().CreateShaderLibraryWithName("Quads");
    qe::UniquePtr<Shader> vertex = library->GetShader(ShaderType::Vertex);
    qe::UniquePtr<Shader> pixel = library->GetShader(ShaderType::Pixel);
    qe::UniquePtr<RootSignature> signature = GetDevice().CreateRootSignature("Quads");
    signature->AddShaderResourceBufferView(0, ShaderVisibility::Vertex);
    signature->AddConstants(4, 1, ShaderVisibility::All);
    // The description holds plain pointers, so the signature and both shaders must still be alive
    // when the pipeline is created from it.
    GraphicsPipelineDescription description;
    // The stream is declared for slot 2, and SetVertexBuffer below has to name the same slot.
    description.mInputLayouts = {{"POSITION", 0, Format::R32G32_FLOAT, 2, 0}};
    description.mRootSignature = signature.get();
    description.mVertexShader = vertex.get();
    description.mPixelShader = pixel.get();
    description.mRenderTargets.mNumColorTargets = 1;
    // Clearing to zero gives pixels outside the scissor their expected alpha of 0 and wipes the
    // first case's drawing before the second.
    description.mRenderTargets.mColorTargets[0] = {Format::R8G8B8A8_UNORM, LoadAction::Clear, {0, 0, 0, 0}};
    qe::UniquePtr<GraphicsPipelineState> pipeline = GetDevice().CreateGraphicsPipelineState("Quads", description);

    const std::vector<uint8_t> black(size_t(kWidth) * kHeight * 4, 0);
    qe::UniquePtr<Texture> target = MakeTexture(Format::R8G8B8A8_UNORM, kWidth, kHeight, black.data(), TextureFlags::RenderTarget);
    qe::UniquePtr<DescriptorRange> view = GetDevice().GetCurrentThreadContext().mRenderTargetHeap->GetDescriptorRange(1);
    GetDevice().CreateRenderTargetView(*view, 0, *target);
    RenderPassDescription pass;
    pass.mRenderTargets = description.mRenderTargets;
    pass.mWidth = kWidth;
    pass.mHeight = kHeight;
    pass.mColorAttachments = view.get();
    // Rows in the readback buffer may be padded beyond 128 * 4 = 512 bytes, so both the buffer
    // size and the texel lookup go by the row pitch.
    const int32_t rowPitch = target->GetCopyableFootprint({}).mRowPitch;
    qe::UniquePtr<Buffer> readback = MakeReadback(rowPitch * kHeight);

    // Both cases reach the same byte by different routes: 100 + 6 * 2 = 112 and 112 + 0 * 2 = 112.
    const struct {
        int32_t viewOffset, firstIndex;
    } cases[] = {{100, 6}, {112, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index view offset " << c.viewOffset << ", first index " << c.firstIndex);
        const float tint[4] = {1, 1, 1, 1};
        qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Quads");
        qe::UniquePtr<GraphicsCommandEncoder> encoder = list->CreateGraphicsCommandEncoder(pass);
        encoder->SetPipelineState(*pipeline);
        encoder->SetViewport({0, 0, float(kWidth), float(kHeight), 0, 1});
        encoder->SetScissorRects({10, 20, 110, 70});
        encoder->SetRootSignature(*signature);
        // Byte 32 is the start of the second record of eight floats; the first is a decoy of
        // zeros.
        encoder->SetRootShaderResourceBufferView(0, *instanceBuffer, 32);
        encoder->SetRoot32BitConstants(1, 4, tint);
        // Buffer, byte offset, byte size and stride: 32 bytes at a stride of 8 make the four
        // corners.
        encoder->SetVertexBuffer({cornerBuffer.get(), 8, 32, 8}, 2);
        encoder->SetIndexBuffer({indexBuffer.get(), c.viewOffset, 12, IndexFormat::Uint16});
        encoder->DrawIndexed(PrimitiveTopology::TriangleList, c.firstIndex, 6);
        encoder->EndEncoding();
        qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
        copy->CopyToBufferFromTexture(*readback, 0, *target, {});
        copy->EndEncoding();
        GetQueue().ExecuteAndWait(*list);

        const std::vector<unsigned char> texels = Read(*readback, size_t(rowPitch) * kHeight);
        // The scan stops after five failures, so that a wholly wrong image does not report
        // thousands of pixels.
        int wrong = 0;
        for (int32_t y = 0; y < kHeight && wrong < 5; ++y) {
            for (int32_t x = 0; x < kWidth && wrong < 5; ++x) {
                // Right and bottom are exclusive: columns 10 to 109 and rows 20 to 69, which makes
                // 100 * 50 opaque pixels.
                const bool inside = x >= 10 && x < 110 && y >= 20 && y < 70;
                const unsigned char alpha = texels[size_t(y) * rowPitch + size_t(x) * 4 + 3];
                if (alpha != (inside ? 255 : 0)) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") has alpha " << int(alpha);
                    ++wrong;
                }
            }
        }
    }
}

} // namespace
