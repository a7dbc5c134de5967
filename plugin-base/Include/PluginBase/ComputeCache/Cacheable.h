#pragma once

#include "PluginBase/ComputeCache/ComputeKey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qe {

class HasherBase;

// The arguments of one computation. A cacheable class T nests its own options type, T::Options,
// derived from this.
class CacheableOptionsBase {
public:
    virtual ~CacheableOptionsBase() = default;
};

// One cached value. The cache owns it and destroys it through this destructor.
class CacheableBase {
public:
    virtual ~CacheableBase() = default;
    // Reported to the host for its memory accounting; bytes.
    virtual uint64_t GetApproxSize() const = 0;
};

// What a cacheable class registers with the cache, under its class name. Its operations are
// called on any render thread at once and keep no state.
class CacheableCreatorBase {
public:
    virtual ~CacheableCreatorBase() = default;
    virtual std::string GetClassName() const = 0;
    // A new value; throws what the computation throws.
    virtual std::unique_ptr<CacheableBase> Create(const CacheableOptionsBase& options) const = 0;
    virtual ComputeKey GenerateKey(const HasherBase& hasher, const CacheableOptionsBase& options) const = 0;
};

// The creator of a class T that has a static GetClassName(), a static
// GenerateKey(const HasherBase&, const T::Options&) and a constructor from T::Options.
// Options of another type raise std::bad_cast.
template <class T>
class CacheableCreator final : public CacheableCreatorBase {
public:
    std::string GetClassName() const override { return T::GetClassName(); }

    std::unique_ptr<CacheableBase> Create(const CacheableOptionsBase& options) const override
    {
        return std::make_unique<T>(dynamic_cast<const typename T::Options&>(options));
    }

    ComputeKey GenerateKey(const HasherBase& hasher, const CacheableOptionsBase& options) const override
    {
        return T::GenerateKey(hasher, dynamic_cast<const typename T::Options&>(options));
    }
};

} // namespace qe
