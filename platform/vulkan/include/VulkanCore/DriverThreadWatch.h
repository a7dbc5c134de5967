#pragma once

// The thread starts of the Vulkan driver, seen where the driver makes them. lavapipe starts its
// threads inside vkCreateDevice through pthread_create, and makes the device with the threads it
// got when some cannot start: such a device never finishes a draw. The limit of processes
// (ulimit -u) counts every process and thread of the user, so threads tried before the driver
// starts its own may find the room taken by another program by then: only the starts themselves
// tell whether the driver got them all. lavapipe's threads each take a memory arena as they start,
// for which the C library maps twice the arena's size for a moment: many at once could pass the
// address space the device is reckoned for (ulimit -v), so the starts are paced to take them one
// at a time.

#include <mutex>
#include <optional>
#include <vector>

namespace vkcore {

// While it lives, the calls to pthread_create of every Vulkan driver loaded in the process (each
// library that exports vk_icdGetInstanceProcAddr) go through the watch, which keeps the error of
// the first start that failed: their entries in the driver's global offset table point at the
// watch, and are put back when it goes. A start returns once the thread has taken the memory arena
// the C library gives it (ThreadAddressSpace), so that the driver's threads take theirs one at a
// time and have all taken them when the driver goes on. One watch at a time in the process: a
// second waits until the first has gone. A driver that starts threads otherwise is not watched.
class DriverThreadWatch {
public:
    DriverThreadWatch();
    ~DriverThreadWatch();
    DriverThreadWatch(const DriverThreadWatch&) = delete;
    DriverThreadWatch& operator=(const DriverThreadWatch&) = delete;

    // The error (pthread_create's) of the first of the drivers' thread starts that failed while
    // this watch lived; nothing when every one started.
    std::optional<int> Failure() const;

    // The threads the drivers started while watched, over the process's life.
    static unsigned StartedEver();

private:
    struct Entry {
        void** mAddress;
        void* mOriginal;
        bool mReadOnly; // in the part of the library the dynamic linker leaves read-only (RELRO)
    };

    std::unique_lock<std::mutex> mOnly;
    std::vector<Entry> mEntries;
};

} // namespace vkcore
