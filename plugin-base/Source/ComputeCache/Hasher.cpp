/*
 * Builds cache keys without the host, by running the added bytes through MD5 and copying the
 * digest into the key's words.
 */
#include "PluginBase/ComputeCache/Hasher.h"

#include <cstring>

namespace qe {

Hasher::HasherState::HasherState()
    : mDigest(MakeUnique<MD5>())
{
}

void Hasher::HasherState::AddBytes(const void* data, uint32_t size)
{
    mDigest->Update(data, size);
}

// The key holds the digest's 16 bytes in digest order.
ComputeKey Hasher::HasherState::Finish()
{
    const MD5::Digest& digest = mDigest->Finish();
    ComputeKey key;
    // The copy below is sized by the digest and would overrun or partly fill a key of another
    // size.
    static_assert(sizeof(key.mWords) == std::tuple_size_v<MD5::Digest>);
    std::memcpy(key.mWords, digest.data(), digest.size());
    return key;
}

UniquePtr<HasherBase::State> Hasher::CreateState() const
{
    return MakeUnique<HasherState>();
}

} // namespace qe
