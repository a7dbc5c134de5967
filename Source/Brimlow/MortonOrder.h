#pragma once

#include "Brimlow/ByteVector.h"
#include "Brimlow/Executor.h"

#include <cstdint>

namespace splat {

// The order of a model's splats by their Morton codes, ties in file order.
struct MortonOrdering {
    LargeVector<uint32_t> mOrder; // the file row of each asset index
    LargeVector<uint32_t> mRank;  // the asset index of each file row
};

// Sorts the file rows by codes[row] (up to 63 bits), ties by row, on the executor's threads: the
// rows are dealt into buckets by the codes' top bits, then each bucket is sorted on its own.
// Needs a little memory beside the two arrays it returns. At most 2^32 rows.
MortonOrdering SortByCode(const Executor& executor, const LargeVector<uint64_t>& codes);

} // namespace splat
