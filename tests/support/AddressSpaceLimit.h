#pragma once

// Limits this process's address space, so that a test meets a shortage of memory where it wants
// one. Use it in a process of the test's own (a death test): the limit meets every thread.

#include <cstdint>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace brimlow::test {

// The address space this process takes now, in bytes.
inline uint64_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

// Limits the address space to its present size plus `headroom` bytes; the limit as it was is put
// back when the object goes.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(uint64_t headroom)
    {
        getrlimit(RLIMIT_AS, &mSaved);
        rlimit limit = mSaved;
        limit.rlim_cur = AddressSpaceInUse() + headroom;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &mSaved); }

    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit mSaved{};
};

} // namespace brimlow::test
