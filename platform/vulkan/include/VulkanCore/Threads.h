#pragma once

// Threads under the limit of processes (ulimit -u). It counts every process and thread of the
// user, not the process's own, so what is left cannot be reckoned: threads a piece of work cannot
// go without are tried, or started, before the work begins, and a thread that cannot be started
// is named with that limit.

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vkcore {

// Why a thread could not be started, from the error its start gave (std::system_error's code): the
// system's text, and the limit of processes when that is what refused it ("Resource temporarily
// unavailable; the user's processes and threads are limited to 16 (ulimit -u)"). The threads that
// took the room may be another program's, ended by the time this looks: the limit is named for
// EAGAIN under a finite limit, for a user other than root, unless the thread's stack cannot be had
// now, the system's threads or process ids (threads-max, pid_max) are all taken, or a control
// group of the process is at its pids.max.
std::string ThreadStartFailure(int error);

// Why `count` more threads cannot run at once now, in ThreadStartFailure's words; nothing when they
// can. Found by starting them, each waiting until all have started, then ending them; they take
// no memory arena and little stack, and the system has let them go when this returns.
std::optional<std::string> TryStartingThreads(unsigned count);

// A thread started ahead of its work and parked until Run gives it the work: for work that must
// have a thread later, when others (a driver that starts as many as it can get) may take all that
// is left before then.
class ReservedThread {
public:
    ReservedThread(); // throws std::system_error when no thread can be started
    ~ReservedThread(); // ends and joins the parked thread when Run was not called
    ReservedThread(const ReservedThread&) = delete;
    ReservedThread& operator=(const ReservedThread&) = delete;

    // The parked thread, now running `work` (not empty); an empty thread on any later call.
    std::thread Run(std::function<void()> work);

private:
    std::mutex mLock;
    std::promise<std::function<void()>> mWork;
    std::thread mThread;
};

} // namespace vkcore
