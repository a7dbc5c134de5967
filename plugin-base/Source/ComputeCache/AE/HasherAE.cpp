/*
 * Computes cache keys with the host's hash suite, which HasherBase::Make picks when the host
 * offers it, with Hasher as the fallback. A state feeds blocks of bytes to its hasher: the first
 * block creates the key and later ones are mixed into it. The suite is acquired in the constructor
 * and released in the destructor.
 */
#include "PluginBase/ComputeCache/AE/HasherAE.h"

#include "PluginBase/AE/HostSuiteAE.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/ComputeCache/Hasher.h"

namespace qe {

// Keys are handed to the suite through reinterpret_cast, so with a size difference it could write
// past a key or leave part of it unset.
static_assert(sizeof(ComputeKey) == sizeof(AEGP_GUID), "the host writes keys as its GUID record");

UniquePtr<HasherBase> HasherBase::Make()
{
    if (HasherAE::Available())
        return MakeUnique<HasherAE>();
    return MakeUnique<Hasher>();
}

HasherAE::HasherStateAE::HasherStateAE(const HasherAE& hasher)
    : mHasher(hasher)
{
}

void HasherAE::HasherStateAE::AddBytes(const void* data, uint32_t size)
{
    // The suite starts and extends a hash with different calls; mStarted decides which one a block
    // needs.
    if (!mStarted) {
        mKey = mHasher.CreateHash(data, size);
        mStarted = true;
    } else {
        mHasher.MixHash(data, size, mKey);
    }
}

ComputeKey HasherAE::HasherStateAE::Finish()
{
    return mKey;
}

HasherAE::HasherAE()
{
    // A throw here leaves the object unconstructed, so the destructor does not release a suite
    // that was never acquired.
    const SPErr result = InData()->pica_basicP->AcquireSuite(kAEGPHashSuite, kAEGPHashSuiteVersion1,
                                                             reinterpret_cast<const void**>(&mSuite));
    if (result != kSPNoError || mSuite == nullptr)
        QE_THROW(result, "Failed to acquire suite AEGP Hash Suite");
}

HasherAE::~HasherAE()
{
    ReleaseSuiteAE(kAEGPHashSuite, kAEGPHashSuiteVersion1);
}

bool HasherAE::Available()
{
    return HostOffersSuiteAE(kAEGPHashSuite, kAEGPHashSuiteVersion1);
}

UniquePtr<HasherBase::State> HasherAE::CreateState() const
{
    return MakeUnique<HasherStateAE>(*this);
}

ComputeKey HasherAE::CreateHash(const void* ptr, uint32_t size) const
{
    ComputeKey key;
    QE_CHECK_AE(mSuite->AEGP_CreateHashFromPtr(
        size, ptr, reinterpret_cast<AEGP_GUID*>(&key)));
    return key;
}

void HasherAE::MixHash(const void* ptr, uint32_t size, ComputeKey& inOutKey) const
{
    QE_CHECK_AE(mSuite->AEGP_HashMixInPtr(
        size, ptr, reinterpret_cast<AEGP_GUID*>(&inOutKey)));
}

} // namespace qe
