#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct MD5Context;

namespace qe {

// The MD5 message digest (RFC 1321). Input is added in runs of at most 2^32 - 1 bytes;
// Finish pads and returns the 16-byte digest, and returns the same digest when called again.
class MD5 {
public:
    using Digest = std::array<uint8_t, 16>;

    MD5();
    ~MD5();
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;

    // Adding bytes after Finish is refused with qe::Exception 512.
    void Update(const void* data, uint32_t size);
    const Digest& Finish();

private:
    std::unique_ptr<MD5Context> mContext;
    Digest mDigest{};
    bool mFinished = false;
};

} // namespace qe
