/*
 * Computes in the constructor from Options, while GenerateKey makes the key from the same Options
 * without computing the square. Static atomic counters, shared by all threads, record finished
 * constructions and living objects until ResetCounts zeroes them.
 */
#pragma once

// A cacheable value for the compute-cache tests: the square of a number, made slowly enough that
// threads meet in its computation, and counted.

#include "PluginBase/ComputeCache/Cacheable.h"
#include "PluginBase/ComputeCache/HasherBase.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

class Square final : public qe::CacheableBase {
public:
    struct Options final : qe::CacheableOptionsBase {
        int mInput = 0;
        bool mFail = false; // the computation throws
    };

    static Options Input(int input, bool fail = false)
    {
        Options options;
        options.mInput = input;
        options.mFail = fail;
        return options;
    }

    explicit Square(const Options& options)
        : mValue(options.mInput * options.mInput)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Throws before the counters move; the destructor does not run for an object whose
        // constructor threw, so sAlive stays balanced.
        if (options.mFail)
            throw std::runtime_error("square failed");
        ++sCreated;
        ++sAlive;
    }
    ~Square() override { --sAlive; }

    static std::string GetClassName() { return "test.square"; }
    static qe::ComputeKey GenerateKey(const qe::HasherBase& hasher, const Options& options)
    {
        qe::UniquePtr<qe::HasherBase::State> state = hasher.CreateState();
        // mFail stays out of the key: Input(3) and Input(3, true) get the same one.
        state->AddValue(options.mInput);
        return state->Finish();
    }
    uint64_t GetApproxSize() const override { return 1000; }

    // Call it with no Square alive: one that outlives the reset takes sAlive to -1.
    static void ResetCounts()
    {
        sCreated = 0;
        sAlive = 0;
    }

    inline static std::atomic<int> sCreated{0};
    inline static std::atomic<int> sAlive{0};

    const int mValue;
};
