#pragma once

// The objects behind the MTL:: classes: each public class is implemented by one class here,
// which holds the Vulkan core objects. Only the stand-in's sources see this header.
#include "Metal/Metal.hpp"

#include "VulkanCore/CommandList.h"
#include "VulkanCore/Format.h"
#include "VulkanCore/Queue.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

namespace metal_standin {

// An owning reference to an NS::Object (retains on copy, releases on destruction).
template <class T>
class Ref {
public:
    Ref() = default;
    static Ref Retain(const T* object)
    {
        Ref ref;
        ref.mObject = const_cast<T*>(object);
        if (ref.mObject)
            ref.mObject->retain();
        return ref;
    }
    static Ref Adopt(T* object)
    {
        Ref ref;
        ref.mObject = object;
        return ref;
    }
    Ref(const Ref& other) : mObject(other.mObject) { if (mObject) mObject->retain(); }
    Ref(Ref&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    Ref& operator=(Ref other) noexcept { std::swap(mObject, other.mObject); return *this; }
    ~Ref() { if (mObject) mObject->release(); }
    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    T* mObject = nullptr;
};

// Labels of every object kind.
class Labelled {
public:
    NS::String* Label() const { return mLabel.get(); }
    void SetLabel(const NS::String* label) { mLabel = Ref<NS::String>::Retain(label); }

private:
    Ref<NS::String> mLabel;
};

NS::Error* MakeError(const char* domain, NS::Integer code, const std::string& description);

// Says on standard error, in the stand-in's name, why a call that Metal answers with nil failed:
// "Metal stand-in: TEXT", printed as every stand-in prints its lines (StandInFiles/PrintedLines.h).
void ReportStandIn(const std::string& text);

class DeviceImpl;
// A misuse that Metal's API validation refuses: reported with the GPU validation messages.
void ReportValidationError(const DeviceImpl& device, const std::string& text);

// Pixel formats: the Vulkan format, the shader view's swizzle, and whether the stand-in can
// render to it (A8Unorm is R8 read through a swizzle and cannot be a target).
struct PixelFormatInfo {
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkComponentMapping mSwizzle{};
    bool mRenderable = true;
};
std::optional<PixelFormatInfo> GetPixelFormatInfo(MTL::PixelFormat format);
VkFormat GetVertexFormat(MTL::VertexFormat format);

// What the command buffers that use an object share with it. Command buffers with unretained
// references do not keep it alive: releasing it while such a buffer that uses it has not
// completed is an error, as on Metal (the stand-in's own Vulkan objects stay alive until the GPU
// is done all the same). Queues run at the same time on Metal, unordered without a wait: a
// command buffer that uses an object that an unfinished command buffer of another queue writes
// is an error too (all queues share one Vulkan queue here, so the race would not show).
struct Usage {
    explicit Usage(const char* kind) : mKind(kind) {}
    const char* const mKind;
    std::atomic<uint32_t> mUnretainedUsers{0};
    std::mutex mLock;
    const void* mWriterQueue = nullptr;               // the queue of the last writer
    std::shared_ptr<const std::atomic<bool>> mWriterDone; // set when the last writer completed
};

class Tracked {
public:
    Tracked(const char* kind, std::shared_ptr<vkcore::Device> core)
        : mUsage(std::make_shared<Usage>(kind)), mCore(std::move(core))
    {
    }
    ~Tracked();
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

    const std::shared_ptr<Usage> mUsage;
    const std::shared_ptr<vkcore::Device> mCore; // where its errors go
};

class DeviceImpl final : public MTL::Device {
public:
    DeviceImpl();
    std::shared_ptr<vkcore::Device> mCore;
    vkcore::Settings mSettings;
    Ref<NS::String> mName;
};

DeviceImpl& Impl(MTL::Device* device);

class ResourceImpl : public Labelled {
public:
    Ref<DeviceImpl> mDevice;
    MTL::ResourceOptions mOptions = 0;
};

class BufferImpl final : public MTL::Buffer, public ResourceImpl, public Tracked {
public:
    explicit BufferImpl(std::shared_ptr<vkcore::Device> core) : Tracked("buffer", std::move(core)) {}
    std::shared_ptr<vkcore::Buffer> mGpu;
    // Managed buffers on a device without unified memory: the CPU's copy.
    std::shared_ptr<vkcore::Buffer> mCpuCopy;
};

class TextureImpl final : public MTL::Texture, public ResourceImpl, public Tracked {
public:
    explicit TextureImpl(std::shared_ptr<vkcore::Device> core) : Tracked("texture", std::move(core)) {}
    std::shared_ptr<vkcore::Image> mImage;
    MTL::TextureType mType = MTL::TextureType2D;
    MTL::PixelFormat mPixelFormat = MTL::PixelFormatInvalid;
    NS::UInteger mWidth = 1, mHeight = 1, mDepth = 1, mMipmapLevelCount = 1, mSampleCount = 1, mArrayLength = 1;
    MTL::TextureUsage mUsage = 0;
};

class SamplerImpl final : public MTL::SamplerState, public Tracked {
public:
    explicit SamplerImpl(std::shared_ptr<vkcore::Device> core) : Tracked("sampler state", std::move(core)) {}
    Ref<DeviceImpl> mDevice;
    std::shared_ptr<vkcore::Sampler> mSampler;
};

// Shader registers uN map to Vulkan bindings 96 + N: the arguments that shaders write.
constexpr uint32_t kFirstWrittenBinding = 96;

// One argument of a function: where Metal binds it and which Vulkan binding it is.
struct Argument {
    uint32_t mKind;  // 0 buffer, 1 texture, 2 sampler
    uint32_t mIndex; // Metal argument index
    vkcore::BindingInfo mBinding;
};

class FunctionImpl final : public MTL::Function, public Labelled {
public:
    Ref<DeviceImpl> mDevice;
    Ref<NS::String> mName;
    MTL::FunctionType mType = MTL::FunctionTypeKernel;
    std::vector<Argument> mArguments;
    std::vector<uint32_t> mVertexInputs; // locations
    std::shared_ptr<vkcore::ShaderModule> mModule;
};

struct FunctionRecord {
    std::string mName;
    MTL::FunctionType mType;
    std::array<uint32_t, 3> mThreads;
    std::vector<Argument> mArguments;
    std::vector<uint32_t> mVertexInputs;
    std::vector<uint32_t> mSpirv;
};

class LibraryImpl final : public MTL::Library, public Labelled {
public:
    Ref<DeviceImpl> mDevice;
    std::vector<FunctionRecord> mFunctions;
};

// Parses a library blob; nullopt and the reason when it is not one.
std::optional<std::vector<FunctionRecord>> ParseLibrary(const std::vector<unsigned char>& bytes, std::string& reason);

class RenderPipelineStateImpl final : public MTL::RenderPipelineState, public Labelled, public Tracked {
public:
    explicit RenderPipelineStateImpl(std::shared_ptr<vkcore::Device> core) : Tracked("render pipeline state", std::move(core)) {}
    Ref<DeviceImpl> mDevice;
    Ref<FunctionImpl> mVertex;
    Ref<FunctionImpl> mFragment;
    std::vector<uint32_t> mVertexBufferIndices; // vertex-table buffers that are vertex streams
    // The pixel format of each colour attachment, invalid where the pipeline has none.
    std::array<MTL::PixelFormat, MTL::RenderPipelineColorAttachmentDescriptorArray::kCount> mColorFormats{};
    std::shared_ptr<vkcore::GraphicsPipeline> mPipeline;
};

class ComputePipelineStateImpl final : public MTL::ComputePipelineState, public Labelled, public Tracked {
public:
    explicit ComputePipelineStateImpl(std::shared_ptr<vkcore::Device> core) : Tracked("compute pipeline state", std::move(core)) {}
    Ref<DeviceImpl> mDevice;
    Ref<FunctionImpl> mFunction;
    NS::UInteger mMaxThreads = 1024;
    std::shared_ptr<vkcore::ComputePipeline> mPipeline;
};

class CommandBufferImpl;

class CommandQueueImpl final : public MTL::CommandQueue, public Labelled {
public:
    Ref<DeviceImpl> mDevice;
    std::shared_ptr<vkcore::Queue> mQueue;

    uint64_t Enqueue(CommandBufferImpl& buffer);
    // Submits the committed buffer once every buffer enqueued before it has been submitted.
    void Committed(CommandBufferImpl& buffer);

private:
    void Submit(CommandBufferImpl& buffer);

    std::mutex mLock;
    uint64_t mNextEnqueue = 0;
    uint64_t mNextSubmit = 0;
    std::vector<std::pair<uint64_t, CommandBufferImpl*>> mReady;
};

// What an argument table holds at one index.
struct BoundBuffer {
    const BufferImpl* mImpl = nullptr; // kept alive by the table while encoding
    std::shared_ptr<vkcore::Buffer> mBuffer;
    uint64_t mOffset = 0;
    std::vector<unsigned char> mBytes; // inline bytes (setBytes), when mBuffer is null
    bool IsSet() const { return mBuffer || !mBytes.empty(); }
};

struct ArgumentTable {
    static constexpr size_t kBuffers = 31, kTextures = 128, kSamplers = 16;
    std::array<BoundBuffer, kBuffers> mBuffers;
    std::array<TextureImpl*, kTextures> mTextures{};
    std::array<SamplerImpl*, kSamplers> mSamplers{};
    std::vector<Ref<NS::Object>> mKept; // keeps bound objects alive while encoding

    void Clear() { *this = {}; }
};

class EncoderBase;

class CommandBufferImpl final : public MTL::CommandBuffer, public Labelled {
public:
    ~CommandBufferImpl() override { EndUses(); }
    Ref<CommandQueueImpl> mQueue;
    bool mRetainedReferences = true;
    std::shared_ptr<vkcore::CommandList> mList;
    uint64_t mSequence = 0;

    // The first encoding error; the buffer then runs nothing and ends in the error status.
    void Fail(std::string text);
    bool Failed() const { return !mEncodingError.empty(); }
    // Opens an encoder: fails while another one is open.
    bool Open(EncoderBase* encoder, const char* what);
    void Closed(EncoderBase* encoder);
    // Runs on the queue's completion thread.
    void Complete(VkResult result);
    // Notes that the buffer reads (and writes) the object; with unretained references it counts
    // as a user of the object until it completes.
    void Use(const Tracked* object, bool writes = false);
    void EndUses();
    // At commit: reports what it uses that another queue's unfinished work writes, then becomes
    // the last writer of what it writes.
    void CheckQueueHazards();
    void SetStatus(MTL::CommandBufferStatus status);

    std::string mEncodingError;
    std::vector<Ref<MTL::CommandEncoder>> mEncoders;
    EncoderBase* mOpen = nullptr;

    mutable std::mutex mLock;
    std::condition_variable mChanged;
    MTL::CommandBufferStatus mStatus = MTL::CommandBufferStatusNotEnqueued;
    bool mDone = false;
    bool mSubmitted = false;  // handed to the Vulkan queue (or refused by it)
    uint64_t mSubmission = 0; // its number there; 0 when refused
    Ref<NS::Error> mError;
    std::vector<MTL::CommandBufferHandler> mCompletedHandlers;
    std::vector<MTL::CommandBufferHandler> mScheduledHandlers;
    struct Access {
        bool mCounted = false; // in mUnretainedUsers
        bool mWrites = false;
    };
    std::unordered_map<std::shared_ptr<Usage>, Access> mUses;
    const std::shared_ptr<std::atomic<bool>> mFinished = std::make_shared<std::atomic<bool>>(false);
};

class EncoderBase : public Labelled {
public:
    explicit EncoderBase(CommandBufferImpl& buffer) : mBuffer(&buffer) {}
    virtual ~EncoderBase() = default;
    // True while the encoder may record; otherwise the command buffer has failed.
    bool Recording() const { return mOpen && !mBuffer->Failed(); }
    void Fail(std::string text) { mBuffer->Fail(std::move(text)); }
    vkcore::CommandList& List() { return *mBuffer->mList; }

    // Ends encoding: with unretained references the encoder stops keeping what it binds alive.
    void End();

    CommandBufferImpl* mBuffer; // the command buffer owns its encoders
    bool mOpen = true;

protected:
    virtual void DropReferences() = 0;
};

// Resolves the arguments a function reads from its argument table into descriptor writes
// (appended to `writes`, merged with those of another stage); false after failing the buffer.
bool ResolveArguments(EncoderBase& encoder, const FunctionImpl& function, const ArgumentTable& table,
                      std::vector<vkcore::DescriptorWrite>& writes);

// Binds into an argument table, failing the encoder on a bad index.
void BindBuffer(EncoderBase& encoder, ArgumentTable& table, const MTL::Buffer* buffer, NS::UInteger offset, NS::UInteger index);
void BindBytes(EncoderBase& encoder, ArgumentTable& table, const void* bytes, NS::UInteger length, NS::UInteger index);
void BindTexture(EncoderBase& encoder, ArgumentTable& table, const MTL::Texture* texture, NS::UInteger index);
void BindSampler(EncoderBase& encoder, ArgumentTable& table, const MTL::SamplerState* sampler, NS::UInteger index);

class RenderEncoderImpl final : public MTL::RenderCommandEncoder, public EncoderBase {
public:
    using EncoderBase::EncoderBase;
    ArgumentTable mVertexTable;
    ArgumentTable mFragmentTable;
    RenderPipelineStateImpl* mPipeline = nullptr;
    Ref<MTL::RenderPipelineState> mPipelineRef;
    VkPolygonMode mPolygonMode = VK_POLYGON_MODE_FILL;
    VkExtent2D mArea{};
    // The pixel format of each colour attachment of the pass, invalid where it has none.
    std::array<MTL::PixelFormat, MTL::RenderPassColorAttachmentDescriptorArray::kCount> mColorFormats{};

private:
    void DropReferences() override;
};

class ComputeEncoderImpl final : public MTL::ComputeCommandEncoder, public EncoderBase {
public:
    using EncoderBase::EncoderBase;
    ArgumentTable mTable;
    ComputePipelineStateImpl* mPipeline = nullptr;
    Ref<MTL::ComputePipelineState> mPipelineRef;

private:
    void DropReferences() override;
};

class BlitEncoderImpl final : public MTL::BlitCommandEncoder, public EncoderBase {
public:
    using EncoderBase::EncoderBase;

private:
    void DropReferences() override {}
};

} // namespace metal_standin

const std::vector<unsigned char>& DispatchDataBytes(dispatch_data_t data);
