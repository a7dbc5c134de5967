#include "Brimlow/ParallelFor.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace splat {

size_t WorkerCount()
{
    static const size_t count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

void ParallelFor(size_t count, size_t grain, const std::function<void(size_t begin, size_t end)>& body)
{
    if (count == 0)
        return;
    grain = std::max<size_t>(grain, 1);
    const size_t workers = std::min(WorkerCount(), (count + grain - 1) / grain);
    if (workers <= 1) {
        body(0, count);
        return;
    }
    // About four pieces per thread: small enough to balance, large enough to keep overhead low.
    const size_t pieceSize = std::max(grain, (count + workers * 4 - 1) / (workers * 4));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorMutex;
    const auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const size_t begin = next.fetch_add(pieceSize, std::memory_order_relaxed);
            if (begin >= count)
                return;
            try {
                body(begin, std::min(begin + pieceSize, count));
            } catch (...) {
                const std::lock_guard lock(errorMutex);
                if (!firstError)
                    firstError = std::current_exception();
                failed = true;
            }
        }
    };
    // A thread the system cannot make (no memory for its stack, a thread limit) is done
    // without: the threads made so far and the calling thread share the pieces.
    std::vector<std::jthread> threads;
    try {
        threads.reserve(workers - 1);
        for (size_t i = 1; i < workers; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    work();
    threads.clear(); // joins
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace splat
