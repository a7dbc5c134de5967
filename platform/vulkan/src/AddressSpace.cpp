#include "VulkanCore/AddressSpace.h"

#include "VulkanCore/Error.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace vkcore {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The largest arena the C library reserves for a thread's allocations: twice the largest mmap
// threshold on 64-bit systems.
constexpr uint64_t kThreadArenaBytes = 64 * kMiB;

// lavapipe's rasterizer threads, and its compute threads, are as many as the processors the
// process may run on (none for one processor), or LP_NUM_THREADS, and never more than this.
constexpr long kMaxRasterizerThreads = 32;

// What the driver allocates beside its threads' stacks and arenas: compiled shaders, command
// bins, the objects of a frame, and an arena being made (which maps twice its size at first; the
// driver's threads make theirs one at a time, DriverThreadWatch).
constexpr uint64_t kDriverMemoryBytes = 128 * kMiB;

long RasterizerThreads()
{
    cpu_set_t processors;
    long count = sched_getaffinity(0, sizeof(processors), &processors) == 0
                     ? CPU_COUNT(&processors)
                     : static_cast<long>(std::thread::hardware_concurrency());
    count = count > 1 ? count : 0;
    if (const char* asked = std::getenv("LP_NUM_THREADS"); asked != nullptr && *asked != '\0') {
        char* end = nullptr;
        const long number = std::strtol(asked, &end, 0);
        if (end != asked)
            count = number;
    }
    return std::clamp(count, 0L, kMaxRasterizerThreads);
}

// The address space the process takes now.
uint64_t AddressSpaceInUse()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    unsigned long long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

uint64_t ThreadStackBytes()
{
    size_t stack = 0;
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &stack);
        pthread_attr_destroy(&defaults);
    }
    return stack;
}

uint64_t ThreadAddressSpace()
{
    return ThreadStackBytes() + kThreadArenaBytes;
}

unsigned DriverThreads()
{
    return static_cast<unsigned>(2 + 2 * RasterizerThreads());
}

unsigned ValidationLayerThreads(const Settings& settings)
{
    return settings.mValidation ? 1 : 0;
}

uint64_t DeviceAddressSpace()
{
    return (DriverThreads() + 1) * ThreadAddressSpace() + kDriverMemoryBytes;
}

void CheckRoomForDevice()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    const uint64_t used = AddressSpaceInUse();
    const uint64_t needed = DeviceAddressSpace();
    if (used + needed <= limit.rlim_cur)
        return;
    throw OutOfMemory(fmt::format("The Vulkan device needs {} KiB of address space for its driver's {} threads and "
                                  "memory, more than the {} KiB that the address space limit (ulimit -v {}) leaves",
                                  needed >> 10, DriverThreads(),
                                  (limit.rlim_cur - std::min<uint64_t>(used, limit.rlim_cur)) >> 10, limit.rlim_cur >> 10));
}

} // namespace vkcore
