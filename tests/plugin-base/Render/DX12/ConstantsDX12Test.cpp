/*
 * Pins the conversions from the framework's render enums to Direct3D 12 and DXGI values, and the
 * names given to HRESULTs. The tests call the conversions directly, with no device and no state
 * shared between tests, so they can run in any order. Expected values are written out, as numbers
 * or as native constants, so a renumbered enum or a shifted table shows up here. For values
 * outside a table the conversions behave in one of two ways: many throw a message with the
 * offending number, while the blend, fill, cull and descriptor heap ones return a fixed value.
 */
#include "PluginBase/Render/DX12/ConstantsDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"
#include "plugin-base/Render/ExpectThrow.h"

#include <dxgi1_6.h>

namespace {

using namespace qe::render;

// Lets a case name an enum value by its number, including numbers past the end of a table that
// have no enumerator to write.
template <class T>
T As(int value)
{
    return static_cast<T>(value);
}

// The two numberings differ, so a plain cast would not do: the framework's 13 has to come out as
// DXGI's 28, and 41 as 91.
TEST(ConstantsDX12, FormatsKeepTheirDxgiValues)
{
    const std::pair<int, int> cases[] = {{0, 0},   {1, 2},   {4, 6},   {5, 10},  {6, 11},  {13, 28}, {14, 29},
                                         {23, 40}, {24, 41}, {27, 45}, {28, 47}, {35, 61}, {39, 65}, {40, 87},
                                         {41, 91}};
    // The streamed number tells which pair failed, since every pair shares this one line.
    for (const auto& [format, dxgi] : cases)
        EXPECT_EQ(GetFormatDX12(As<Format>(format)), dxgi) << format;
    // One past the last pair above: refused with an exception instead of reaching Direct3D as some
    // other format.
    EXPECT_THROW_512(GetFormatDX12(As<Format>(42)), "Failed to get the DX12 format for the value of 42");
}

TEST(ConstantsDX12, StatesHeapsDimensionsAndFlags)
{
    // The generic read state is a union of read bits: 0x1 + 0x2 + 0x40 + 0x80 + 0x200 + 0x800 =
    // 0xAC3.
    EXPECT_EQ(GetResourceStateDX12(BufferState::GenericRead), 0xAC3);
    EXPECT_EQ(GetResourceStateDX12(BufferState::UnorderedAccess), 0x8);
    // 0x40 for the non-pixel stages plus 0x80 for the pixel stage, so one state serves reads from
    // any shader.
    EXPECT_EQ(GetResourceStateDX12(TextureState::ShaderResource), 0xC0);
    EXPECT_EQ(GetResourceStateDX12(TextureState::CopyDest), 0x400);
    EXPECT_EQ(GetResourceStateDX12(TextureState::UnorderedAccess), 0x8);
    EXPECT_THROW_512(GetResourceStateDX12(As<TextureState>(12)), "Failed to get the DX12 resource state for the value of 12");
    // The buffer overload words its failure differently from the texture one, which tells from the
    // text alone which of the two was called.
    EXPECT_THROW_512(GetResourceStateDX12(As<BufferState>(5)), "Failed to get the DX12 buffer state for the value of 5");
    EXPECT_EQ(GetHeapTypeDX12(ResourceHeapType::Readback), D3D12_HEAP_TYPE_READBACK);
    EXPECT_THROW_512(GetHeapTypeDX12(As<ResourceHeapType>(7)), "Failed to get the DX12 heap type for the value of 7");
    EXPECT_EQ(GetResourceDiamensionDX12(TextureType::Texture3D), D3D12_RESOURCE_DIMENSION_TEXTURE3D);
    EXPECT_THROW_512(GetResourceDiamensionDX12(As<TextureType>(3)), "Failed to get the DX12 resource diamension for the value of 3");
    EXPECT_EQ(GetResourceFlagsDX12(TextureFlags::RenderTarget), D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    // Direct3D 12 has no flag that allows shader reads, only one that denies them, so this gives
    // the same flag as RenderTarget alone.
    EXPECT_EQ(GetResourceFlagsDX12(TextureFlags::RenderTargetShaderResource), D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    EXPECT_EQ(GetResourceFlagsDX12(BufferFlags::DenyShaderResource), D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);
    EXPECT_THROW_512(GetResourceFlagsDX12(As<TextureFlags>(6)), "Failed to get the DX12 resource flags for the value of 6");
    EXPECT_THROW_512(GetResourceFlagsDX12(As<BufferFlags>(3)), "Failed to get the DX12 resource flags for the value of 3");
}

// Direct3D 12 has no triangle fan: the framework's topology 6 is refused, not passed on.
TEST(ConstantsDX12, TopologiesWithoutTheTriangleFan)
{
    // Here the numbers agree with the native ones, from undefined (0) to triangle strip (5), and
    // pass through unchanged.
    for (int topology = 0; topology <= 5; ++topology)
        EXPECT_EQ(GetPrimitiveTopologyDX12(As<PrimitiveTopology>(topology)), topology);
    EXPECT_THROW_512(GetPrimitiveTopologyDX12(As<PrimitiveTopology>(6)),
                     "Failed to get the DX12 primitive topology for the value of 6");
    EXPECT_EQ(GetPrimitiveTopologyTypeDX12(PrimitiveTopologyType::Triangle), D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    EXPECT_THROW_512(GetPrimitiveTopologyTypeDX12(As<PrimitiveTopologyType>(3)),
                     "Failed to get the DX12 primitive topology type for the value of 3");
}

// Unlike the conversions above, these do not throw on an unknown value: the caller gets a default
// and no sign that one was used.
TEST(ConstantsDX12, BlendFillAndCullFallBackWithoutMessage)
{
    // The native blend values are one higher than the framework's: 0 gives 1 and 9 gives 10. The
    // last pair is the fallback: 10 gives D3D12_BLEND_ZERO, not the next native value, 11.
    const std::pair<int, D3D12_BLEND> blends[] = {{0, D3D12_BLEND_ZERO},          {1, D3D12_BLEND_ONE},
                                                  {6, D3D12_BLEND_DEST_ALPHA},    {7, D3D12_BLEND_INV_DEST_ALPHA},
                                                  {8, D3D12_BLEND_DEST_COLOR},    {9, D3D12_BLEND_INV_DEST_COLOR},
                                                  {10, D3D12_BLEND_ZERO}};
    for (const auto& [blend, native] : blends)
        EXPECT_EQ(GetBlendDX12(As<Blend>(blend)), native) << blend;
    EXPECT_EQ(GetBlendOpDX12(BlendOp::Max), D3D12_BLEND_OP_MAX);
    EXPECT_EQ(GetBlendOpDX12(As<BlendOp>(5)), D3D12_BLEND_OP_ADD);
    EXPECT_EQ(GetFillModeDX12(FillMode::Wireframe), D3D12_FILL_MODE_WIREFRAME);
    EXPECT_EQ(GetFillModeDX12(As<FillMode>(7)), D3D12_FILL_MODE_SOLID);
    EXPECT_EQ(GetCullModeDX12(CullMode::Back), D3D12_CULL_MODE_BACK);
    EXPECT_EQ(GetCullModeDX12(As<CullMode>(3)), D3D12_CULL_MODE_NONE);
    EXPECT_EQ(GetDescriptorHeapTypeDX12(DescriptorHeapType::Sampler), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    // The fallback here is the count of heap types, which is not itself a type a heap can be
    // created with.
    EXPECT_EQ(GetDescriptorHeapTypeDX12(As<DescriptorHeapType>(4)), D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES);
}

TEST(ConstantsDX12, SamplerRootSignatureAndIndexTables)
{
    EXPECT_EQ(GetIndexFormatDX12(IndexFormat::Uint16), DXGI_FORMAT_R16_UINT);
    EXPECT_THROW_512(GetIndexFormatDX12(As<IndexFormat>(2)), "Failed to get the DX12 index format for the value of 2");
    // The basic filter encoding: min x 16 + mag x 4 + mip.
    EXPECT_EQ(GetFilterTypeDX12(SamplerFilter::Linear) * 16 + GetFilterTypeDX12(SamplerFilter::Linear) * 4 +
                  GetFilterTypeDX12(SamplerFilter::Linear),
              D3D12_FILTER_MIN_MAG_MIP_LINEAR);
    EXPECT_THROW_512(GetFilterTypeDX12(As<SamplerFilter>(2)), "Failed to get the DX12 texture filter type for the value of 2");
    EXPECT_EQ(GetTextureAddressModeDX12(TextureAddressMode::Mirror), D3D12_TEXTURE_ADDRESS_MODE_MIRROR);
    EXPECT_THROW_512(GetTextureAddressModeDX12(As<TextureAddressMode>(3)),
                     "Failed to get the DX12 texture address mode for the value of 3");
    // Native range types do not tell buffers from textures, so the framework's separate buffer and
    // texture views lose that difference here.
    EXPECT_EQ(GetNativeRangeType(DescriptorRangeType::ShaderResourceBufferView), D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(GetNativeRangeType(DescriptorRangeType::UnorderedAccessTextureView), D3D12_DESCRIPTOR_RANGE_TYPE_UAV);
    EXPECT_EQ(GetNativeRangeType(DescriptorRangeType::SamplerView), D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);
    EXPECT_THROW_512(GetNativeRangeType(As<DescriptorRangeType>(6)),
                     "Failed to get the DX12 descriptor range type for the value of 6");
    EXPECT_EQ(GetNativeShaderVisibility(ShaderVisibility::Pixel), D3D12_SHADER_VISIBILITY_PIXEL);
    EXPECT_THROW_512(GetNativeShaderVisibility(As<ShaderVisibility>(3)),
                     "Failed to get the DX12 shager visibility for the value of 3");
}

TEST(ErrorDX12, ResultNames)
{
    // Results without a name are printed as signed decimals. S_OK is one of them, and 0x80070005
    // has its top bit set, so it reads 2147942405 - 4294967296 = -2147024891.
    const std::pair<HRESULT, const char*> cases[] = {
        {S_FALSE, "S_FALSE"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {DXGI_ERROR_DEVICE_REMOVED, "DXGI_ERROR_DEVICE_REMOVED"},
        {DXGI_ERROR_ALREADY_EXISTS, "DXGI_ERROR_ALREADY_EXISTS"},
        {D3D12_ERROR_DRIVER_VERSION_MISMATCH, "D3D12_ERROR_DRIVER_VERSION_MISMATCH"},
        {S_OK, "code 0"},
        {static_cast<HRESULT>(0x80070005), "code -2147024891"},
    };
    for (const auto& [result, name] : cases)
        EXPECT_EQ(GetResultNameDX12(result), name);
}

} // namespace
