/*
 * Stores computed values in the host's compute cache, or picks a cache of the plug-in's own when
 * the host lacks that suite. A creator is registered per class name; a lookup then wraps the
 * hasher, that creator and the caller's options in one record, which the host hands back to the
 * callbacks for making the key and the value. The host owns the values and frees them through a
 * callback. A computed value is returned with a receipt, which keeps it checked out until Checkin
 * gives it back.
 */
#include "PluginBase/ComputeCache/AE/ComputeCacheAE.h"

#include "PluginBase/AE/HostSuiteAE.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/ComputeCache/ComputeCache.h"

#include <cstring>

namespace qe {

namespace {

// The host's callbacks. They run on the thread that asked the host for a value; no exception may
// cross into the host, so each failure becomes the host error 1.
using OptionsRecord = ComputeCacheAE::OptionsAE;

// The options pointer must be a record from MakeOptions. The key's bytes are copied as they are,
// so ComputeKey has to stay trivially copyable and no larger than the host's key.
A_Err GenerateKeyAE(AEGP_CCComputeOptionsRefconP options, AEGP_CCComputeKeyP key) noexcept
{
    try {
        const auto& record = *static_cast<const OptionsRecord*>(options);
        const ComputeKey computed = record.mCreator->GenerateKey(*record.mHasher, *record.mOptions);
        std::memcpy(key, &computed, sizeof(computed));
        return A_Err_NONE;
    } catch (...) {
        return A_Err_GENERIC;
    }
}

// Releasing the pointer hands the value to the host, and DeleteValueAE destroys it later. The size
// and delete callbacks cast the untyped pointer to CacheableBase, so that is the type that must be
// stored.
A_Err ComputeAE(AEGP_CCComputeOptionsRefconP options, AEGP_CCComputeValueRefconP* value) noexcept
{
    try {
        const auto& record = *static_cast<const OptionsRecord*>(options);
        *value = record.mCreator->Create(*record.mOptions).release();
        return A_Err_NONE;
    } catch (...) {
        return A_Err_GENERIC;
    }
}

// There is no way to return an error here, so a failure counts as size 0, like a null value.
size_t ApproxSizeAE(AEGP_CCComputeValueRefconP value) noexcept
{
    try {
        return value == nullptr ? 0 : static_cast<size_t>(static_cast<const CacheableBase*>(value)->GetApproxSize());
    } catch (...) {
        return 0;
    }
}

void DeleteValueAE(AEGP_CCComputeValueRefconP value) noexcept
{
    delete static_cast<CacheableBase*>(value);
}

// The order is that of the host's structure: key, compute, size, delete.
const AEGP_ComputeCacheCallbacks kCallbacks = {GenerateKeyAE, ComputeAE, ApproxSizeAE, DeleteValueAE};

} // namespace

UniquePtr<ComputeCacheBase> ComputeCacheBase::Make()
{
    // Asked first because the constructor throws when the suite cannot be acquired.
    if (ComputeCacheAE::Available())
        return MakeUnique<ComputeCacheAE>();
    return MakeUnique<ComputeCache>(HasherBase::Make());
}

// Needs a current thread context, since InData() throws without one. The acquired suite is given
// back in the destructor.
ComputeCacheAE::ComputeCacheAE()
    : mHasher(HasherBase::Make())
{
    const SPErr result = InData()->pica_basicP->AcquireSuite(kAEGPComputeCacheSuite, kAEGPComputeCacheSuiteVersion1,
                                                             reinterpret_cast<const void**>(&mComputeCache));
    if (result != kSPNoError || mComputeCache == nullptr)
        QE_THROW(result, "Failed to acquire suite AEGP Compute Cache");
}

ComputeCacheAE::~ComputeCacheAE()
{
    // Classes are unregistered while their creators still exist, and the suite goes last because
    // the loop calls through it.
    for (const auto& [className, creator] : mCreators)
        mComputeCache->AEGP_ClassUnregister(className.c_str());
    mCreators.clear();
    ReleaseSuiteAE(kAEGPComputeCacheSuite, kAEGPComputeCacheSuiteVersion1);
}

bool ComputeCacheAE::Available()
{
    return HostOffersSuiteAE(kAEGPComputeCacheSuite, kAEGPComputeCacheSuiteVersion1);
}

void ComputeCacheAE::RegisterCacheable(UniquePtr<CacheableCreatorBase> creator)
{
    const std::string className = creator->GetClassName();
    const AEGP_ComputeCacheCallbacks cb = kCallbacks;
    // The host is asked first: if it refuses, the check fails before the map changes. The name was
    // copied earlier because the creator is moved away below, and a second creator of the same
    // name replaces the first.
    QE_CHECK_AE(mComputeCache->AEGP_ClassRegister(className.c_str(), &cb));
    mCreators.insert_or_assign(className, std::move(creator));
}

// The record holds plain pointers, so it is good only while the creator stays registered and the
// caller's options live. An unregistered class throws before the host is called.
ComputeCacheAE::OptionsAE ComputeCacheAE::MakeOptions(const std::string& className,
                                                      const CacheableOptionsBase& options) const
{
    const auto found = mCreators.find(className);
    if (found == mCreators.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to compute a cache value of unregistered type {}", className);
    return OptionsAE{mHasher.get(), found->second.get(), &options};
}

ComputeCacheResultBase ComputeCacheAE::DoComputeIfNeededAndCheckout(const std::string& className,
                                                                    const CacheableOptionsBase& options)
{
    OptionsAE optionsAE = MakeOptions(className, options);
    AEGP_CCCheckoutReceiptP receipt = nullptr;
    // Passing true makes the host wait when another thread is already computing the same value.
    QE_CHECK_AE(mComputeCache->AEGP_ComputeIfNeededAndCheckout(
        className.c_str(), &optionsAE, true, &receipt));
    if (receipt == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Failed to compute a cache value of type {}", className);
    // A receipt whose value cannot be read is checked in again: nobody else could.
    struct ReceiptGuard {
        const AEGP_ComputeCacheSuite1* mSuite;
        AEGP_CCCheckoutReceiptP mReceipt;
        ~ReceiptGuard()
        {
            if (mReceipt != nullptr)
                mSuite->AEGP_CheckinComputeReceipt(mReceipt);
        }
    } guard{mComputeCache, receipt};
    AEGP_CCComputeValueRefconP refcon = nullptr;
    QE_CHECK_AE(mComputeCache->AEGP_GetReceiptComputeValue(receipt, &refcon));
    // From here the result carries the receipt; leaving the guard armed would check it in twice.
    guard.mReceipt = nullptr;
    return ComputeCacheResultBase(this, static_cast<CacheableBase*>(refcon), receipt);
}

// Looks without computing: a value missing or still being computed counts as absent. A receipt
// obtained is checked in at once, so true does not promise that the value stays cached.
bool ComputeCacheAE::DoHasValue(const std::string& className, const CacheableOptionsBase& options)
{
    OptionsAE optionsAE = MakeOptions(className, options);
    AEGP_CCCheckoutReceiptP receipt = nullptr;
    const A_Err result = mComputeCache->AEGP_CheckoutCached(className.c_str(), &optionsAE, &receipt);
    if (result == A_Err_NOT_IN_CACHE_OR_COMPUTE_PENDING)
        return false;
    if (result != A_Err_NONE)
        QE_THROW(result, "Failed to checkout a cached value");
    if (receipt != nullptr)
        mComputeCache->AEGP_CheckinComputeReceipt(receipt);
    return true;
}

void ComputeCacheAE::Checkin(ComputeCacheResultBase&, void* checkedOut)
{
    const auto receipt = static_cast<AEGP_CCCheckoutReceiptP>(checkedOut);
    // A result without a receipt has nothing to give back.
    if (receipt == nullptr)
        return;
    QE_CHECK_AE(mComputeCache->AEGP_CheckinComputeReceipt(receipt));
}

} // namespace qe
