#pragma once

#include "Brimlow/Executor.h"

#include "PluginBase/AE/AEGP/IterateSuiteAE.h"

#include <optional>

// The host's threads for the splat model's work during one host call: the host's iterate suite,
// acquired for the life of the object; with a host that does not offer it, the calling thread
// alone. Made and used on the thread of the call; the effect starts no thread of its own.
class HostExecutor final : public splat::Executor {
public:
    HostExecutor();

    size_t ThreadCount() const override;
    // Throws qe::Exception when the host refuses the run.
    void Run(size_t count, const Task& task) const override;

private:
    std::optional<qe::AEGP::IterateSuiteAE> mSuite;
    size_t mThreads = 1;
};
