/*
 * Keeps the table of suites by name and version, and counts how often each is acquired and
 * released. Add and Remove set or clear the pointer, while Acquire and Release move the counts.
 * Every method takes the same mutex, so pointer and counts change together.
 */
#include "BrimlowHost/suites/SuiteRegistry.h"

namespace brimlow::host {

void SuiteRegistry::Add(const std::string& name, int32_t version, const void* suite)
{
    const std::lock_guard lock(mMutex);
    mEntries[{name, version}].suite = suite;
}

// Only the pointer is cleared. The entry keeps its counts, so a suite acquired before its removal
// can still be released, and GetOutstanding still includes it.
void SuiteRegistry::Remove(const std::string& name, int32_t version)
{
    const std::lock_guard lock(mMutex);
    mEntries[{name, version}].suite = nullptr;
}

SPErr SuiteRegistry::Acquire(const char* name, int32_t version, const void** suite)
{
    const std::lock_guard lock(mMutex);
    *suite = nullptr;
    if (name == nullptr)
        return kSPSuiteNotFoundError;
    const auto it = mEntries.find(Name(name, version));
    if (it == mEntries.end() || it->second.suite == nullptr)
        return kSPSuiteNotFoundError;
    ++it->second.acquired;
    *suite = it->second.suite;
    return kSPNoError;
}

SPErr SuiteRegistry::Release(const char* name, int32_t version)
{
    const std::lock_guard lock(mMutex);
    if (name == nullptr)
        return kSPSuiteNotFoundError;
    const auto it = mEntries.find(Name(name, version));
    // Releases never outnumber acquires: after two acquires and two releases, a third release gets
    // the not-found error.
    if (it == mEntries.end() || it->second.released >= it->second.acquired)
        return kSPSuiteNotFoundError;
    ++it->second.released;
    return kSPNoError;
}

int64_t SuiteRegistry::GetOutstanding() const
{
    const std::lock_guard lock(mMutex);
    int64_t outstanding = 0;
    for (const auto& [key, entry] : mEntries)
        outstanding += entry.acquired - entry.released;
    return outstanding;
}

int64_t SuiteRegistry::GetAcquireCount(const std::string& name, int32_t version) const
{
    const std::lock_guard lock(mMutex);
    const auto it = mEntries.find({name, version});
    return it == mEntries.end() ? 0 : it->second.acquired;
}

} // namespace brimlow::host
