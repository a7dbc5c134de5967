#pragma once

// The program's threads lent to the splat model: a pool that belongs to the program (the host's,
// when the program runs one, or one of its own).

#include "BrimlowHost/ThreadPool.h"

#include "Brimlow/Executor.h"

namespace brimlow::cli {

class PoolExecutor final : public splat::Executor {
public:
    explicit PoolExecutor(host::ThreadPool& pool) : mPool(pool) {}

    size_t ThreadCount() const override { return mPool.ThreadCount(); }
    void Run(size_t count, const Task& task) const override
    {
        mPool.Run(count, [&](size_t i, size_t) { task(i); });
    }

private:
    host::ThreadPool& mPool;
};

} // namespace brimlow::cli
