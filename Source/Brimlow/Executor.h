#pragma once

#include <cstddef>
#include <functional>

namespace splat {

// Threads lent by the caller of the splat model for one call: the host's inside the effect, the
// program's own pool in a program. The splat model starts no thread of its own.
class Executor {
public:
    virtual ~Executor() = default;

    // The threads a run may use at once, the calling thread among them; at least 1.
    virtual size_t ThreadCount() const = 0;

    // Calls task(i) once for each i in [0, count), on up to ThreadCount() threads at once (the
    // calling thread possibly among them), and returns when every call has returned. A task must
    // not throw. Throws when the threads cannot be had; some calls may have run then, and the
    // caller does the rest of the work itself (ParallelFor does).
    using Task = std::function<void(size_t i)>;
    virtual void Run(size_t count, const Task& task) const = 0;
};

// Runs every call on the calling thread, one after the other.
const Executor& CallingThread();

} // namespace splat
