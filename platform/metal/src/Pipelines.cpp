/*
 * Checks Metal pipeline descriptors, translates them into Vulkan core descriptions and builds
 * render and compute pipeline state objects. Each creation function first validates the descriptor
 * and reports the first problem as an invalid-descriptor error; only then does it allocate the
 * state object, fill it and let BuildPipeline create the Vulkan pipeline. The helpers for colour
 * targets and vertex inputs return an error text, where an empty string means success. A state
 * object retains its device and functions, so the descriptor may be released or changed
 * afterwards. Failure gives nil, and the error is written only if the caller passed a place for
 * it.
 */
#include "Internal.h"

#include <fmt/format.h>

#include <algorithm>

using namespace metal_standin;

namespace {

constexpr const char* kDomain = "MTLPipelineErrorDomain";
constexpr NS::Integer kInvalid = 2; // the pipeline descriptor is invalid
// Used when the descriptor passed the checks here but Vulkan still refused to build the pipeline.
constexpr NS::Integer kInternal = 1;

// A value outside the listed cases gives nullopt, which AddColorTargets turns into an error for
// that attachment.
std::optional<VkBlendFactor> GetBlendFactor(MTL::BlendFactor factor)
{
    using namespace MTL;
    switch (factor) {
    case BlendFactorZero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactorOne: return VK_BLEND_FACTOR_ONE;
    case BlendFactorSourceColor: return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactorOneMinusSourceColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactorSourceAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactorOneMinusSourceAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactorDestinationColor: return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactorOneMinusDestinationColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactorDestinationAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactorOneMinusDestinationAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendFactorSourceAlphaSaturated: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case BlendFactorBlendColor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case BlendFactorOneMinusBlendColor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case BlendFactorBlendAlpha: return VK_BLEND_FACTOR_CONSTANT_ALPHA;
    case BlendFactorOneMinusBlendAlpha: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    }
    return std::nullopt;
}

std::optional<VkBlendOp> GetBlendOperation(MTL::BlendOperation operation)
{
    using namespace MTL;
    switch (operation) {
    case BlendOperationAdd: return VK_BLEND_OP_ADD;
    case BlendOperationSubtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOperationReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOperationMin: return VK_BLEND_OP_MIN;
    case BlendOperationMax: return VK_BLEND_OP_MAX;
    }
    return std::nullopt;
}

// Translated channel by channel because the two APIs order the bits differently: red alone is 8 in
// Metal but 1 in Vulkan, so a plain cast would swap the channels.
VkColorComponentFlags GetWriteMask(MTL::ColorWriteMask mask)
{
    VkColorComponentFlags flags = 0;
    if (mask & MTL::ColorWriteMaskRed) flags |= VK_COLOR_COMPONENT_R_BIT;
    if (mask & MTL::ColorWriteMaskGreen) flags |= VK_COLOR_COMPONENT_G_BIT;
    if (mask & MTL::ColorWriteMaskBlue) flags |= VK_COLOR_COMPONENT_B_BIT;
    if (mask & MTL::ColorWriteMaskAlpha) flags |= VK_COLOR_COMPONENT_A_BIT;
    return flags;
}

// The colour targets of a pipeline descriptor; the error text when one is refused.
std::string AddColorTargets(const DeviceImpl& device, const MTL::RenderPipelineDescriptor& descriptor,
                            vkcore::GraphicsPipelineDescription& description)
{
    auto* attachments = descriptor.colorAttachments();
    // Becomes the index of the last used attachment plus one. With formats at 0 and 2 it is 3,
    // since attachment 1 still needs a place in the list.
    NS::UInteger count = 0;
    for (NS::UInteger i = 0; i < MTL::RenderPipelineColorAttachmentDescriptorArray::kCount; ++i) {
        if (attachments->existing(i) && attachments->existing(i)->pixelFormat() != MTL::PixelFormatInvalid)
            count = i + 1;
    }
    for (NS::UInteger i = 0; i < count; ++i) {
        vkcore::ColorTarget target;
        const MTL::RenderPipelineColorAttachmentDescriptor* attachment = attachments->existing(i);
        if (!attachment || attachment->pixelFormat() == MTL::PixelFormatInvalid) {
            // A gap gets a default target, so later targets keep their index and shader outputs
            // still reach the right attachment.
            description.mColorTargets.push_back(target);
            continue;
        }
        const auto format = GetPixelFormatInfo(attachment->pixelFormat());
        // Two separate conditions: the format table may rule the format out whatever the device
        // can do, and the device may lack support for a format that the table allows.
        if (!format || !format->mRenderable ||
            !(device.mCore->FormatFeatures(format->mFormat) & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
            return fmt::format("colorAttachments[{}]: pixel format {} cannot be rendered to", i,
                               static_cast<NS::UInteger>(attachment->pixelFormat()));
        target.mFormat = format->mFormat;
        // Set for the case without blending, where the mask still applies.
        target.mBlend.colorWriteMask = GetWriteMask(attachment->writeMask());
        if (attachment->isBlendingEnabled()) {
            // Some formats can be rendered to but not blended, so this is asked only when blending
            // is on.
            if (!(device.mCore->FormatFeatures(format->mFormat) & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
                return fmt::format("colorAttachments[{}]: pixel format {} is not blendable", i,
                                   static_cast<NS::UInteger>(attachment->pixelFormat()));
            // The factors and operations are translated only when blending is enabled, so invalid
            // values in a disabled attachment are ignored.
            const auto sourceRGB = GetBlendFactor(attachment->sourceRGBBlendFactor());
            const auto destinationRGB = GetBlendFactor(attachment->destinationRGBBlendFactor());
            const auto sourceAlpha = GetBlendFactor(attachment->sourceAlphaBlendFactor());
            const auto destinationAlpha = GetBlendFactor(attachment->destinationAlphaBlendFactor());
            const auto rgb = GetBlendOperation(attachment->rgbBlendOperation());
            const auto alpha = GetBlendOperation(attachment->alphaBlendOperation());
            if (!sourceRGB || !destinationRGB || !sourceAlpha || !destinationAlpha || !rgb || !alpha)
                return fmt::format("colorAttachments[{}]: invalid blend factor or operation", i);
            // Replaces the whole blend state, including the mask set above, so the mask has to be
            // given again. The order is that of the Vulkan structure: colour source, destination
            // and operation, then the same for alpha.
            target.mBlend = {VK_TRUE, *sourceRGB, *destinationRGB, *rgb, *sourceAlpha, *destinationAlpha, *alpha,
                             GetWriteMask(attachment->writeMask())};
        }
        description.mColorTargets.push_back(target);
    }
    return {};
}

// The vertex inputs; the error text when they do not feed the vertex function.
std::string AddVertexInputs(MTL::RenderPipelineDescriptor& descriptor, const FunctionImpl& vertex,
                            vkcore::GraphicsPipelineDescription& description, std::vector<uint32_t>& bufferIndices)
{
    MTL::VertexDescriptor* vertexDescriptor = descriptor.vertexDescriptor();
    // Driven by the locations the function reads: attributes of the descriptor that it does not
    // read are neither checked nor passed on.
    for (uint32_t location : vertex.mVertexInputs) {
        const MTL::VertexAttributeDescriptor* attribute = vertexDescriptor->attributes()->existing(location);
        if (!attribute || attribute->format() == MTL::VertexFormatInvalid)
            return fmt::format("Vertex attribute {} of function {} has no format in the vertex descriptor", location,
                               vertex.mName->utf8String());
        const VkFormat format = GetVertexFormat(attribute->format());
        if (format == VK_FORMAT_UNDEFINED)
            return fmt::format("Vertex attribute {}: vertex format {} is not supported", location,
                               static_cast<NS::UInteger>(attribute->format()));
        const auto index = static_cast<uint32_t>(attribute->bufferIndex());
        // Metal buffer indices serve directly as Vulkan binding numbers, and they must also fit
        // the encoder's argument table.
        if (index >= ArgumentTable::kBuffers)
            return fmt::format("Vertex attribute {}: buffer index {} is out of range", location, index);
        // One entry for each location, even when several attributes share a buffer.
        description.mVertexAttributes.push_back({location, index, format, static_cast<uint32_t>(attribute->offset())});
        // A buffer gets its binding only once. Attributes 0 and 1 both in buffer 5 give two
        // attribute entries, one binding and the index list {5}.
        if (std::find(bufferIndices.begin(), bufferIndices.end(), index) != bufferIndices.end())
            continue;
        const MTL::VertexBufferLayoutDescriptor* layout = vertexDescriptor->layouts()->existing(index);
        if (!layout)
            return fmt::format("Vertex buffer {} has no layout in the vertex descriptor", index);
        VkVertexInputRate rate = VK_VERTEX_INPUT_RATE_VERTEX;
        uint32_t stride = static_cast<uint32_t>(layout->stride());
        if (layout->stepFunction() == MTL::VertexStepFunctionPerInstance) {
            // The rate is looked at only for per-instance buffers. Plain Vulkan instance input
            // advances by one element per instance, so a rate of 2 is refused rather than drawn
            // wrongly.
            if (layout->stepRate() != 1)
                return fmt::format("Vertex buffer {}: step rates other than 1 are not supported", index);
            rate = VK_VERTEX_INPUT_RATE_INSTANCE;
        } else if (layout->stepFunction() == MTL::VertexStepFunctionConstant) {
            // With no stride, every vertex reads the same element, which is what a constant step
            // means.
            stride = 0;
        }
        bufferIndices.push_back(index);
        // The index list and the bindings grow together. The list later tells which buffers of the
        // vertex table are vertex streams.
        description.mVertexBindings.push_back({index, stride, rate});
    }
    return {};
}

void SetError(NS::Error** error, NS::Integer code, const std::string& text)
{
    // Callers may pass a null pointer when they do not want the reason. On success the caller's
    // variable is left untouched.
    if (error)
        *error = MakeError(kDomain, code, text);
}

// Builds the Vulkan pipeline of a new (+1) state object; when Vulkan refuses it, releases the
// object and reports why.
template <class State, class Build>
State* BuildPipeline(State* state, NS::Error** error, Build build)
{
    // The build runs only here, once the state is filled, so on success the caller receives a
    // complete object.
    try {
        state->mPipeline = build();
        return state;
    } catch (const vkcore::Error& failure) {
        // This drops the only reference, so the destructor also gives back the device and
        // functions the state retained.
        state->release();
        SetError(error, kInternal, failure.what());
        return nullptr;
    }
}

} // namespace

MTL::RenderPipelineState* MTL::Device::newRenderPipelineState(const RenderPipelineDescriptor* constDescriptor,
                                                              NS::Error** error)
{
    DeviceImpl& device = metal_standin::Impl(this);
    // The const is removed because AddVertexInputs takes the descriptor by non-const reference.
    auto& descriptor = const_cast<RenderPipelineDescriptor&>(*constDescriptor);
    // A null function stays null through the cast, so the tests below still work on the
    // implementation pointer.
    auto* vertex = static_cast<FunctionImpl*>(descriptor.vertexFunction());
    auto* fragment = static_cast<FunctionImpl*>(descriptor.fragmentFunction());
    if (!vertex || vertex->mType != FunctionTypeVertex) {
        SetError(error, kInvalid, vertex ? fmt::format("Function {} is not a vertex function", vertex->mName->utf8String())
                                         : std::string("No vertex function was set"));
        return nullptr;
    }
    // The fragment function is optional, so only one of the wrong kind is an error.
    if (fragment && fragment->mType != FunctionTypeFragment) {
        SetError(error, kInvalid, fmt::format("Function {} is not a fragment function", fragment->mName->utf8String()));
        return nullptr;
    }
    if (descriptor.depthAttachmentPixelFormat() != PixelFormatInvalid ||
        descriptor.stencilAttachmentPixelFormat() != PixelFormatInvalid) {
        SetError(error, kInvalid, "Depth and stencil attachments are not supported by this device");
        return nullptr;
    }
    vkcore::GraphicsPipelineDescription description;
    description.mVertex = vertex->mModule;
    description.mFragment = fragment ? fragment->mModule : nullptr;
    // A sample count of 0 is treated as 1. The cast works because Vulkan's sample flags have the
    // value of the count they stand for: 4 samples is the flag with value 4.
    description.mSamples = static_cast<VkSampleCountFlagBits>(std::max<NS::UInteger>(1, descriptor.rasterSampleCount()));
    std::vector<uint32_t> bufferIndices;
    std::string problem = AddColorTargets(device, descriptor, description);
    // Skipped after a colour error, so the first problem found is the one reported.
    if (problem.empty())
        problem = AddVertexInputs(descriptor, *vertex, description, bufferIndices);
    for (const Argument& argument : vertex->mArguments) {
        // Vertex streams and buffer arguments (kind 0) share the indices of the vertex table. If
        // buffer 2 feeds an attribute, the function cannot also read buffer 2 as an argument,
        // because one slot would have two roles.
        if (problem.empty() && argument.mKind == 0 &&
            std::find(bufferIndices.begin(), bufferIndices.end(), argument.mIndex) != bufferIndices.end())
            problem = fmt::format("Vertex buffer {} is also an argument of function {}", argument.mIndex,
                                  vertex->mName->utf8String());
    }
    if (!problem.empty()) {
        SetError(error, kInvalid, problem);
        return nullptr;
    }
    // Allocated only after the checks on the descriptor, so the returns above have nothing to
    // release.
    auto* state = new RenderPipelineStateImpl(device.mCore);
    state->mDevice = Ref<DeviceImpl>::Retain(&device);
    state->mVertex = Ref<FunctionImpl>::Retain(vertex);
    // Retain accepts null, so a pipeline without a fragment function just holds an empty
    // reference.
    state->mFragment = Ref<FunctionImpl>::Retain(fragment);
    state->mVertexBufferIndices = std::move(bufferIndices);
    // The Metal formats are kept beside the Vulkan ones because different Metal formats can share
    // a Vulkan format. Attachments that do not exist keep the value the array was initialised
    // with.
    for (NS::UInteger i = 0; i < state->mColorFormats.size(); ++i) {
        if (const RenderPipelineColorAttachmentDescriptor* attachment = descriptor.colorAttachments()->existing(i))
            state->mColorFormats[i] = attachment->pixelFormat();
    }
    state->SetLabel(descriptor.label());
    // The lambda moves the description out, which works because BuildPipeline calls it just once.
    return BuildPipeline(state, error, [&] {
        return std::make_shared<vkcore::GraphicsPipeline>(device.mCore, std::move(description));
    });
}

MTL::ComputePipelineState* MTL::Device::newComputePipelineState(const ComputePipelineDescriptor* descriptor,
                                                                PipelineOption, AutoreleasedComputePipelineReflection*,
                                                                NS::Error** error)
{
    DeviceImpl& device = metal_standin::Impl(this);
    auto* function = static_cast<FunctionImpl*>(descriptor->computeFunction());
    if (!function || function->mType != FunctionTypeKernel) {
        SetError(error, kInvalid, function ? fmt::format("Function {} is not a kernel", function->mName->utf8String())
                                           : std::string("No compute function was set"));
        return nullptr;
    }
    // The group size belongs to the shader module, so it is fixed before the pipeline exists and
    // can be checked without building anything.
    const auto& threads = function->mModule->ThreadsPerGroup();
    // The first factor is widened so that the whole product is computed as NS::UInteger. A group
    // of 8 x 8 x 4 gives 256.
    const NS::UInteger threadCount = NS::UInteger{threads[0]} * threads[1] * threads[2];
    const NS::UInteger limit = device.mCore->Limits().maxComputeWorkGroupInvocations;
    // Zero in the descriptor means no request and gives the device limit. A request can lower the
    // limit but not raise it: with a limit of 1024, asking for 512 gives 512 and asking for 2048
    // gives 1024.
    const NS::UInteger maxThreads = descriptor->maxTotalThreadsPerThreadgroup()
                                        ? std::min(descriptor->maxTotalThreadsPerThreadgroup(), limit)
                                        : limit;
    // A group of exactly the maximum is allowed.
    if (threadCount > maxThreads) {
        SetError(error, kInvalid, fmt::format("Function {} runs {} threads per threadgroup; the pipeline allows {}",
                                              function->mName->utf8String(), threadCount, maxThreads));
        return nullptr;
    }
    auto* state = new ComputePipelineStateImpl(device.mCore);
    state->mDevice = Ref<DeviceImpl>::Retain(&device);
    state->mFunction = Ref<FunctionImpl>::Retain(function);
    // Stores the allowed maximum, not the function's own thread count; this is what
    // maxTotalThreadsPerThreadgroup() reports.
    state->mMaxThreads = maxThreads;
    state->SetLabel(descriptor->label());
    return BuildPipeline(state, error, [&] {
        return std::make_shared<vkcore::ComputePipeline>(device.mCore, function->mModule);
    });
}

MTL::ComputePipelineState* MTL::Device::newComputePipelineState(const Function* computeFunction, NS::Error** error)
{
    // Goes through a temporary descriptor, so both overloads share the same checks and error
    // texts.
    ComputePipelineDescriptor* descriptor = ComputePipelineDescriptor::alloc()->init();
    descriptor->setComputeFunction(computeFunction);
    ComputePipelineState* state = newComputePipelineState(descriptor, PipelineOptionNone, nullptr, error);
    // Released on success and failure alike. The state does not need it, having retained the
    // function itself.
    descriptor->release();
    return state;
}

NS::String* MTL::RenderPipelineState::label() const { return static_cast<const RenderPipelineStateImpl*>(this)->Label(); }
MTL::Device* MTL::RenderPipelineState::device() const
{
    return static_cast<const RenderPipelineStateImpl*>(this)->mDevice.get();
}
NS::String* MTL::ComputePipelineState::label() const { return static_cast<const ComputePipelineStateImpl*>(this)->Label(); }
MTL::Device* MTL::ComputePipelineState::device() const
{
    return static_cast<const ComputePipelineStateImpl*>(this)->mDevice.get();
}
NS::UInteger MTL::ComputePipelineState::maxTotalThreadsPerThreadgroup() const
{
    return static_cast<const ComputePipelineStateImpl*>(this)->mMaxThreads;
}
NS::UInteger MTL::ComputePipelineState::threadExecutionWidth() const
{
    // Reads the device's subgroup size, so the answer is the same for each compute pipeline of a
    // device, whatever its function.
    return static_cast<const ComputePipelineStateImpl*>(this)->mDevice->mCore->SubgroupSize();
}
