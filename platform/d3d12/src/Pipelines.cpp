/*
 * Turns shader containers and Direct3D 12 pipeline descriptions into Vulkan pipelines. Both create
 * calls decode their shaders with ReadShaderContainer, by way of LoadShader, which also checks the
 * stage. ResolveSources then finds the root parameter that supplies each shader binding, and
 * MakeModule wraps the decoded code for the vkcore pipeline. The resulting PipelineStateImpl keeps
 * the Vulkan pipeline together with the root signature and the binding sources. A description or
 * shader that cannot be expressed is reported and answered with E_INVALIDARG, and no pipeline
 * state is handed out.
 */
#include "Internal.h"

#include "VulkanCore/ComputePipeline.h"
#include "VulkanCore/GraphicsPipeline.h"
#include "VulkanCore/ShaderModule.h"

#include <cstring>

namespace d3d12_standin {

namespace {

// Indexed by register class, for reports only: 0 is b (constant buffer), 1 is t (shader resource),
// 2 is s (sampler) and 3 is u (unordered access). The order must stay that of kRangeOfClass in
// FindSource.
const char* const kClassLetters = "btsu";

// Bounds-checked cursor over bytes it does not own, so they must outlive it. Each read returns
// false when the data runs out, which lets callers chain reads with && and stop at the first
// failure. After a failure the position is not restored, so the reader should not be used further.
class Reader {
public:
    Reader(const unsigned char* bytes, size_t size) : mBytes(bytes), mSize(size) {}
    bool U32(uint32_t& value)
    {
        if (mPosition + 4 > mSize)
            return false;
        // Copied rather than cast, because the bytecode pointer comes from the application and
        // need not be aligned for a uint32_t.
        std::memcpy(&value, mBytes + mPosition, 4);
        mPosition += 4;
        return true;
    }
    bool String(std::string& value)
    {
        uint32_t length = 0;
        // The subtraction cannot wrap: a successful U32 leaves mPosition at or below mSize.
        if (!U32(length) || length > mSize - mPosition)
            return false;
        value.assign(reinterpret_cast<const char*>(mBytes + mPosition), length);
        // Strings are padded to a multiple of four bytes, so a length of 5 moves the position by 8
        // and a length of 8 by 8. The padding may reach past the end even if the text fits, hence
        // the second check on return.
        mPosition += (length + 3) & ~3u;
        return mPosition <= mSize;
    }
    bool Words(std::vector<uint32_t>& words)
    {
        uint32_t count = 0;
        // Compares counts rather than bytes, so a huge count cannot overflow a multiplication, and
        // it is refused before resize would allocate for it.
        if (!U32(count) || count > (mSize - mPosition) / 4)
            return false;
        words.resize(count);
        std::memcpy(words.data(), mBytes + mPosition, size_t{count} * 4);
        mPosition += size_t{count} * 4;
        return true;
    }
    // Lets the container reader refuse trailing bytes as well as missing ones.
    bool AtEnd() const { return mPosition == mSize; }

private:
    const unsigned char* mBytes;
    size_t mSize;
    size_t mPosition = 0;
};

// Factors without a case here come back as VK_BLEND_FACTOR_MAX_ENUM, which marks them as
// unsupported. The caller tests for that value only where blending is enabled, since a disabled
// target may leave its factors unset.
VkBlendFactor BlendOf(D3D12_BLEND blend)
{
    switch (blend) {
    case D3D12_BLEND_ZERO: return VK_BLEND_FACTOR_ZERO;
    case D3D12_BLEND_ONE: return VK_BLEND_FACTOR_ONE;
    case D3D12_BLEND_SRC_COLOR: return VK_BLEND_FACTOR_SRC_COLOR;
    case D3D12_BLEND_INV_SRC_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case D3D12_BLEND_SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
    case D3D12_BLEND_INV_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case D3D12_BLEND_DEST_ALPHA: return VK_BLEND_FACTOR_DST_ALPHA;
    case D3D12_BLEND_INV_DEST_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case D3D12_BLEND_DEST_COLOR: return VK_BLEND_FACTOR_DST_COLOR;
    case D3D12_BLEND_INV_DEST_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    }
    return VK_BLEND_FACTOR_MAX_ENUM;
}

// Uses VK_BLEND_OP_MAX_ENUM as its unsupported mark, in the same way as BlendOf.
VkBlendOp BlendOpOf(D3D12_BLEND_OP op)
{
    switch (op) {
    case D3D12_BLEND_OP_ADD: return VK_BLEND_OP_ADD;
    case D3D12_BLEND_OP_SUBTRACT: return VK_BLEND_OP_SUBTRACT;
    case D3D12_BLEND_OP_REV_SUBTRACT: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case D3D12_BLEND_OP_MIN: return VK_BLEND_OP_MIN;
    case D3D12_BLEND_OP_MAX: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_MAX_ENUM;
}

// Whether a root parameter of this visibility reaches the stage (0 vertex, 1 pixel, 2 compute).
bool Visible(D3D12_SHADER_VISIBILITY visibility, uint32_t stage)
{
    // A compute shader (stage 2) sees only parameters with visibility ALL, as the two narrower
    // cases name graphics stages.
    return visibility == D3D12_SHADER_VISIBILITY_ALL || (stage == 0 && visibility == D3D12_SHADER_VISIBILITY_VERTEX) ||
           (stage == 1 && visibility == D3D12_SHADER_VISIBILITY_PIXEL);
}

// The root parameter that provides a shader binding, or a report of why none does.
std::optional<BindingSource> FindSource(const RootLayout& layout, const ShaderRecord& shader, const ShaderBinding& binding,
                                        std::string& problem)
{
    // Maps a register class to the table range type that can serve it. ReadShaderContainer refuses
    // classes above 3, which keeps this index and the one into kClassLetters in range.
    static const D3D12_DESCRIPTOR_RANGE_TYPE kRangeOfClass[] = {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, D3D12_DESCRIPTOR_RANGE_TYPE_SRV,
                                                                D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, D3D12_DESCRIPTOR_RANGE_TYPE_UAV};
    const bool isBuffer = binding.mBinding.mType == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER ||
                          binding.mBinding.mType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    // Parameters are tried in root signature order and the first match wins, so i is also the root
    // parameter index that gets stored in the source.
    for (uint32_t i = 0; i < layout.mParameters.size(); ++i) {
        const RootParameter& parameter = layout.mParameters[i];
        if (!Visible(parameter.mVisibility, shader.mStage))
            continue;
        // The stages stay 0 until ResolveSources fills them in, and the table index stays 0 for
        // parameters that are not descriptor tables.
        BindingSource source{binding, 0, i, 0};
        switch (parameter.mType) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE:
            for (const RootParameter::Range& range : parameter.mRanges) {
                if (range.mType == kRangeOfClass[binding.mRegisterClass] && binding.mRegister >= range.mBaseRegister &&
                    binding.mRegister < range.mBaseRegister + range.mCount) {
                    // Position of the descriptor within the whole table, not within its range.
                    // With a range at table offset 4 that covers registers 2 to 4, register 3
                    // gives 4 + 3 - 2 = 5.
                    source.mTableIndex = range.mOffset + binding.mRegister - range.mBaseRegister;
                    return source;
                }
            }
            break;
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
            // Root constants and root constant buffer views both fill a b register, so the shader
            // side cannot tell them apart and one test serves both.
            if (binding.mRegisterClass == 0 && parameter.mRegister == binding.mRegister)
                return source;
            break;
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV:
            if (binding.mRegisterClass == (parameter.mType == D3D12_ROOT_PARAMETER_TYPE_SRV ? 1u : 3u) &&
                parameter.mRegister == binding.mRegister) {
                // A root SRV or UAV is a bare GPU address without format or dimensions, so it can
                // stand for a buffer but not a texture. The search ends here with its own report
                // instead of trying later parameters, which gives a clearer reason than the
                // general one below.
                if (!isBuffer) {
                    problem = fmt::format("{} binds texture {}{} through root parameter [{}], which only views buffers",
                                          shader.mEntry, kClassLetters[binding.mRegisterClass], binding.mRegister, i);
                    return std::nullopt;
                }
                return source;
            }
            break;
        }
    }
    problem = fmt::format("{} uses {}{}, which no root parameter visible to its stage provides", shader.mEntry,
                          kClassLetters[binding.mRegisterClass], binding.mRegister);
    return std::nullopt;
}

// The binding sources of the shaders, merged by Vulkan binding; false with a report on failure.
bool ResolveSources(const RootLayout& layout, const std::vector<const ShaderRecord*>& shaders,
                    std::vector<BindingSource>& sources, std::string& problem)
{
    static const VkShaderStageFlags kStages[] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
                                                 VK_SHADER_STAGE_COMPUTE_BIT};
    for (const ShaderRecord* shader : shaders) {
        for (const ShaderBinding& binding : shader->mBindings) {
            std::optional<BindingSource> source = FindSource(layout, *shader, binding, problem);
            if (!source)
                return false;
            source->mStages = kStages[shader->mStage];
            // Sources are keyed by Vulkan binding number, not by register, because one pipeline
            // has a single entry per binding however many stages read it.
            auto same = std::find_if(sources.begin(), sources.end(), [&](const BindingSource& s) {
                return s.mShader.mBinding.mBinding == binding.mBinding.mBinding;
            });
            if (same == sources.end()) {
                sources.push_back(*source);
            } else if (same->mParameter == source->mParameter && same->mTableIndex == source->mTableIndex) {
                // Both stages reach the same descriptor, so one entry must satisfy both. The stage
                // bits are joined, the entry stays read-only only if neither shader writes, and
                // the larger block size wins: blocks of 64 and 96 bytes give 96.
                same->mStages |= source->mStages;
                same->mShader.mReadOnly = same->mShader.mReadOnly && binding.mReadOnly;
                same->mShader.mBinding.mBlockSize = std::max(same->mShader.mBinding.mBlockSize, binding.mBinding.mBlockSize);
            } else {
                // One Vulkan binding has room for one source. Direct3D 12 allows b0 to come from
                // parameter 0 for the vertex shader and from parameter 1 for the pixel shader, but
                // here that would need two entries under the same number.
                problem = fmt::format("the stages bind {}{} to different root parameters, which the stand-in cannot "
                                      "express", kClassLetters[binding.mRegisterClass], binding.mRegister);
                return false;
            }
        }
    }
    return true;
}

// Both a damaged container and a shader of the wrong stage end as an empty result that has already
// been reported, so callers only return an error. The stage numbers are those Visible uses, and
// name serves the report alone.
std::optional<ShaderRecord> LoadShader(const D3D12_SHADER_BYTECODE& bytecode, uint32_t stage, const char* name)
{
    std::string reason;
    std::optional<ShaderRecord> shader = ReadShaderContainer(bytecode, reason);
    if (!shader)
        ReportF("Create pipeline state: the {} shader: {}", name, reason);
    else if (shader->mStage != stage)
        ReportF("Create pipeline state: the {} shader holds a shader of another stage", name), shader.reset();
    return shader;
}

std::shared_ptr<vkcore::ShaderModule> MakeModule(DeviceImpl& device, const ShaderRecord& shader)
{
    // Indexed by the stage number of the container, which ReadShaderContainer limits to 0, 1 or 2.
    static const VkShaderStageFlagBits kStages[] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
                                                    VK_SHADER_STAGE_COMPUTE_BIT};
    std::vector<vkcore::BindingInfo> bindings;
    for (const ShaderBinding& binding : shader.mBindings)
        bindings.push_back(binding.mBinding);
    return std::make_shared<vkcore::ShaderModule>(device.Core(), shader.mSpirv, shader.mEntry, kStages[shader.mStage],
                                                  std::move(bindings), shader.mThreads);
}

} // namespace

// Expects the tag, version 1, the entry name, the stage, three thread counts and a binding count
// below 256. Six words per binding follow, then the vertex inputs and the SPIR-V as counted word
// arrays, with nothing after them. On failure the result is empty and reason says why; on success
// reason is left alone.
std::optional<ShaderRecord> ReadShaderContainer(const D3D12_SHADER_BYTECODE& bytecode, std::string& reason)
{
    const auto* bytes = static_cast<const unsigned char*>(bytecode.pShaderBytecode);
    // The length test comes before memcmp so that the four tag bytes are there to compare.
    if (!bytes || bytecode.BytecodeLength < 8 || std::memcmp(bytes, "DXBC", 4) != 0) {
        reason = "the bytecode is not a shader container";
        return std::nullopt;
    }
    Reader reader(bytes + 4, bytecode.BytecodeLength - 4);
    ShaderRecord shader;
    uint32_t version = 0, count = 0;
    bool ok = reader.U32(version) && version == 1 && reader.String(shader.mEntry) && reader.U32(shader.mStage) &&
              shader.mStage <= 2 && reader.U32(shader.mThreads[0]) && reader.U32(shader.mThreads[1]) &&
              reader.U32(shader.mThreads[2]) && reader.U32(count) && count < 256;
    // The loop ends at the first failed read. The half-filled binding is still pushed by then,
    // which does no harm because the whole record is dropped below.
    for (uint32_t i = 0; ok && i < count; ++i) {
        ShaderBinding binding;
        uint32_t type = 0, flags = 0;
        ok = reader.U32(binding.mRegisterClass) && binding.mRegisterClass <= 3 && reader.U32(binding.mRegister) &&
             reader.U32(binding.mBinding.mBinding) && reader.U32(type) && reader.U32(binding.mBinding.mBlockSize) &&
             reader.U32(flags);
        binding.mBinding.mType = static_cast<VkDescriptorType>(type);
        binding.mReadOnly = flags & 1;
        shader.mBindings.push_back(binding);
    }
    // The size is tested before the first word is read. A SPIR-V module opens with a five-word
    // header, so five words or fewer hold no instructions.
    ok = ok && reader.Words(shader.mInputs) && reader.Words(shader.mSpirv) && reader.AtEnd() &&
         shader.mSpirv.size() > 5 && shader.mSpirv[0] == 0x07230203;
    if (!ok) {
        reason = "the shader container is truncated or damaged";
        return std::nullopt;
    }
    return shader;
}

HRESULT DeviceImpl::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID riid, void** state)
{
    // Cleared before any check, so a caller that ignores the result finds null instead of a stale
    // pointer.
    if (state)
        *state = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    if (!desc || !desc->pRootSignature) {
        Report("CreateComputePipelineState: a root signature is required");
        return E_INVALIDARG;
    }
    std::optional<ShaderRecord> shader = LoadShader(desc->CS, 2, "compute");
    if (!shader)
        return E_INVALIDARG;
    ComPtr<PipelineStateImpl> pipeline;
    // Attach takes over the first reference without adding one. Each early return below therefore
    // destroys the half-built object, and Detach at the end passes that same reference on to Hand.
    pipeline.Attach(new PipelineStateImpl(*this));
    pipeline->mCompute = true;
    pipeline->mRootSignature = static_cast<RootSignatureImpl*>(desc->pRootSignature);
    std::string problem;
    if (!ResolveSources(pipeline->mRootSignature->mLayout, {&*shader}, pipeline->mSources, problem)) {
        ReportF("CreateComputePipelineState: the root signature does not match the shader: {}", problem);
        return E_INVALIDARG;
    }
    try {
        pipeline->mComputePipeline = std::make_shared<vkcore::ComputePipeline>(mCore, MakeModule(*this, *shader));
    } catch (const vkcore::Error& error) {
        ReportF("CreateComputePipelineState: {}", error.what());
        return E_INVALIDARG;
    }
    return Hand(pipeline.Detach(), riid, state);
}

HRESULT DeviceImpl::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid, void** state)
{
    if (state)
        *state = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    if (!desc || !desc->pRootSignature || desc->NumRenderTargets > 8 || desc->DS.BytecodeLength ||
        desc->HS.BytecodeLength || desc->GS.BytecodeLength) {
        Report("CreateGraphicsPipelineState: needs a root signature, a vertex shader and at most 8 targets; the "
               "stand-in has no domain, hull or geometry stage");
        return E_INVALIDARG;
    }
    // Point, line and triangle are consecutive values, so this refuses both the undefined type
    // below them and patches above, which need the hull and domain stages refused earlier.
    if (desc->PrimitiveTopologyType < D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT ||
        desc->PrimitiveTopologyType > D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE) {
        ReportF("CreateGraphicsPipelineState: primitive topology type {}", static_cast<int>(desc->PrimitiveTopologyType));
        return E_INVALIDARG;
    }
    std::optional<ShaderRecord> vertex = LoadShader(desc->VS, 0, "vertex");
    std::optional<ShaderRecord> pixel;
    // The pixel shader is optional. An absent one is told from one that failed to load by
    // BytecodeLength, since pixel is empty in both cases. Both shaders are loaded before the
    // check, so one call can report problems in each.
    if (desc->PS.BytecodeLength)
        pixel = LoadShader(desc->PS, 1, "pixel");
    if (!vertex || (desc->PS.BytecodeLength && !pixel))
        return E_INVALIDARG;
    ComPtr<PipelineStateImpl> pipeline;
    pipeline.Attach(new PipelineStateImpl(*this));
    pipeline->mRootSignature = static_cast<RootSignatureImpl*>(desc->pRootSignature);
    pipeline->mTopologyType = desc->PrimitiveTopologyType;
    pipeline->mRasterizer = desc->RasterizerState;
    std::vector<const ShaderRecord*> shaders{&*vertex};
    if (pixel)
        shaders.push_back(&*pixel);
    std::string problem;
    if (!ResolveSources(pipeline->mRootSignature->mLayout, shaders, pipeline->mSources, problem)) {
        ReportF("CreateGraphicsPipelineState: the root signature does not match the shaders: {}", problem);
        return E_INVALIDARG;
    }
    vkcore::GraphicsPipelineDescription description;
    const D3D12_INPUT_LAYOUT_DESC& input = desc->InputLayout;
    // Extra elements are allowed but missing ones are not: a shader that reads 3 inputs accepts a
    // layout of 4 and refuses one of 2. A layout with any element also needs the root signature
    // flag, while a shader without inputs, such as one that works from the vertex index, needs
    // neither.
    if (vertex->mInputs.size() > input.NumElements ||
        (input.NumElements && !(pipeline->mRootSignature->mLayout.mFlags & D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT))) {
        ReportF("CreateGraphicsPipelineState: the vertex shader reads {} inputs; the input layout has {} (and needs a "
                "root signature that allows one)", vertex->mInputs.size(), input.NumElements);
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < input.NumElements; ++i) {
        const D3D12_INPUT_ELEMENT_DESC& element = input.pInputElementDescs[i];
        const std::optional<FormatInfo> format = GetFormatInfo(element.Format);
        if (!format || element.InputSlotClass != D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA) {
            ReportF("CreateGraphicsPipelineState: input element {} ({})", i, element.SemanticName ? element.SemanticName : "");
            return E_INVALIDARG;
        }
        // The element's index in the layout identifies the attribute, not its semantic name.
        // Reordering the layout therefore changes which shader input each element feeds.
        description.mVertexAttributes.push_back({i, element.InputSlot, format->mFormat, element.AlignedByteOffset});
        uint32_t& stride = pipeline->mVertexStrides[element.InputSlot];
        // Direct3D 12 gives the stride with the vertex buffer view, not here, so it is derived as
        // the furthest end of the slot's elements. A 12-byte element at offset 0 and an 8-byte one
        // at offset 12 give 20.
        stride = std::max(stride, element.AlignedByteOffset + format->mBytes);
    }
    for (const auto& [slot, stride] : pipeline->mVertexStrides)
        description.mVertexBindings.push_back({slot, stride, VK_VERTEX_INPUT_RATE_VERTEX});
    for (UINT i = 0; i < desc->NumRenderTargets; ++i) {
        const std::optional<FormatInfo> format = GetFormatInfo(desc->RTVFormats[i]);
        // Without independent blending, entry 0 applies to every target and the other entries are
        // ignored.
        const D3D12_RENDER_TARGET_BLEND_DESC& blend = desc->BlendState.RenderTarget[desc->BlendState.IndependentBlendEnable ? i : 0];
        vkcore::ColorTarget target;
        if (!format || !format->mRenderable || format->mDepth || blend.LogicOpEnable) {
            ReportF("CreateGraphicsPipelineState: render target {} has format {} (or logic operations)", i,
                    static_cast<int>(desc->RTVFormats[i]));
            return E_INVALIDARG;
        }
        target.mFormat = format->mFormat;
        // The write mask passes through unchanged because red, green, blue and alpha use the same
        // bits, 1, 2, 4 and 8, in both APIs.
        target.mBlend = {blend.BlendEnable ? VK_TRUE : VK_FALSE, BlendOf(blend.SrcBlend), BlendOf(blend.DestBlend),
                         BlendOpOf(blend.BlendOp), BlendOf(blend.SrcBlendAlpha), BlendOf(blend.DestBlendAlpha),
                         BlendOpOf(blend.BlendOpAlpha), blend.RenderTargetWriteMask};
        // Enabled blending needs all six values translated. The MAX_ENUM marks from BlendOf and
        // BlendOpOf are caught here so that they do not reach Vulkan as real factors.
        if (blend.BlendEnable && (target.mBlend.srcColorBlendFactor == VK_BLEND_FACTOR_MAX_ENUM ||
                                  target.mBlend.dstColorBlendFactor == VK_BLEND_FACTOR_MAX_ENUM ||
                                  target.mBlend.srcAlphaBlendFactor == VK_BLEND_FACTOR_MAX_ENUM ||
                                  target.mBlend.dstAlphaBlendFactor == VK_BLEND_FACTOR_MAX_ENUM ||
                                  target.mBlend.colorBlendOp == VK_BLEND_OP_MAX_ENUM ||
                                  target.mBlend.alphaBlendOp == VK_BLEND_OP_MAX_ENUM)) {
            ReportF("CreateGraphicsPipelineState: render target {} has an invalid blend", i);
            return E_INVALIDARG;
        }
        description.mColorTargets.push_back(target);
        pipeline->mTargetFormats.push_back(desc->RTVFormats[i]);
    }
    // The Vulkan sample flags equal the counts they stand for, so 4 samples cast directly to the
    // 4-sample bit. A count of 0 is treated as 1.
    description.mSamples = static_cast<VkSampleCountFlagBits>(std::max<UINT>(desc->SampleDesc.Count, 1));
    try {
        // Module and pipeline creation share one try block, since either can throw vkcore::Error,
        // and the COM boundary must turn that into an HRESULT.
        description.mVertex = MakeModule(*this, *vertex);
        if (pixel)
            description.mFragment = MakeModule(*this, *pixel);
        pipeline->mGraphics = std::make_shared<vkcore::GraphicsPipeline>(mCore, std::move(description));
    } catch (const vkcore::Error& error) {
        ReportF("CreateGraphicsPipelineState: {}", error.what());
        return E_INVALIDARG;
    }
    return Hand(pipeline.Detach(), riid, state);
}

PipelineStateImpl::PipelineStateImpl(DeviceImpl& device) : mDevice(&device) {}

PipelineStateImpl::~PipelineStateImpl()
{
    CheckReleased(*mDevice.Get(), mUses, fmt::format("pipeline state '{}'", Name()));
}

} // namespace d3d12_standin
