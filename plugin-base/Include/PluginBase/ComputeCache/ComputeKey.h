#pragma once

#include <cstdint>

namespace qe {

// The 128-bit key of a cached value: four 32-bit words, laid out as the host's GUID record so
// that the host's hash suite can write it in place. Made by a HasherBase::State.
struct ComputeKey {
    uint32_t mWords[4] = {};

    friend bool operator==(const ComputeKey&, const ComputeKey&) = default;
};
static_assert(sizeof(ComputeKey) == 16, "the host writes keys as its 16-byte GUID record");

} // namespace qe
