/*
 * Checks how framework descriptions become Metal objects. The first tests call the conversion
 * functions directly, with no device, and cover both the tables and the values they refuse. The
 * later ones create buffers, textures and samplers on a device and read their properties back
 * through the Metal objects. Two tests go further and run GPU work, since what they check shows in
 * the resulting data: a copy chain for the synchronisation of managed buffers, and a compute
 * kernel for the sampling of mip levels.
 */
#include "PluginBase/Render/Metal/BufferMetal.h"
#include "PluginBase/Render/Metal/ConstantsMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/SamplerMetal.h"
#include "PluginBase/Render/Metal/TextureMetal.h"
#include "RenderMetalTestBase.h"
#include "platform/metal/MetalTest.h"

#include <cstring>
#include <string_view>

namespace {

using namespace qe::render;
using brimlow::test::RenderMetalTest;

class ResourcesMetalTest : public RenderMetalTest {};

TEST(ConstantsMetal, BufferOptionsByHeapAndMemory)
{
    // Each row is heap, unified memory, expected options. The memory flag matters for Readback
    // alone, which gives 0 when unified and 0x10 when not. A heap value outside the enumeration,
    // such as 7, gives 0 instead of throwing, unlike the texture counterpart tested below.
    const std::tuple<ResourceHeapType, bool, MTL::ResourceOptions> cases[] = {
        {ResourceHeapType::Default, true, 0x20},  {ResourceHeapType::Default, false, 0x20},
        {ResourceHeapType::Upload, true, 0x11},   {ResourceHeapType::Upload, false, 0x11},
        {ResourceHeapType::Readback, true, 0},    {ResourceHeapType::Readback, false, 0x10},
        {static_cast<ResourceHeapType>(7), false, 0},
    };
    for (const auto& [heap, unified, options] : cases)
        EXPECT_EQ(GetBufferResourceOptionsMetal(heap, unified), options) << static_cast<int>(heap) << " " << unified;
}

TEST(ConstantsMetal, TextureTablesAndRefusals)
{
    struct TypeCase {
        TextureType type;
        bool array;
        int32_t samples;
        MTL::TextureType expected;
    };
    // The rows also fix which fields are ignored: a 1D array with 4 samples is still a plain 1D
    // array, and a 3D texture marked as an array is still 3D. For 2D textures multisampling starts
    // at 2 samples, so 1 gives the ordinary type and 2 the multisample one.
    const TypeCase types[] = {
        {TextureType::Texture1D, false, 1, MTL::TextureType1D},     {TextureType::Texture1D, true, 4, MTL::TextureType1DArray},
        {TextureType::Texture2D, false, 1, MTL::TextureType2D},     {TextureType::Texture2D, true, 1, MTL::TextureType2DArray},
        {TextureType::Texture2D, false, 2, MTL::TextureType2DMultisample},
        {TextureType::Texture2D, true, 4, MTL::TextureType2DMultisampleArray},
        {TextureType::Texture3D, true, 1, MTL::TextureType3D},
    };
    for (const TypeCase& c : types) {
        TextureDescription description;
        description.mType = c.type;
        description.mIsArray = c.array;
        description.mSampleCount = c.samples;
        EXPECT_EQ(GetTextureTypeMetal(description), c.expected) << static_cast<int>(c.type) << c.array << c.samples;
    }
    // A type outside the enumeration throws and puts the number in the message.
    TextureDescription bad;
    bad.mType = static_cast<TextureType>(3);
    EXPECT_THROW_512(GetTextureTypeMetal(bad), "Failed to get the Metal texture type for the value of 3");

    // Usages are bit masks: the combined flag gives 5, which is 1 for shader resource together
    // with 4 for render target. DepthStencil and DenyShaderResource add no bits and give 0.
    const std::pair<TextureFlags, MTL::TextureUsage> usages[] = {
        {TextureFlags::ShaderResource, 1}, {TextureFlags::RenderTarget, 4}, {TextureFlags::RenderTargetShaderResource, 5},
        {TextureFlags::DepthStencil, 0},   {TextureFlags::UnorderedAccess, 3}, {TextureFlags::DenyShaderResource, 0},
    };
    for (const auto& [flags, usage] : usages)
        EXPECT_EQ(GetTextureUsageMetal(flags), usage) << static_cast<int>(flags);
    EXPECT_THROW_512(GetTextureUsageMetal(static_cast<TextureFlags>(6)), "Failed to get the Metal texture usage for the value of 6");
    EXPECT_EQ(GetTextureResourceOptionsMetal(ResourceHeapType::Default), 0x20u);
    // Differs from an upload buffer, which gets 0x11 in the buffer table above.
    EXPECT_EQ(GetTextureResourceOptionsMetal(ResourceHeapType::Upload), 0x10u);
    // Readback is a valid heap but not for textures, so it has a message of its own; an unknown
    // heap value gets the general one.
    EXPECT_THROW_512(GetTextureResourceOptionsMetal(ResourceHeapType::Readback), "Texture can't use Readback heap type");
    EXPECT_THROW_512(GetTextureResourceOptionsMetal(static_cast<ResourceHeapType>(3)),
                     "Failed to get the Metal texture resource options for the value of 3");
}

TEST(ConstantsMetal, PixelAndVertexFormats)
{
    const std::pair<Format, MTL::PixelFormat> pixels[] = {
        {Format::Unknown, MTL::PixelFormatInvalid},         {Format::R32G32B32A32_FLOAT, MTL::PixelFormatRGBA32Float},
        {Format::R16G16B16A16_UNORM, MTL::PixelFormatRGBA16Unorm}, {Format::R8G8B8A8_UNORM_SRGB, MTL::PixelFormatRGBA8Unorm_sRGB},
        {Format::D32_FLOAT, MTL::PixelFormatDepth32Float},  {Format::X24_TYPELESS_G8_UINT, MTL::PixelFormatX24_Stencil8},
        {Format::R8_SINT, MTL::PixelFormatR8Sint},          {Format::A8_UNORM, MTL::PixelFormatA8Unorm},
        {Format::B8G8R8A8_UNORM_SRGB, MTL::PixelFormatBGRA8Unorm_sRGB},
    };
    for (const auto& [format, metal] : pixels) {
        EXPECT_EQ(GetPixelFormatMetal(format), metal) << static_cast<int>(format);
        // The reverse lookup must return the very format it started from, so no two of these rows
        // may share a Metal format. Unknown is left out, as its counterpart is the invalid format.
        if (format != Format::Unknown) {
            EXPECT_EQ(GetFormatFromMetal(metal), format);
        }
    }
    // A known format without a Metal pixel format is refused by name, an unknown value by number.
    // The same three-component format is accepted for vertices in the table below.
    EXPECT_THROW_512(GetPixelFormatMetal(Format::R32G32B32_FLOAT), "Format::R32G32B32_FLOAT can't be used as Metal pixel format");
    EXPECT_THROW_512(GetPixelFormatMetal(static_cast<Format>(42)), "Failed to get the Metal pixel format for the value of 42");
    EXPECT_THROW_512(GetFormatFromMetal(MTL::PixelFormat(999)), "Unsupported metal texture format of 999");

    const std::pair<Format, MTL::VertexFormat> vertices[] = {
        {Format::R32G32B32_FLOAT, MTL::VertexFormatFloat3}, {Format::R16G16_SNORM, MTL::VertexFormatShort2Normalized},
        {Format::R8G8B8A8_UNORM, MTL::VertexFormatUChar4Normalized}, {Format::R16_FLOAT, MTL::VertexFormatHalf},
        {Format::A8_UNORM, MTL::VertexFormatUCharNormalized},
    };
    for (const auto& [format, metal] : vertices)
        EXPECT_EQ(GetVertexFormatMetal(format), metal) << static_cast<int>(format);
    // The refused values are given as numbers because the message reports the number. They are
    // spread through the range, so refusal is decided format by format and not by a single upper
    // limit.
    for (const int refused : {14, 23, 27, 28, 30, 40, 41, 42})
        EXPECT_THROW_512(GetVertexFormatMetal(static_cast<Format>(refused)),
                         fmt::format("Failed to get the Metal vertex format for the value of {}", refused));
}

TEST(ConstantsMetal, SamplerAndPipelineTables)
{
    EXPECT_EQ(GetMipFilterMetal(SamplerFilter::Nearest), MTL::SamplerMipFilterNearest); // never "not mipmapped"
    EXPECT_EQ(GetAddressModeMetal(TextureAddressMode::Wrap), MTL::SamplerAddressModeRepeat);
    EXPECT_EQ(GetAddressModeMetal(TextureAddressMode::Mirror), MTL::SamplerAddressModeMirrorRepeat);
    EXPECT_EQ(GetAddressModeMetal(TextureAddressMode::Clamp), MTL::SamplerAddressModeClampToEdge);
    // The min and mag filters and the mip filter are converted by separate functions, so the same
    // bad value must be refused by each with its own message.
    EXPECT_THROW_512(GetMinMagFilterMetal(static_cast<SamplerFilter>(2)), "Failed to get the Metal min mag filter type for the value of 2");
    EXPECT_THROW_512(GetMipFilterMetal(static_cast<SamplerFilter>(2)), "Failed to get the Metal mip filter type for the value of 2");
    EXPECT_THROW_512(GetAddressModeMetal(static_cast<TextureAddressMode>(3)), "Failed to get the Metal sampler address mode for the value of 3");
    // These pairs catch mix-ups between colour and alpha, and between a factor and its inverse.
    const std::pair<Blend, MTL::BlendFactor> blends[] = {
        {Blend::DestAlpha, MTL::BlendFactorDestinationAlpha}, {Blend::InvDestAlpha, MTL::BlendFactorOneMinusDestinationAlpha},
        {Blend::DestColor, MTL::BlendFactorDestinationColor}, {Blend::InvDestColor, MTL::BlendFactorOneMinusDestinationColor},
        {Blend::InvSrcAlpha, MTL::BlendFactorOneMinusSourceAlpha},
    };
    for (const auto& [blend, metal] : blends)
        EXPECT_EQ(GetBlendFactorMetal(blend), metal) << static_cast<int>(blend);
    EXPECT_THROW_512(GetBlendFactorMetal(static_cast<Blend>(10)), "Failed to get the Metal blend type for the value of 10");
    EXPECT_THROW_512(GetBlendOperationMetal(static_cast<BlendOp>(5)), "Failed to get the Metal blend operation type for the value of 5");
    EXPECT_EQ(GetPrimitiveTopologyTypeMetal(PrimitiveTopologyType::Point), MTL::PrimitiveTopologyClassPoint);
    EXPECT_THROW_512(GetPrimitiveTopologyTypeMetal(static_cast<PrimitiveTopologyType>(3)),
                     "Failed to get the Metal primitive topology for the value of 3");
    EXPECT_EQ(GetPrimitiveTypeMetal(PrimitiveTopology::TriangleStrip), MTL::PrimitiveTypeTriangleStrip);
    // Zero is refused as well, so a topology left zero-initialised throws instead of falling back
    // to some primitive type.
    for (const int refused : {0, 6})
        EXPECT_THROW_512(GetPrimitiveTypeMetal(static_cast<PrimitiveTopology>(refused)),
                         fmt::format("Failed to get the Metal primitive type for the value of {}", refused));
    EXPECT_THROW_512(GetIndexFormatMetal(static_cast<IndexFormat>(2)), "Failed to get the Metal index format for the value of 2");
    // Unlike the other refusals here, this message does not include the value.
    EXPECT_THROW_512(GetLoadActionMetal(static_cast<LoadAction>(3)), "Failed to get Metal load action");
}

TEST_F(ResourcesMetalTest, BuffersMapWhereTheCpuMay)
{
    qe::UniquePtr<Buffer> upload =
        GetDevice().CreateBuffer("Upload", 256, ResourceHeapType::Upload, BufferState::GenericRead, BufferFlags::None);
    BufferMetal& metal = QE_DOWN_CAST_METAL(*upload);
    EXPECT_EQ(metal.GetMetalBuffer()->resourceOptions(), 0x11u);
    EXPECT_STREQ(metal.GetMetalBuffer()->label()->utf8String(), "Upload");
    // The arguments do not move the pointer: mapping at 16 gives the same address as mapping at 0,
    // so a caller has to add its own offset.
    EXPECT_EQ(upload->Map(16, 4), upload->Map(0, 0));
    qe::UniquePtr<Buffer> readback =
        GetDevice().CreateBuffer("Readback", 16, ResourceHeapType::Readback, BufferState::CopyDest, BufferFlags::None);
    // The fixture's device has unified memory, so this is the 0 of the buffer table and the CPU
    // can read results without a synchronising step.
    EXPECT_EQ(QE_DOWN_CAST_METAL(*readback).GetMetalBuffer()->resourceOptions(), 0u);
    EXPECT_FALSE(QE_DOWN_CAST_METAL(*readback).NeedsReadbackSynchronization());
    // A size of 0 must still give a real Metal buffer. The nonzero options read from it below
    // confirm that, as a message to a null object would return 0.
    qe::UniquePtr<Buffer> gpuOnly =
        GetDevice().CreateBuffer("Default", 0, ResourceHeapType::Default, BufferState::Common, BufferFlags::None);
    EXPECT_EQ(QE_DOWN_CAST_METAL(*gpuOnly).GetMetalBuffer()->resourceOptions(), 0x20u);
    // A buffer in the default heap is out of the CPU's reach, and Map reports that with null
    // instead of an exception.
    EXPECT_EQ(gpuOnly->Map(0, 0), nullptr);
}

// Where the CPU and the GPU keep copies of managed buffers (memory not unified), Unmap hands the
// CPU's writes of an upload buffer to the GPU and changes nothing of a readback buffer: the GPU
// copies on from what it wrote there, not from what the CPU scribbled.
TEST_F(ResourcesMetalTest, UnmapFlushesUploadsAndLeavesReadbacks)
{
    // The fixture's device has unified memory and would not show the difference, so this test
    // needs its own render.
    const qe::UniquePtr<Render> render = MakeRenderWithoutUnifiedMemory();
    Device& device = render->GetAnyDevice();
    CommandQueue& queue = *device.GetCurrentThreadContext().mCommandQueue;
    const auto make = [&](const char* name, ResourceHeapType heap) {
        return device.CreateBuffer(name, 16, heap, BufferState::Common, BufferFlags::None);
    };
    qe::UniquePtr<Buffer> upload = make("Upload", ResourceHeapType::Upload);
    qe::UniquePtr<Buffer> readback = make("Readback", ResourceHeapType::Readback);
    qe::UniquePtr<Buffer> result = make("Result", ResourceHeapType::Readback);
    // Copies one buffer to another on the GPU and returns the last of the 16 bytes as the CPU sees
    // it, so a copy that stopped short would show. The destination has to be a buffer the CPU can
    // map, and the wait has to come before the read, since the bytes arrive when the GPU finishes.
    const auto copy = [&](Buffer& dst, Buffer& src) {
        qe::UniquePtr<CommandList> list = queue.CreateCommandList("Copy");
        qe::UniquePtr<CopyCommandEncoder> encoder = list->CreateCopyCommandEncoder();
        encoder->CopyBuffer(dst, src);
        encoder->EndEncoding();
        queue.ExecuteAndWait(*list);
        return static_cast<const unsigned char*>(dst.Map(0, 0))[15];
    };
    std::memset(upload->Map(0, 0), 5, 16);
    // Without this the GPU's copy of the buffer need not contain the fives just written.
    upload->Unmap();
    EXPECT_EQ(copy(*readback, *upload), 5);
    // From here the two copies of the readback buffer differ: 7 on the CPU side, 5 on the GPU
    // side. A result of 7 below would mean that Unmap had pushed the CPU's bytes across.
    std::memset(readback->Map(0, 0), 7, 16);
    readback->Unmap();
    EXPECT_EQ(copy(*result, *readback), 5);
}

TEST_F(ResourcesMetalTest, TexturesFromDescriptions)
{
    struct Case {
        TextureType type;
        bool array;
        int32_t depthOrArray;
        MTL::TextureType metalType;
        NS::UInteger depth, arrayLength;
    };
    // The single depth-or-array size goes to one Metal property and leaves the other at 1. A 2D
    // array of 3 has depth 1 and array length 3; a 3D texture of 8 has depth 8 and array length 1.
    const Case cases[] = {
        {TextureType::Texture2D, true, 3, MTL::TextureType2DArray, 1, 3},
        {TextureType::Texture3D, false, 8, MTL::TextureType3D, 8, 1},
        {TextureType::Texture2D, false, 1, MTL::TextureType2D, 1, 1},
    };
    for (const Case& c : cases) {
        TextureDescription description;
        description.mType = c.type;
        description.mFormat = Format::R8G8B8A8_UNORM;
        description.mWidth = 16;
        description.mHeight = 8;
        description.mDepthOrArraySize = c.depthOrArray;
        description.mIsArray = c.array;
        description.mFlags = TextureFlags::RenderTargetShaderResource;
        qe::UniquePtr<Texture> texture =
            GetDevice().CreateTexture("Texture", description, ResourceHeapType::Default, TextureState::Common);
        MTL::Texture* metal = QE_DOWN_CAST_METAL(*texture).GetMetalTexture();
        EXPECT_EQ(metal->textureType(), c.metalType);
        EXPECT_EQ(metal->depth(), c.depth);
        EXPECT_EQ(metal->arrayLength(), c.arrayLength);
        // Render target and shader resource together, 4 and 1, as in the usage table above.
        EXPECT_EQ(metal->usage(), 5u);
        EXPECT_EQ(metal->storageMode(), MTL::StorageModePrivate);
        EXPECT_STREQ(metal->label()->utf8String(), "Texture");

        // The description read back from the Metal texture.
        const TextureMetal wrapped(GetDeviceMetal(), "Wrapped", metal, TextureState::Common);
        EXPECT_EQ(wrapped.GetDescription().mType, c.type);
        EXPECT_EQ(wrapped.GetDescription().mFormat, Format::R8G8B8A8_UNORM);
        // The way back is not exact: the texture was made with RenderTargetShaderResource, but its
        // description now says just RenderTarget.
        EXPECT_EQ(wrapped.GetDescription().mFlags, TextureFlags::RenderTarget);
        // A 3D texture reads back as an array even though it was created with the flag off, so
        // this field cannot be compared directly with the original.
        EXPECT_EQ(wrapped.GetDescription().mIsArray, c.type == TextureType::Texture3D || c.array);
    }
    TextureDescription description;
    description.mFormat = Format::R8G8B8A8_UNORM;
    EXPECT_THROW_512(GetDevice().CreateTexture("T", description, ResourceHeapType::Readback, TextureState::Common),
                     "Texture can't use Readback heap type");
    // The heap decides whether creation is allowed: the same description that was refused for
    // Readback is accepted for Upload, with managed storage.
    qe::UniquePtr<Texture> upload = GetDevice().CreateTexture("T", description, ResourceHeapType::Upload, TextureState::Common);
    EXPECT_EQ(QE_DOWN_CAST_METAL(*upload).GetMetalTexture()->storageMode(), MTL::StorageModeManaged);

    // Reuses the description from above, so the format is still four bytes per pixel.
    description.mWidth = 1024;
    description.mHeight = 1024;
    description.mMipLevels = 3;
    qe::UniquePtr<Texture> mipmapped =
        GetDevice().CreateTexture("Mips", description, ResourceHeapType::Default, TextureState::Common);
    // Level 2 halves 1024 twice, giving a width of 256. At 4 bytes per pixel a row takes 256 * 4 =
    // 1024 bytes, and 256 rows take 1024 * 256 = 262144.
    const Footprint footprint = mipmapped->GetCopyableFootprint({2, 0});
    EXPECT_EQ(footprint.mWidth, 256);
    EXPECT_EQ(footprint.mRowPitch, 1024);
    EXPECT_EQ(footprint.mTotalSize, 262144);
}

// A nearest-mip sampler of the framework reads the level asked for: level 1 of a two-level
// texture, whose levels hold different values, sampled by a kernel.
TEST_F(ResourcesMetalTest, SamplersAlwaysReadMipLevels)
{
    // The three address modes differ so that a swap between the axes would show; the check below
    // expects the second one for V.
    qe::UniquePtr<Sampler> sampler = GetDevice().CreateSampler(
        "Sampler", {SamplerFilter::Nearest, SamplerFilter::Linear, SamplerFilter::Nearest, 1, TextureAddressMode::Wrap,
                    TextureAddressMode::Mirror, TextureAddressMode::Clamp});
    EXPECT_NE(QE_DOWN_CAST_METAL(*sampler).GetMetalSampler(), nullptr);
    EXPECT_EQ(sampler->GetDescription().mAddressV, TextureAddressMode::Mirror);
    // An invalid filter is refused when the sampler is created, not when it is first used.
    EXPECT_THROW_512(GetDevice().CreateSampler("Bad", {static_cast<SamplerFilter>(2)}),
                     "Failed to get the Metal min mag filter type for the value of 2");

    TextureDescription description;
    description.mFormat = Format::R32_FLOAT;
    description.mWidth = description.mHeight = 2;
    description.mMipLevels = 2;
    qe::UniquePtr<Texture> texture =
        GetDevice().CreateTexture("TwoLevels", description, ResourceHeapType::Default, TextureState::CopyDest);
    const float levels[5] = {0.25f, 0.25f, 0.25f, 0.25f, 0.75f}; // level 0 (2x2), then level 1 (1x1)
    // One buffer holds both levels. Level 0 has four floats of 4 bytes each, so level 1 starts at
    // byte 16, the offset given to the second copy.
    qe::UniquePtr<Buffer> upload = MakeUpload("Levels", levels, sizeof(levels));
    qe::UniquePtr<CommandList> list = GetQueue().CreateCommandList("Levels");
    qe::UniquePtr<CopyCommandEncoder> copy = list->CreateCopyCommandEncoder();
    copy->CopyToTextureFromBuffer(*texture, {0, 0}, *upload, 0);
    copy->CopyToTextureFromBuffer(*texture, {1, 0}, *upload, 16);
    copy->EndEncoding();
    // The kernel below runs on another command queue, so waiting here is what guarantees that the
    // texture is filled before it is sampled.
    GetQueue().ExecuteAndWait(*list);

    MTL::Device* device = GetDeviceMetal().GetMetalDevice();
    // The kernel comes from the tests' own shader table, which is searched by name. The pointer
    // stays null when there is no such entry, and the assertion then stops the test.
    const qe::render::EmbeddedShaderTableEntry* entry = nullptr;
    for (const qe::render::EmbeddedShaderTableEntry& candidate : brimlow::test::GetMetalTestShaderTable())
        if (std::string_view(candidate.mName) == "SampleLevel")
            entry = &candidate;
    ASSERT_NE(entry, nullptr);
    // With the default destructor, dispatch copies the bytes, so the data object does not depend
    // on the table's memory.
    dispatch_data_t data = dispatch_data_create(entry->mLibrary.mData, entry->mLibrary.mSize, nullptr,
                                                DISPATCH_DATA_DESTRUCTOR_DEFAULT);
    NS::Error* error = nullptr;
    MTL::Library* library = device->newLibrary(data, &error);
    // Gives up the test's own reference, coming before the assertion so that it also happens when
    // loading fails.
    dispatch_release(data);
    ASSERT_NE(library, nullptr);
    // The function's name differs from that of the table entry which holds its library.
    MTL::Function* function = library->newFunction(MTLSTR("SampleLevelOne"));
    MTL::ComputePipelineState* pipeline = device->newComputePipelineState(function, &error);
    ASSERT_NE(pipeline, nullptr);
    // Room for the one float that the kernel writes, in shared storage so that the CPU can read it
    // without a synchronising blit.
    MTL::Buffer* result = device->newBuffer(4, MTL::ResourceStorageModeShared);

    MTL::CommandBuffer* commands = GetDeviceMetal().GetMetalDevice()->newCommandQueue()->autorelease()->commandBuffer();
    MTL::ComputeCommandEncoder* encoder = commands->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline);
    // Textures, samplers and buffers have separate index spaces in Metal, so all three can use
    // index 0.
    encoder->setTexture(QE_DOWN_CAST_METAL(*texture).GetMetalTexture(), 0);
    encoder->setSamplerState(QE_DOWN_CAST_METAL(*sampler).GetMetalSampler(), 0);
    encoder->setBuffer(result, 0, 0);
    // One group of one thread, since a single sample is enough.
    encoder->dispatchThreadgroups(MTL::Size::Make(1, 1, 1), MTL::Size::Make(1, 1, 1));
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    // A command buffer that ended in an error would leave nothing meaningful to read.
    ASSERT_EQ(commands->status(), MTL::CommandBufferStatusCompleted);
    float sampled = 0;
    std::memcpy(&sampled, result->contents(), 4);
    // Level 0 holds 0.25 throughout, so 0.75 can come from level 1 alone. Both values are exact in
    // binary and nearest mip filtering does not blend levels, so plain equality is sound.
    EXPECT_EQ(sampled, 0.75f);
    // Objects obtained from the new... calls belong to the test and are released here. The command
    // buffer and encoder were not obtained that way, so they must not be released.
    for (NS::Object* object : std::initializer_list<NS::Object*>{result, pipeline, function, library})
        object->release();
}

} // namespace
