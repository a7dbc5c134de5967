/*
 * Tests the general descriptor classes on the CPU, with stub resources in place of real ones. A
 * heap hands out ranges and counts its free descriptors, a range remembers what each of its
 * descriptors views, and a root signature turns added parameters into Metal shader indices for the
 * vertex, pixel and compute stages. The last test covers the checked down-cast that leads from the
 * abstract interfaces to these classes. Misuse is expected to throw with a given text throughout.
 */
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/General/DownCastGeneral.h"
#include "plugin-base/Render/ExpectThrow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace qe::render;

// Serves only as an object whose address can be recorded in a view: Map returns null, so nothing
// here may read or write its contents.
class StubBuffer final : public Buffer {
public:
    StubBuffer() : Buffer("stub", 16, ResourceHeapType::Upload, BufferState::Common, BufferFlags::None) {}
    void* Map(int64_t, int64_t) override { return nullptr; }
    void Unmap() override {}
};

class StubTexture final : public Texture {
public:
    StubTexture() : Texture("stub", ResourceHeapType::Default, {}, TextureState::Common) {}
    Footprint GetCopyableFootprint(const TextureSubresource&) const override { return {}; }
};

TEST(DescriptorHeapGeneral, CountsDescriptorsOutAndBack)
{
    // The heap is declared ahead of its ranges so that it is destroyed after them, since a dying
    // range gives its descriptors back to the heap's count.
    DescriptorHeapGeneral heap("Heap", DescriptorHeapType::CbvSrvUav, 1024);
    // 1000 and 24 together use up exactly the 1024 descriptors, so the next request for even one
    // must fail.
    qe::UniquePtr<DescriptorRange> most = heap.GetDescriptorRange(1000);
    qe::UniquePtr<DescriptorRange> rest = heap.GetDescriptorRange(24);
    EXPECT_EQ(heap.GetFreeDescriptors(), 0);
    EXPECT_THROW_512(heap.GetDescriptorRange(1), "Failed to get a range of 1 descriptors (0 free descriptors)");
    // The refused request must not change the count.
    EXPECT_EQ(heap.GetFreeDescriptors(), 0);
    rest.reset();
    EXPECT_EQ(heap.GetFreeDescriptors(), 24);
    // The returned range is a temporary that dies at the end of this statement.
    EXPECT_NE(heap.GetDescriptorRange(1), nullptr);
}

TEST(DescriptorRangeGeneral, KeepsWhatEachDescriptorViews)
{
    DescriptorHeapGeneral heap("Heap", DescriptorHeapType::CbvSrvUav, 8);
    qe::UniquePtr<DescriptorRange> range = heap.GetDescriptorRange(3);
    // The typed Init and Get calls below are reached through the general class, so the abstract
    // range is cast once here.
    DescriptorRangeGeneral& general = QE_DOWN_CAST_GENERAL(*range);
    StubBuffer buffer;
    StubTexture texture;
    using Type = DescriptorRangeGeneral::DescriptorType;
    // A new range starts with each descriptor set to None, and a typed getter refuses such a
    // descriptor instead of returning an empty view.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(general.GetDescriptorType(i), Type::None);
    EXPECT_THROW_512(general.GetTextureView(0), "Expected a descriptor of type TextureView");

    // Each Init call stores both the kind and the view's values at the given index. The three
    // kinds differ so that the getters below can be tried against the wrong ones.
    general.InitUnorderedAccessTextureView(0, texture);
    general.InitShaderResourceBufferView(1, buffer, 10, 5, 16);
    general.InitConstantBufferView(2, buffer, 256, 0);
    EXPECT_EQ(general.GetDescriptorType(0), Type::UnorderedAccessTextureView);
    // Pins the numeric value of the enumerator, so reordering the enumeration makes this fail.
    EXPECT_EQ(static_cast<int>(general.GetDescriptorType(0)), 5);
    // Comparing addresses shows that the range refers to the caller's texture and does not copy
    // it.
    EXPECT_EQ(&general.GetUnorderedAccessTextureView(0), &texture);
    const DescriptorRangeGeneral::BufferView view = general.GetShaderResourceBufferView(1);
    EXPECT_EQ(view.mBuffer, &buffer);
    EXPECT_EQ(view.mFirstElement, 10);
    EXPECT_EQ(view.mNumElements, 5);
    EXPECT_EQ(view.mStride, 16);
    EXPECT_EQ(general.GetConstantBufferView(2).mOffset, 256);

    // The calls are wrapped in lambdas so that the loop below can run each one inside the throw
    // check. The last two try the indices just outside a range of three, 3 and -1.
    const std::pair<std::function<void()>, const char*> wrongKinds[] = {
        {[&] { general.GetTextureView(0); }, "Expected a descriptor of type TextureView"},
        {[&] { general.GetUnorderedAccessBufferView(1); }, "Expected a descriptor of type UnorderedAccessBufferView"},
        {[&] { general.GetShaderResourceBufferView(2); }, "Expected a descriptor of type ShaderResourceBufferView"},
        {[&] { general.GetConstantBufferView(0); }, "Expected a descriptor of type ConstantBufferView"},
        {[&] { general.GetRenderTargetView(0); }, "Expected a descriptor of type RenderTargetView"},
        {[&] { general.GetSamplerView(0); }, "Expected a descriptor of type SamplerView"},
        {[&] { general.GetUnorderedAccessTextureView(1); }, "Expected a descriptor of type UnorderedAccessTextureView"},
        {[&] { general.InitTextureView(3, texture); }, "out of the range"},
        {[&] { general.GetDescriptorType(-1); }, "out of the range"},
    };
    for (const auto& [call, text] : wrongKinds)
        EXPECT_THROW_512(call(), text);
    // The failed calls must leave descriptor 0 as it was.
    EXPECT_EQ(general.GetDescriptorType(0), Type::UnorderedAccessTextureView);
}

TEST(RootSignatureGeneral, NumbersArgumentsPerStageAndKind)
{
    // Indices are counted per stage and per kind, with separate counters for textures, buffers and
    // samplers; constants count as buffers. Visibility decides whether the vertex and pixel
    // counters advance, but the compute counter advances for each parameter. A stage that can't
    // see a parameter reports 0 for it.
    RootSignatureGeneral signature("Signature");
    signature.AddDescriptorTable({{DescriptorRangeType::TextureView, 2, 0}}, ShaderVisibility::Pixel);
    signature.AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 2}}, ShaderVisibility::All);
    signature.AddConstants(4, 0, ShaderVisibility::Vertex);
    signature.AddConstantBufferView(1, ShaderVisibility::All);
    // A table with two ranges becomes two parameters, 4 and 5, so the seven Add calls here give
    // eight parameters.
    signature.AddDescriptorTable({{DescriptorRangeType::SamplerView, 1, 0}, {DescriptorRangeType::UnorderedAccessBufferView, 3, 1}},
                                 ShaderVisibility::Pixel);
    signature.AddShaderResourceBufferView(3, ShaderVisibility::Pixel);
    signature.AddUnorderedAccessBufferView(4, ShaderVisibility::All);

    struct Expected {
        RootSignatureGeneral::Type type;
        int32_t vertex, pixel, compute;
    };
    using T = RootSignatureGeneral::Type;
    // Vertex buffers, for example: the constants take 0 and the constant buffer 1. Parameters 5
    // and 6 are for pixels only, so they show 0 and use up nothing, and the last buffer gets 2.
    // Pixel buffers go 0, then 1 to 3 for the table, then 4 and 5.
    const Expected expected[] = {
        {T::DescriptorTable, 0, 0, 0},           // pixel textures 0-1, compute textures 0-1
        {T::DescriptorTable, 0, 2, 2},           // textures for all stages
        {T::Constants, 0, 0, 0},                 // vertex buffer 0
        {T::ConstantBufferView, 1, 0, 1},        // buffers
        {T::DescriptorTable, 0, 0, 0},           // pixel sampler 0
        {T::DescriptorTable, 0, 1, 2},           // pixel buffers 1-3, compute buffers 2-4
        {T::ShaderResourceBufferView, 0, 4, 5},
        {T::UnorderedAccessBufferView, 2, 5, 6},
    };
    ASSERT_EQ(signature.GetParameterCount(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < signature.GetParameterCount(); ++i) {
        // Adds the parameter index to a failure's output, as the checks are the same for each
        // pass.
        SCOPED_TRACE(i);
        EXPECT_EQ(signature.GetParameterType(i), expected[i].type);
        EXPECT_EQ(signature.GetMetalVertexShaderIndex(i), expected[i].vertex);
        EXPECT_EQ(signature.GetMetalPixelShaderIndex(i), expected[i].pixel);
        EXPECT_EQ(signature.GetMetalComputeShaderIndex(i), expected[i].compute);
    }
    EXPECT_EQ(signature.GetDescriptorRangeNumDescriptors(5), 3);
    EXPECT_EQ(signature.GetDescriptorRangeType(4), DescriptorRangeType::SamplerView);
    // The shader register is kept as given and is separate from the Metal index: parameter 6 has
    // register 3 but pixel index 4.
    EXPECT_EQ(signature.GetParameterShaderRegister(6), 3);
    EXPECT_EQ(signature.GetNum32BitConstants(2), 4);
    // The getters for one kind of parameter throw on another kind: parameter 0 is a table, 2 holds
    // constants and 3 is a constant buffer.
    EXPECT_THROW_512(signature.GetNum32BitConstants(0), "Failed to get number of constants of not constants table parameter");
    EXPECT_THROW_512(signature.GetDescriptorRangeNumDescriptors(2),
                     "Failed to get number of descriptors of not descriptor table parameter");
    EXPECT_THROW_512(signature.GetDescriptorRangeType(3), "Failed to get descriptor range type of not descriptor table parameter");
    EXPECT_THROW_512(signature.GetParameterType(8), "out of the range");
    // 6 matches no range type, so no texture, buffer or sampler counter can be chosen for it.
    EXPECT_THROW_512(signature.AddDescriptorTable({{static_cast<DescriptorRangeType>(6), 1, 0}}, ShaderVisibility::All),
                     "Failed to get Metal shader index type");
}

// The copy kernel's signature: buffer 0, texture 0, buffer 1 in the compute stage.
TEST(RootSignatureGeneral, CopyKernelLayout)
{
    RootSignatureGeneral signature("Copy");
    // The texture between the two buffers has its own counter, so the second buffer gets 1 and not
    // 2.
    signature.AddConstantBufferView(0, ShaderVisibility::All);
    signature.AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::All);
    signature.AddUnorderedAccessBufferView(1, ShaderVisibility::All);
    EXPECT_EQ(signature.GetMetalComputeShaderIndex(0), 0);
    EXPECT_EQ(signature.GetMetalComputeShaderIndex(1), 0);
    EXPECT_EQ(signature.GetMetalComputeShaderIndex(2), 1);
}

TEST(DownCastGeneral, RefusesOtherClassesWithTheArgumentText)
{
    // Derives from the same base as RootSignatureGeneral but is unrelated to it. The empty
    // overrides are there so that it can be instantiated.
    class OtherSignature final : public RootSignature {
    public:
        OtherSignature() : RootSignature("other") {}
        void AddDescriptorTable(const std::vector<DescriptorRangeDescription>&, ShaderVisibility) override {}
        void AddConstants(int32_t, int32_t, ShaderVisibility) override {}
        void AddConstantBufferView(int32_t, ShaderVisibility) override {}
        void AddShaderResourceBufferView(int32_t, ShaderVisibility) override {}
        void AddUnorderedAccessBufferView(int32_t, ShaderVisibility) override {}
    };
    class OtherRange final : public DescriptorRange {};
    OtherSignature other;
    const OtherRange otherRange;
    // The failure text quotes the macro's argument as written, so renaming this reference changes
    // the expected message. The type it names is the static one, RootSignature, not
    // OtherSignature.
    RootSignature& signature = other;
    const DescriptorRange& range = otherRange;
    EXPECT_THROW_512(QE_DOWN_CAST_GENERAL(signature),
                     "Failed to convert \"signature\" of type \"RootSignature\" to type \"RootSignatureGeneral\".");
    EXPECT_THROW_512(QE_DOWN_CAST_GENERAL(range),
                     "of type \"DescriptorRange\" to type \"DescriptorRangeGeneral\"");
    RootSignatureGeneral general("General");
    RootSignature& base = general;
    // A matching object is returned by reference, the same object and not a copy.
    EXPECT_EQ(&QE_DOWN_CAST_GENERAL(base), &general);
}

} // namespace
