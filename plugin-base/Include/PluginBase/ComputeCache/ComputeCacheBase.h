#pragma once

#include "PluginBase/AE/Exception.h"
#include "PluginBase/ComputeCache/Cacheable.h"
#include "PluginBase/MakeUnique.h"

#include <string>
#include <typeinfo>

namespace qe {

class ComputeCacheBase;

// A value checked out of a compute cache. The value stays alive (the host evicts nothing checked
// out) until the result is destroyed, which checks it back in. Results move, never copy: only
// the last holder checks in. Destroy every result before its cache.
class ComputeCacheResultBase {
public:
    ComputeCacheResultBase() = default;
    ComputeCacheResultBase(ComputeCacheBase* cache, CacheableBase* value, void* receipt) noexcept;
    ComputeCacheResultBase(ComputeCacheResultBase&& other) noexcept;
    ComputeCacheResultBase& operator=(ComputeCacheResultBase&& other) noexcept;
    // A failed check-in is written with qe::WriteExceptionMessage; it never escapes.
    ~ComputeCacheResultBase();

    CacheableBase* GetValue() const noexcept { return mValue; }

private:
    void CheckinNow() noexcept;

    ComputeCacheBase* mCache = nullptr; // borrowed: the cache outlives its results
    CacheableBase* mValue = nullptr;    // borrowed: alive while the receipt is held
    void* mReceipt = nullptr;           // null once checked in or moved from
};

// A checked-out value of the cacheable class T.
template <class T>
class ComputeCacheResult : public ComputeCacheResultBase {
public:
    ComputeCacheResult() = default;

    // Throws std::bad_cast, after checking the value in again, when it is not a T.
    explicit ComputeCacheResult(ComputeCacheResultBase&& result)
        : ComputeCacheResultBase(std::move(result))
        , mTypedValue(&dynamic_cast<T&>(*GetValue()))
    {
    }

    T* Get() const noexcept { return mTypedValue; }
    T* operator->() const noexcept { return mTypedValue; }
    T& operator*() const noexcept { return *mTypedValue; }

private:
    T* mTypedValue = nullptr;
};

// The compute cache of one plug-in object: the host's (ComputeCacheAE) when the host offers one,
// otherwise the in-process ComputeCache. Classes are registered at global setup, before any
// render; afterwards any thread computes and checks out values at once.
class ComputeCacheBase {
public:
    virtual ~ComputeCacheBase() = default;

    // Takes the creator and registers its class name; a second registration of a name replaces
    // the first creator.
    virtual void RegisterCacheable(UniquePtr<CacheableCreatorBase> creator) = 0;
    // The value of the options' key, computed first when the cache holds none. Throws
    // qe::Exception 512 for an unregistered class, and what the computation or the host fails with.
    virtual ComputeCacheResultBase DoComputeIfNeededAndCheckout(const std::string& className,
                                                                const CacheableOptionsBase& options) = 0;
    // Whether a value of the options' key is held; computes nothing.
    virtual bool DoHasValue(const std::string& className, const CacheableOptionsBase& options) = 0;

    template <class T>
    ComputeCacheResult<T> ComputeIfNeededAndCheckout(const typename T::Options& options)
    {
        const std::string className = T::GetClassName();
        ComputeCacheResultBase result = DoComputeIfNeededAndCheckout(className, options);
        if (result.GetValue() == nullptr)
            QE_THROW(kErrInternalStructDamaged, "Failed to compute a cache value of type {}", className);
        return ComputeCacheResult<T>(std::move(result));
    }

    template <class T>
    bool HasValue(const typename T::Options& options)
    {
        return DoHasValue(T::GetClassName(), options);
    }

    // The host's cache when "AEGP Compute Cache" can be acquired, otherwise the in-process one.
    // Call inside a host call (global setup).
    static UniquePtr<ComputeCacheBase> Make();

protected:
    friend class ComputeCacheResultBase;
    // Returns a checked-out value; a null receipt does nothing.
    virtual void Checkin(ComputeCacheResultBase& result, void* receipt) = 0;
};

} // namespace qe
