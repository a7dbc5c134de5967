#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace brimlow::host {

// What the host was asked to show or record, in order: messages of calls, undo groups, scripts.
class HostLog {
public:
    void Add(std::string entry);
    std::vector<std::string> GetEntries() const;
    void Clear();

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mEntries;
};

} // namespace brimlow::host
