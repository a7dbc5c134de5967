#pragma once
// Deterministic values for generated benchmark models, fast enough to make a 250 MB file in a moment.
#include <cstdint>

namespace bench {

class Random {
public:
    float Next(float low, float high)
    {
        mState ^= mState << 13;
        mState ^= mState >> 7;
        mState ^= mState << 17;
        return low + (high - low) * float(mState >> 40) / float(1 << 24);
    }
    uint32_t Word() { return uint32_t(Next(0.f, 1.f) * 4294967040.f); }

private:
    uint64_t mState = 0x9E3779B97F4A7C15ull;
};

} // namespace bench
