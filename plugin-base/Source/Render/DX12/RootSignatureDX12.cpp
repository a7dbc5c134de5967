/*
 * Collects root parameters and turns them into a native D3D12 root signature the first time it is
 * asked for. Each Add method appends one parameter, so the order of the calls fixes the root
 * parameter index that binding code must use. Descriptor tables keep their ranges in mRanges,
 * because a parameter stores only a pointer to them. Serialize writes the collected list in the
 * 1.1 or 1.0 format, and CompileAndGet builds the native object from that blob and caches it, so
 * parameters have to be added before that first call.
 */
#include "PluginBase/Render/DX12/PipelineDX12.h"

#include "PluginBase/Render/DX12/ConstantsDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"

namespace qe::render {

using Microsoft::WRL::ComPtr;

RootSignatureDX12::RootSignatureDX12(ID3D12Device& device, D3D_ROOT_SIGNATURE_VERSION version, std::string name)
    : RootSignature(std::move(name)), mDevice(device), mVersion(version)
{
}

void RootSignatureDX12::AddDescriptorTable(const std::vector<DescriptorRangeDescription>& ranges, ShaderVisibility visibility)
{
    std::vector<D3D12_DESCRIPTOR_RANGE1> native;
    for (const DescriptorRangeDescription& range : ranges) {
        // Registers are in space 0. APPEND starts each range right after the one before it in the
        // table: ranges of 2 and 3 descriptors get offsets 0 and 2.
        native.push_back({GetNativeRangeType(range.mType), static_cast<UINT>(range.mNumDescriptors),
                          static_cast<UINT>(range.mBaseShaderRegister), 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
                          D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND});
    }
    D3D12_ROOT_PARAMETER1 parameter{};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.ShaderVisibility = GetNativeShaderVisibility(visibility);
    // A list: later tables never move the ranges earlier parameters point into.
    mRanges.push_back(std::move(native));
    parameter.DescriptorTable = {static_cast<UINT>(mRanges.back().size()), mRanges.back().data()};
    mParameters.push_back(parameter);
}

void RootSignatureDX12::AddConstants(int32_t num32BitValues, int32_t shaderRegister, ShaderVisibility visibility)
{
    D3D12_ROOT_PARAMETER1 parameter{};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameter.ShaderVisibility = GetNativeShaderVisibility(visibility);
    // The native order is register, space, count, unlike the arguments: 16 values for register 1
    // become {1, 0, 16}.
    parameter.Constants = {static_cast<UINT>(shaderRegister), 0, static_cast<UINT>(num32BitValues)};
    mParameters.push_back(parameter);
}

// type must be one of the three root view types: the native struct is a union, and this fills its
// Descriptor member, which a table or constants parameter would misread.
void RootSignatureDX12::AddRootDescriptor(D3D12_ROOT_PARAMETER_TYPE type, int32_t shaderRegister, ShaderVisibility visibility)
{
    D3D12_ROOT_PARAMETER1 parameter{};
    parameter.ParameterType = type;
    parameter.ShaderVisibility = GetNativeShaderVisibility(visibility);
    parameter.Descriptor = {static_cast<UINT>(shaderRegister), 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
    mParameters.push_back(parameter);
}

void RootSignatureDX12::AddConstantBufferView(int32_t shaderRegister, ShaderVisibility visibility)
{
    AddRootDescriptor(D3D12_ROOT_PARAMETER_TYPE_CBV, shaderRegister, visibility);
}

void RootSignatureDX12::AddShaderResourceBufferView(int32_t shaderRegister, ShaderVisibility visibility)
{
    AddRootDescriptor(D3D12_ROOT_PARAMETER_TYPE_SRV, shaderRegister, visibility);
}

void RootSignatureDX12::AddUnorderedAccessBufferView(int32_t shaderRegister, ShaderVisibility visibility)
{
    AddRootDescriptor(D3D12_ROOT_PARAMETER_TYPE_UAV, shaderRegister, visibility);
}

ComPtr<ID3DBlob> RootSignatureDX12::Serialize() const
{
    // The enum values are widened to int to be combined and then cast back, which keeps the result
    // a constant. Vertex and pixel shaders keep their root access; hull, domain and geometry
    // shaders lose theirs.
    constexpr auto flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(
        int{D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT} |
        int{D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS} |
        int{D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS} |
        int{D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS});
    ComPtr<ID3DBlob> signature;
    ComPtr<ID3DBlob> error;
    HRESULT result = S_OK;
    // Only an exact 1.1 takes this branch; any other version is written as 1.0.
    if (mVersion == D3D_ROOT_SIGNATURE_VERSION_1_1) {
        D3D12_VERSIONED_ROOT_SIGNATURE_DESC desc{};
        desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
        desc.Desc_1_1 = {static_cast<UINT>(mParameters.size()), mParameters.data(), 0, nullptr, flags};
        result = D3D12SerializeVersionedRootSignature(&desc, &signature, &error);
    } else {
        // The 1.0 form: the same parameters and ranges without their flags.
        std::list<std::vector<D3D12_DESCRIPTOR_RANGE>> ranges;
        // ranges and parameters must both live until the serialize call below, which follows the
        // raw pointers into them.
        std::vector<D3D12_ROOT_PARAMETER> parameters;
        for (const D3D12_ROOT_PARAMETER1& parameter : mParameters) {
            D3D12_ROOT_PARAMETER old{};
            old.ParameterType = parameter.ParameterType;
            old.ShaderVisibility = parameter.ShaderVisibility;
            if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
                std::vector<D3D12_DESCRIPTOR_RANGE>& table = ranges.emplace_back();
                for (UINT i = 0; i < parameter.DescriptorTable.NumDescriptorRanges; ++i) {
                    const D3D12_DESCRIPTOR_RANGE1& range = parameter.DescriptorTable.pDescriptorRanges[i];
                    table.push_back({range.RangeType, range.NumDescriptors, range.BaseShaderRegister, range.RegisterSpace,
                                     range.OffsetInDescriptorsFromTableStart});
                }
                // data() is read only after the last push_back, as growth may move the vector's
                // elements.
                old.DescriptorTable = {static_cast<UINT>(table.size()), table.data()};
            } else if (parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
                old.Constants = parameter.Constants;
            } else {
                old.Descriptor = {parameter.Descriptor.ShaderRegister, parameter.Descriptor.RegisterSpace};
            }
            parameters.push_back(old);
        }
        const D3D12_ROOT_SIGNATURE_DESC desc{static_cast<UINT>(parameters.size()), parameters.data(), 0, nullptr, flags};
        result = D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &signature, &error);
    }
    if (FAILED(result)) {
        // The serializer's own message is preferred; without one, the signature's name and the
        // HRESULT have to do.
        const std::string text = error ? std::string(static_cast<const char*>(error->GetBufferPointer()), error->GetBufferSize())
                                       : fmt::format("Failed to serialize the root signature \"{}\": {}", GetName(),
                                                     GetResultNameDX12(result));
        QE_THROW(kErrInternalStructDamaged, "{}", text);
    }
    return signature;
}

ID3D12RootSignature* RootSignatureDX12::CompileAndGet()
{
    // A failed attempt leaves this empty, so the next call tries again.
    if (mRootSignature)
        return mRootSignature.Get();
    ComPtr<ID3DBlob> signature = Serialize();
    QE_CHECK_DX12(mDevice, mDevice.CreateRootSignature(0, signature->GetBufferPointer(), signature->GetBufferSize(), IID_PPV_ARGS(&mRootSignature)));
    SetNameDX12(*mRootSignature.Get(), GetName());
    return mRootSignature.Get();
}

void RootSignatureDX12::CheckParameterType(int32_t index, D3D12_ROOT_PARAMETER_TYPE type, const char* kind) const
{
    // The negative test comes before the cast to size_t, and the range test before the lookup, so
    // a bad index throws instead of reading outside the vector.
    if (index < 0 || static_cast<size_t>(index) >= mParameters.size() || mParameters[static_cast<size_t>(index)].ParameterType != type)
        QE_THROW(kErrInternalStructDamaged, "Root parameter #{} is not of type {}", index, kind);
}

} // namespace qe::render
