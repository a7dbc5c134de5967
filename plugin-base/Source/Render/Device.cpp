/*
 * Keeps a device's texture size limit, a few simple factories and one context per thread. A
 * context bundles a command queue, three descriptor heaps and a lazily made cache;
 * GetCurrentThreadContext builds it on a thread's first request and finds it again by thread id.
 * mContextsMutex guards the map and the making of a context, not the use of one after it is
 * returned.
 */
#include "PluginBase/Render/Device.h"

#include "PluginBase/Render/DeviceCaches.h"
#include "PluginBase/Render/Render.h"

#include <sstream>

namespace qe::render {

Device::Context::Context() = default;
Device::Context::~Context() = default;

Device::Device(std::string name, Render& render) : ObjectWithName(std::move(name)), mRender(render)
{
}

void Device::LowerMaxTextureSize(int32_t edge)
{
    // The limit only goes down: after 4096, a call with 8192 changes nothing, and zero or negative
    // edges are ignored.
    if (edge > 0 && edge < mMaxTextureSize)
        mMaxTextureSize = edge;
}

UniquePtr<Sampler> Device::CreateSampler(const std::string& name, const SamplerDescription& description)
{
    return MakeUnique<Sampler>(name, description);
}

Device::~Device()
{
    // Contexts go first: their caches may hold objects made through this device.
    mContexts.clear();
}

void Device::DestroyContexts()
{
    // References handed out earlier dangle after this, so no thread may still be using its
    // context.
    std::lock_guard lock(mContextsMutex);
    mContexts.clear();
}

Device::Context& Device::GetCurrentThreadContext()
{
    const std::thread::id thread = std::this_thread::get_id();
    std::lock_guard lock(mContextsMutex);
    // The sampler heap is made last, so its presence proves that the queue and the other two heaps
    // exist.
    if (auto it = mContexts.find(thread); it != mContexts.end() && it->second.mSamplerHeap)
        return it->second;

    // A context whose making failed half-way is completed here on the thread's next call, so
    // that no caller ever gets one without its queue and three heaps.
    Context& context = mContexts.try_emplace(thread).first->second;
    if (!context.mCommandQueue) {
        std::ostringstream name;
        name << "Thread " << thread;
        context.mCommandQueue = CreateCommandQueue(name.str());
    }
    if (!context.mResourceHeap)
        context.mResourceHeap =
            CreateDescriptorHeap("PluginBase_CB_SR_UA_Heap", DescriptorHeapType::CbvSrvUav, mRender.mCbvSrvUavHeapSize);
    if (!context.mRenderTargetHeap)
        context.mRenderTargetHeap =
            CreateDescriptorHeap("PluginBaseRenderTargetHeap", DescriptorHeapType::RenderTarget, mRender.mRenderTargetHeapSize);
    if (!context.mSamplerHeap)
        context.mSamplerHeap =
            CreateDescriptorHeap("PluginBaseSamplerHeap", DescriptorHeapType::Sampler, mRender.mSamplerHeapSize);
    return context;
}

UniquePtr<Font> Device::CreateSystemFont(DescriptorHeap& resourceHeap, DescriptorHeap& samplerHeap,
                                         const std::string& name, int32_t size, int32_t atlasSize)
{
    return mFontManager.CreateSystemFont(*this, resourceHeap, samplerHeap, name, size, atlasSize);
}

PluginBaseCache& Device::GetPluginBaseCache()
{
    Context& context = GetCurrentThreadContext();
    // Runs outside the lock, since the context belongs to the calling thread.
    if (!context.mFrameworkCache)
        context.mFrameworkCache = MakeUnique<FrameworkCache>();
    if (!context.mFrameworkCache->mPluginBaseCache)
        context.mFrameworkCache->mPluginBaseCache = MakeUnique<PluginBaseCache>();
    return *context.mFrameworkCache->mPluginBaseCache;
}

} // namespace qe::render
