#pragma once

#include "ae/AEGPSuites.h"

namespace qe::AEGP {

// The host's AEGP Iterate Suite for one host call: acquired when made and released when
// destroyed, on the thread of the call. The host runs the iterations on threads it owns.
class IterateSuiteAE {
public:
    // Whether the host of the current call offers the suite.
    static bool Offered();

    // Throws qe::Exception with the host's code when the suite is not offered.
    IterateSuiteAE();
    ~IterateSuiteAE();

    IterateSuiteAE(const IterateSuiteAE&) = delete;
    IterateSuiteAE& operator=(const IterateSuiteAE&) = delete;

    // The threads an iteration run may use at once, the calling thread among them.
    A_long GetNumThreads() const;

    // Calls callback(refcon, thread index, i, iterations) for each i in [0, iterations) on the
    // host's threads and returns when every call has returned. Throws qe::Exception with the
    // host's code when the host refuses the run or a call returned an error. The callback must
    // not throw: no exception may cross the host.
    using Callback = A_Err (*)(void* refcon, A_long threadIndex, A_long i, A_long iterations);
    void IterateGeneric(A_long iterations, void* refcon, Callback callback) const;

private:
    AEGP_IterateSuite1* mSuite = nullptr;
};

} // namespace qe::AEGP
