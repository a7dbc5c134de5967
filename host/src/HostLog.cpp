/*
 * Keeps log entries in order of arrival under one mutex; readers get a copy that later changes
 * leave alone.
 */
#include "BrimlowHost/HostLog.h"

namespace brimlow::host {

void HostLog::Add(std::string entry)
{
    const std::lock_guard lock(mMutex);
    mEntries.push_back(std::move(entry));
}

std::vector<std::string> HostLog::GetEntries() const
{
    const std::lock_guard lock(mMutex);
    return mEntries;
}

void HostLog::Clear()
{
    const std::lock_guard lock(mMutex);
    mEntries.clear();
}

} // namespace brimlow::host
