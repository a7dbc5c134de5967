// AEGP Compute Cache and AEGP Hash Suite.
//
// The compute-cache functions do not hold the host's lock: a computation may take long and call
// the host, and threads wait inside the cache for another thread's computation. The store has
// its own lock; only injected failures are taken here.

#include "Guarded.h"
#include "SuiteEntry.h"

#include "BrimlowHost/memory/ComputeCacheStore.h"

#include <cstring>

namespace brimlow::host {

namespace {

A_Err ClassRegister(AEGP_CCComputeClassIdP name, const AEGP_ComputeCacheCallbacks* callbacks)
{
    BRIMLOW_UNLOCKED_SUITE_ENTRY("AEGP_ClassRegister");
    return host.GetComputeCache().ClassRegister(name, callbacks);
}

A_Err ClassUnregister(AEGP_CCComputeClassIdP name)
{
    BRIMLOW_UNLOCKED_SUITE_ENTRY("AEGP_ClassUnregister");
    return host.GetComputeCache().ClassUnregister(name);
}

// Were the host's lock held here, a thread waiting for another's computation could block the very
// thread that needs the lock to finish it. The receipt filled in here is what
// GetReceiptComputeValue reads and CheckinComputeReceipt gives back.
A_Err ComputeIfNeededAndCheckout(AEGP_CCComputeClassIdP name, AEGP_CCComputeOptionsRefconP options, bool wait,
                                 AEGP_CCCheckoutReceiptP* receipt)
{
    BRIMLOW_UNLOCKED_SUITE_ENTRY("AEGP_ComputeIfNeededAndCheckout");
    return host.GetComputeCache().ComputeIfNeededAndCheckout(name, options, wait, receipt);
}

// Takes no wait flag, unlike ComputeIfNeededAndCheckout.
A_Err CheckoutCached(AEGP_CCComputeClassIdP name, AEGP_CCComputeOptionsRefconP options,
                     AEGP_CCCheckoutReceiptP* receipt)
{
    BRIMLOW_UNLOCKED_SUITE_ENTRY("AEGP_CheckoutCached");
    return host.GetComputeCache().CheckoutCached(name, options, receipt);
}

A_Err GetReceiptComputeValue(const AEGP_CCCheckoutReceiptP receipt, AEGP_CCComputeValueRefconP* value)
{
    BRIMLOW_UNLOCKED_SUITE_ENTRY("AEGP_GetReceiptComputeValue");
    return host.GetComputeCache().GetReceiptComputeValue(receipt, value);
}

A_Err CheckinComputeReceipt(AEGP_CCCheckoutReceiptP receipt)
{
    BRIMLOW_UNLOCKED_SUITE_ENTRY("AEGP_CheckinComputeReceipt");
    return host.GetComputeCache().CheckinComputeReceipt(receipt);
}

const AEGP_ComputeCacheSuite1 kComputeCacheSuite =
    GuardedSuite<AEGP_ComputeCacheSuite1, &ClassRegister, &ClassUnregister, &ComputeIfNeededAndCheckout,
                 &CheckoutCached, &GetReceiptComputeValue, &CheckinComputeReceipt>();

// The host's key hash: 128-bit FNV-1a. Mixing hashes the key's 16 bytes, then the new bytes.
__extension__ typedef unsigned __int128 Uint128;
// C++ has no 128-bit literals, so the constant is joined from two 64-bit halves.
constexpr Uint128 kOffsetBasis = (static_cast<Uint128>(0x6c62272e07bb0142ull) << 64) | 0x62b821756295c58dull;
// The prime is 2^88 + 0x13b.
constexpr Uint128 kPrime = (static_cast<Uint128>(1) << 88) | 0x13b;

// The running hash goes in and comes out, so calls can be chained: hashing A and then B from A's
// result equals hashing A and B as one block. A size of 0 returns the hash unchanged.
Uint128 Fnv1a(Uint128 hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        // XOR before multiply is what makes this FNV-1a; the other order is FNV-1 and gives
        // different keys.
        hash ^= bytes[i];
        // The product wraps modulo 2^128, as the algorithm requires; unsigned arithmetic makes
        // that well defined.
        hash *= kPrime;
    }
    return hash;
}

A_Err CreateHashFromPtr(const A_u_longlong size, const void* data, AEGP_GUID* hash)
{
    BRIMLOW_SUITE_ENTRY("AEGP_CreateHashFromPtr");
    // Null data is accepted with size 0, and the key is then the offset basis itself.
    if (hash == nullptr || (data == nullptr && size > 0))
        return A_Err_PARAMETER;
    const Uint128 value = Fnv1a(kOffsetBasis, data, size);
    // Copied bytewise because an AEGP_GUID need not have the alignment of a 128-bit integer. The
    // key's bytes are in the machine's own byte order.
    std::memcpy(hash, &value, sizeof(*hash));
    return A_Err_NONE;
}

// The key is both input and output, so it must already hold a value, such as one from
// CreateHashFromPtr.
A_Err HashMixInPtr(const A_u_longlong size, const void* data, AEGP_GUID* hash)
{
    BRIMLOW_SUITE_ENTRY("AEGP_HashMixInPtr");
    if (hash == nullptr || (data == nullptr && size > 0))
        return A_Err_PARAMETER;
    // The old key is read in full before it is overwritten below. Order matters: mixing A then B
    // gives another key than B then A. Mixing 0 bytes still hashes the 16 key bytes, so it is not
    // a way to keep the key as it was.
    const Uint128 value = Fnv1a(Fnv1a(kOffsetBasis, hash, sizeof(*hash)), data, size);
    std::memcpy(hash, &value, sizeof(*hash));
    return A_Err_NONE;
}

const AEGP_HashSuite1 kHashSuite = GuardedSuite<AEGP_HashSuite1, &CreateHashFromPtr, &HashMixInPtr>();

} // namespace

void RegisterComputeCacheSuites(SuiteRegistry& registry)
{
    registry.Add(kAEGPComputeCacheSuite, kAEGPComputeCacheSuiteVersion1, &kComputeCacheSuite);
    registry.Add(kAEGPHashSuite, kAEGPHashSuiteVersion1, &kHashSuite);
}

} // namespace brimlow::host
