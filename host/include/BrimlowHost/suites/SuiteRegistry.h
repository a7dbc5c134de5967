#pragma once

#include "ae/Basic.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace brimlow::host {

// The host's table of suites by name and version, behind the basic suite the plug-ins get.
// Counts acquisitions and releases so that tests can check that every suite was given back.
class SuiteRegistry {
public:
    void Add(const std::string& name, int32_t version, const void* suite);
    // Takes a suite out of the table: the host then behaves as one that does not offer it.
    void Remove(const std::string& name, int32_t version);

    SPErr Acquire(const char* name, int32_t version, const void** suite);
    SPErr Release(const char* name, int32_t version);

    // Suites acquired and not yet released.
    int64_t GetOutstanding() const;
    int64_t GetAcquireCount(const std::string& name, int32_t version) const;

private:
    using Key = std::pair<std::string, int32_t>;
    // Looked up by a name the plug-in gives without copying it: an acquisition or a release
    // allocates nothing, so that neither fails where memory runs out.
    using Name = std::pair<std::string_view, int32_t>;
    struct KeyOrder {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return Name(a.first, a.second) < Name(b.first, b.second);
        }
    };
    struct Entry {
        const void* suite = nullptr;
        int64_t acquired = 0;
        int64_t released = 0;
    };
    mutable std::mutex mMutex;
    std::map<Key, Entry, KeyOrder> mEntries;
};

} // namespace brimlow::host
