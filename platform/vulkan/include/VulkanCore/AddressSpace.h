#pragma once

#include "VulkanCore/Settings.h"

#include <cstdint>

namespace vkcore {

// The address space that threads and the Vulkan device take, so that a limit on it (ulimit -v)
// is met before the driver runs out of memory: the driver does not check its allocations, and
// one it makes beyond the limit ends the process.

// The stack of every thread the C library starts: of the stack limit's size (ulimit -s), or 2 MiB
// when the stack is unlimited.
uint64_t ThreadStackBytes();

// What one thread takes at most: its stack, and the memory arena the C library may reserve for
// the thread's allocations (64 MiB on 64-bit systems).
uint64_t ThreadAddressSpace();

// The threads the driver starts with a device, as lavapipe does: its queue's thread, its shader
// cache's, and a rasterizer and a compute thread for each processor the process may run on (or
// for each of LP_NUM_THREADS), at most 32 of each. Drivers of real GPUs start fewer.
unsigned DriverThreads();

// The threads the validation layer starts with a device when it runs (BRIMLOW_GPU_VALIDATION):
// one that follows the work of the device's queue.
unsigned ValidationLayerThreads(const Settings& settings);

// What making the device adds to the address space: the driver's threads, the completion thread
// of one queue, and the driver's own memory (its compiled shaders, its allocations).
uint64_t DeviceAddressSpace();

// Throws vkcore::OutOfMemory, naming the limit, when the address-space limit leaves less room than
// DeviceAddressSpace() beside what the process already takes.
void CheckRoomForDevice();

} // namespace vkcore
