#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace brimlow::host {

// Objects the host hands out and the plug-in must give back (effects, streams, render options):
// each handle is checked before use, and what is left shows a leak.
template <class T>
class LiveObjects {
public:
    template <class... Args>
    T* New(Args&&... args)
    {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T* result = object.get();
        const std::lock_guard lock(mMutex);
        mObjects.emplace(result, std::move(object));
        return result;
    }

    T* Find(const void* handle) const
    {
        const std::lock_guard lock(mMutex);
        const auto it = mObjects.find(handle);
        return it == mObjects.end() ? nullptr : it->second.get();
    }

    bool Dispose(const void* handle)
    {
        const std::lock_guard lock(mMutex);
        return mObjects.erase(handle) == 1;
    }

    size_t GetCount() const
    {
        const std::lock_guard lock(mMutex);
        return mObjects.size();
    }

private:
    mutable std::mutex mMutex;
    std::map<const void*, std::unique_ptr<T>> mObjects;
};

} // namespace brimlow::host
