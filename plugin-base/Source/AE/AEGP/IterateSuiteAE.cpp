/*
 * Acquires the host's iterate suite for the life of the object and passes work to it, to be run
 * over a number of iterations. Offered() tells beforehand whether the host has the suite; without
 * it the constructor throws.
 */
#include "PluginBase/AE/AEGP/IterateSuiteAE.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/HostSuiteAE.h"
#include "PluginBase/AE/ThreadContext.h"

namespace qe::AEGP {

bool IterateSuiteAE::Offered()
{
    return HostOffersSuiteAE(kAEGPIterateSuite, kAEGPIterateSuiteVersion1);
}

IterateSuiteAE::IterateSuiteAE()
{
    const void* suite = nullptr;
    const SPErr result = InData()->pica_basicP->AcquireSuite(kAEGPIterateSuite, kAEGPIterateSuiteVersion1, &suite);
    // Success with a null suite also counts as failure. Since the result then holds no error,
    // kErrBadCallbackParam is thrown in its place.
    if (result != kSPNoError || suite == nullptr)
        QE_THROW(result != kSPNoError ? result : kErrBadCallbackParam, "Failed to acquire suite AEGP Iterate Suite");
    mSuite = static_cast<AEGP_IterateSuite1*>(const_cast<void*>(suite));
}

IterateSuiteAE::~IterateSuiteAE()
{
    ReleaseSuiteAE(kAEGPIterateSuite, kAEGPIterateSuiteVersion1);
}

A_long IterateSuiteAE::GetNumThreads() const
{
    A_long threads = 0;
    QE_CHECK_AE(mSuite->AEGP_GetNumThreads(&threads));
    return threads;
}

void IterateSuiteAE::IterateGeneric(A_long iterations, void* refcon, Callback callback) const
{
    QE_CHECK_AE(mSuite->AEGP_IterateGeneric(iterations, refcon, callback));
}

} // namespace qe::AEGP
