#pragma once

#include "VulkanCore/Device.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vkcore {

// One resource binding of a shader: descriptor set 0, pushed per draw or dispatch.
struct BindingInfo {
    uint32_t mBinding = 0;
    VkDescriptorType mType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    uint32_t mBlockSize = 0; // uniform buffers: the bytes the shader reads
};

// One entry point of a SPIR-V module and what it binds.
class ShaderModule {
public:
    // Throws vkcore::Error when Vulkan refuses the code.
    ShaderModule(std::shared_ptr<Device> device, std::span<const uint32_t> spirv, std::string entry,
                 VkShaderStageFlagBits stage, std::vector<BindingInfo> bindings, std::array<uint32_t, 3> threadsPerGroup);
    ~ShaderModule();
    ShaderModule(const ShaderModule&) = delete;
    ShaderModule& operator=(const ShaderModule&) = delete;

    VkShaderModule Handle() const { return mModule; }
    const std::string& Entry() const { return mEntry; }
    VkShaderStageFlagBits Stage() const { return mStage; }
    const std::vector<BindingInfo>& Bindings() const { return mBindings; }
    const std::array<uint32_t, 3>& ThreadsPerGroup() const { return mThreadsPerGroup; }

private:
    std::shared_ptr<Device> mDevice;
    VkShaderModule mModule = VK_NULL_HANDLE;
    std::string mEntry;
    VkShaderStageFlagBits mStage;
    std::vector<BindingInfo> mBindings;
    std::array<uint32_t, 3> mThreadsPerGroup;
};

// A binding of the pipeline's push-descriptor set and the stages that use it.
struct LayoutBinding {
    uint32_t mBinding;
    VkDescriptorType mType;
    VkShaderStageFlags mStages;
    uint32_t mBlockSize;
};

// The common part of both pipeline kinds: the push-descriptor set layout of all stages.
class Pipeline : public std::enable_shared_from_this<Pipeline> {
public:
    virtual ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    VkPipelineLayout Layout() const { return mLayout; }
    const std::vector<LayoutBinding>& Bindings() const { return mBindings; }
    VkPipelineBindPoint BindPoint() const { return mBindPoint; }

protected:
    // Throws vkcore::Error when two stages use one binding with different descriptor types.
    Pipeline(std::shared_ptr<Device> device, std::span<const ShaderModule* const> stages, VkPipelineBindPoint bindPoint);

    std::shared_ptr<Device> mDevice;
    VkPipelineBindPoint mBindPoint;
    std::vector<LayoutBinding> mBindings;
    VkDescriptorSetLayout mSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout mLayout = VK_NULL_HANDLE;
};

class ComputePipeline final : public Pipeline {
public:
    ComputePipeline(std::shared_ptr<Device> device, std::shared_ptr<ShaderModule> shader);
    ~ComputePipeline() override;

    VkPipeline Handle() const { return mPipeline; }
    const ShaderModule& Shader() const { return *mShader; }

private:
    std::shared_ptr<ShaderModule> mShader;
    VkPipeline mPipeline = VK_NULL_HANDLE;
};

struct ColorTarget {
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkPipelineColorBlendAttachmentState mBlend{VK_FALSE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                                              VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
};

struct GraphicsPipelineDescription {
    std::shared_ptr<ShaderModule> mVertex;
    std::shared_ptr<ShaderModule> mFragment; // may be null (no colour output)
    std::vector<VkVertexInputBindingDescription> mVertexBindings;
    std::vector<VkVertexInputAttributeDescription> mVertexAttributes;
    std::vector<ColorTarget> mColorTargets;
    VkSampleCountFlagBits mSamples = VK_SAMPLE_COUNT_1_BIT;
};

// A graphics pipeline. Viewport, scissor, cull mode, front face and primitive topology are
// dynamic state; the topology class and the polygon mode are baked into variants, made on
// first use (Metal and Direct3D 12 set them per draw or per encoder).
class GraphicsPipeline final : public Pipeline {
public:
    // Builds the triangle-list, solid-fill variant at once, so that errors surface here.
    GraphicsPipeline(std::shared_ptr<Device> device, GraphicsPipelineDescription description);
    ~GraphicsPipeline() override;

    const GraphicsPipelineDescription& Description() const { return mDescription; }
    // The variant for a topology of the given class; thread-safe.
    VkPipeline Variant(VkPrimitiveTopology topology, VkPolygonMode polygonMode);

private:
    VkPipeline Build(VkPrimitiveTopology topologyClass, VkPolygonMode polygonMode) const;

    GraphicsPipelineDescription mDescription;
    std::mutex mVariantsLock;
    std::map<std::pair<VkPrimitiveTopology, VkPolygonMode>, VkPipeline> mVariants;
};

} // namespace vkcore
