#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/Descriptors.h"
#include "PluginBase/Render/Font.h"
#include "PluginBase/Render/ObjectWithName.h"
#include "PluginBase/Render/Resources.h"
#include "PluginBase/Render/ShaderCompiler.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace qe::render {

class Render;
class FrameworkCache;
struct PluginBaseCache;

// The effect derives its per-device, per-thread renderer cache from it.
class DeviceCache {
public:
    virtual ~DeviceCache() = default;
};

// One GPU: the factory of every GPU object, and, for every thread that uses it, that thread's
// context. Owned by the Render; lives from the render's construction to its destruction.
// Factory operations may be called from any thread; each returns an independent object.
class Device : public ObjectWithName {
public:
    // One thread's state on this device; used only by that thread.
    struct Context {
        Context();
        ~Context();
        Context(Context&&) = delete;

        // Destroyed in reverse order: the caches first, the queue last (ranges taken from the
        // heaps must be released before their heap).
        UniquePtr<CommandQueue> mCommandQueue;
        UniquePtr<DescriptorHeap> mResourceHeap;
        UniquePtr<DescriptorHeap> mRenderTargetHeap;
        UniquePtr<DescriptorHeap> mSamplerHeap;
        UniquePtr<DeviceCache> mDeviceCache;
        UniquePtr<FrameworkCache> mFrameworkCache;
    };

    ~Device() override;

    virtual UniquePtr<RootSignature> CreateRootSignature(const std::string& name) = 0;
    virtual UniquePtr<Buffer> CreateBuffer(const std::string& name, int32_t size, ResourceHeapType heapType,
                                           BufferState state, BufferFlags flags) = 0;
    virtual UniquePtr<Texture> CreateTexture(const std::string& name, const TextureDescription& description,
                                             ResourceHeapType heapType, TextureState state) = 0;
    // The framework's own sampler, which only holds its description: a back end that binds
    // native sampler objects makes those instead.
    virtual UniquePtr<Sampler> CreateSampler(const std::string& name, const SamplerDescription& description);
    virtual UniquePtr<ShaderLibrary> CreateShaderLibraryFromSource(const std::string& name, const std::string& source,
                                                                   const std::map<ShaderType, ShaderCompileOptions>& options) = 0;
    // Throws "Failed to get embedded shader \"{}\"" for a name the registry lacks.
    virtual UniquePtr<ShaderLibrary> CreateShaderLibraryWithName(const std::string& name) = 0;
    virtual UniquePtr<DescriptorHeap> CreateDescriptorHeap(const std::string& name, DescriptorHeapType type,
                                                           int32_t count) = 0;
    // size 0: the rest of the buffer from the offset.
    virtual void CreateConstantBufferView(DescriptorRange& range, int32_t index, Buffer& buffer, int32_t offset,
                                          int32_t size) = 0;
    // stride 0: a raw buffer of 32-bit words.
    virtual void CreateShaderResourceBufferView(DescriptorRange& range, int32_t index, Buffer& buffer,
                                                int32_t firstElement, int32_t numElements, int32_t stride) = 0;
    virtual void CreateUnorderedAccessBufferView(DescriptorRange& range, int32_t index, Buffer& buffer,
                                                 int32_t firstElement, int32_t numElements, int32_t stride) = 0;
    virtual void CreateTextureView(DescriptorRange& range, int32_t index, Texture& texture) = 0;
    virtual void CreateUnorderedAccessTextureView(DescriptorRange& range, int32_t index, Texture& texture) = 0;
    virtual void CreateSamplerView(DescriptorRange& range, int32_t index, Sampler& sampler) = 0;
    virtual void CreateRenderTargetView(DescriptorRange& range, int32_t index, Texture& texture) = 0;
    virtual UniquePtr<GraphicsPipelineState> CreateGraphicsPipelineState(const std::string& name,
                                                                         const GraphicsPipelineDescription& description) = 0;
    virtual UniquePtr<ComputePipelineState> CreateComputePipelineState(const std::string& name,
                                                                       const ComputePipelineDescription& description) = 0;
    // Frame capture for the platform's GPU debugger; none unless the back end offers one.
    virtual bool CapturingAvailable() const { return false; }
    virtual void StartCapturing() {}
    virtual void EndCapturing() {}
    virtual UniquePtr<CommandQueue> CreateCommandQueue(const std::string& name) = 0;

    // The calling thread's context, made on its first call (queue "Thread {id}" and three
    // descriptor heaps sized by the render's heap sizes at that moment). Thread-safe.
    Context& GetCurrentThreadContext();
    // The calling thread's framework cache of this device, made on first use.
    PluginBaseCache& GetPluginBaseCache();

    // The named system font at `size` pixels with `atlasSize`-texel atlas slices, for drawing
    // with the heaps given (a thread context's).
    UniquePtr<Font> CreateSystemFont(DescriptorHeap& resourceHeap, DescriptorHeap& samplerHeap,
                                     const std::string& name, int32_t size, int32_t atlasSize);

    Render& GetRender() const { return mRender; }
    int32_t GetMaxTextureSize() const { return mMaxTextureSize; }
    // Lowers the largest texture edge, and with it the frame's tile edge, to `edge` (never raises
    // it; a value below 1 changes nothing): for tests that tile small frames on a platform whose
    // limit is fixed (Direct3D 12's 16384). Not while the device draws.
    void LowerMaxTextureSize(int32_t edge);
    bool GetWaveOperationsSupported() const { return mWaveOperationsSupported; }

protected:
    Device(std::string name, Render& render);
    // For a back end whose native device must outlive the contexts: destroys them now.
    void DestroyContexts();
    // For a back end that must act on every thread's context before the contexts go, when no
    // thread uses the device any more.
    template <class Visit>
    void ForEachContext(const Visit& visit)
    {
        std::lock_guard lock(mContextsMutex);
        for (auto& [thread, context] : mContexts)
            visit(context);
    }

    int32_t mMaxTextureSize = 0;
    bool mWaveOperationsSupported = false;

private:
    Render& mRender;
    // Before the contexts: their fonts must go before the library that made them.
    FontManager mFontManager;
    std::mutex mContextsMutex;
    // Node-based: a reference to a context stays valid while the device lives.
    std::unordered_map<std::thread::id, Context> mContexts;
};

} // namespace qe::render
