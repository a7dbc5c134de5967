#include "ProcessLimits.h"

#include "BrimlowHost/ThreadPool.h"
#include "VulkanCore/AddressSpace.h"
#include "VulkanCore/Threads.h"

#include <fmt/format.h>

#include <sys/resource.h>

namespace brimlow::cli {

namespace {

constexpr uint64_t kKiB = uint64_t{1} << 10;
constexpr uint64_t kMiB = uint64_t{1} << 20;

// The program and the libraries it starts with, its command line and help.
constexpr uint64_t kProgramBytes = 64 * kMiB;
// The libraries a command loads: the plug-ins, the Vulkan loader, the driver and its compiler.
constexpr uint64_t kLoadedLibrariesBytes = 256 * kMiB;
// The work of a command beside the driver: the project, the effect's parameters and scripts, the
// models and images of small inputs.
constexpr uint64_t kWorkBytes = 64 * kMiB;

// The program's command line and help on the main thread; a command's thread that takes the
// termination signals walks a folder with a 16 KiB buffer on its stack.
constexpr uint64_t kProgramStackBytes = 64 * kKiB;
// The plug-ins' work on the main thread and on the pool's: the driver's shader compiler, the
// effect's scripts, JSON files as deeply nested as they may be.
constexpr uint64_t kCommandStackBytes = 256 * kKiB;

// The standard streams; a command also opens plug-ins, models, fonts, its outputs and their
// partial files, and the driver its shader cache, a few at a time.
constexpr uint64_t kProgramOpenFiles = 3;
constexpr uint64_t kCommandOpenFiles = 16;

// The threads the GPU device starts: the driver's, and the completion thread of the one queue the
// program draws on.
unsigned DeviceThreads()
{
    return vkcore::DriverThreads() + 1;
}

// The soft limit of a resource; nothing when it is unlimited.
std::optional<uint64_t> Limit(int resource)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<uint64_t>(limit.rlim_cur);
}

} // namespace

ProcessNeeds ProgramNeeds()
{
    return {.addressSpace = kProgramBytes, .stack = kProgramStackBytes, .openFiles = kProgramOpenFiles, .threads = 1};
}

ProcessNeeds CommandNeeds()
{
    const uint64_t poolWorkers = host::ThreadPool::MachineThreads() - 1;
    const uint64_t deviceThreads = DeviceThreads();
    // The signal thread's walk makes no allocation: its stack alone.
    return {.addressSpace = kProgramBytes + vkcore::ThreadStackBytes() + kLoadedLibrariesBytes + kWorkBytes +
                            poolWorkers * vkcore::ThreadAddressSpace() + vkcore::DeviceAddressSpace(),
            .stack = kCommandStackBytes,
            .openFiles = kCommandOpenFiles,
            .threads = 2 + poolWorkers + deviceThreads};
}

std::optional<std::string> LimitBelow(const ProcessNeeds& needs)
{
    if (const auto stack = Limit(RLIMIT_STACK); stack && *stack < needs.stack)
        return fmt::format("the stack limit (ulimit -s) is {} KiB, below the {} KiB it needs", *stack / kKiB,
                           needs.stack / kKiB);
    if (const auto space = Limit(RLIMIT_AS); space && *space < needs.addressSpace) {
        // The main thread's stack is the process's own: only other threads' are reckoned.
        const std::string reckoning =
            needs.threads > 1 ? fmt::format(" on this machine ({} threads, each with a stack of {} KiB)", needs.threads,
                                            vkcore::ThreadStackBytes() / kKiB)
                              : "";
        return fmt::format("the address space limit (ulimit -v) is {} KiB, below the {} KiB it needs{}", *space / kKiB,
                           (needs.addressSpace + kKiB - 1) / kKiB, reckoning);
    }
    if (const auto files = Limit(RLIMIT_NOFILE); files && *files < needs.openFiles)
        return fmt::format("the open file limit (ulimit -n) is {}, below the {} files it needs", *files,
                           needs.openFiles);
    return std::nullopt;
}

unsigned CommandLeastThreads()
{
    // The signal thread, the GPU device's, and the validation layer's when it runs.
    return 1 + DeviceThreads() + vkcore::ValidationLayerThreads(vkcore::Settings::FromEnvironment());
}

std::optional<std::string> ThreadsBelow(unsigned threads)
{
    if (const auto failure = vkcore::TryStartingThreads(threads))
        return fmt::format("the {} threads a command needs beside its main one cannot be started: {}", threads,
                           *failure);
    return std::nullopt;
}

} // namespace brimlow::cli
