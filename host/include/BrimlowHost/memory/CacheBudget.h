#pragma once

#include <cstdint>

namespace brimlow::host {

// The budget of the host's compute cache, in bytes, as a compositing host's memory setting gives
// it: BRIMLOW_CACHE_MIB, a whole number of MiB from 1 (unset or empty: not given), else a quarter
// of the machine's physical memory. The rest stays for what a frame takes beside the cache (the
// GPU driver, which here holds its buffers in the same memory, the frames and the uploads) and
// for the other programs of the machine. Throws Error naming the variable, its value and what it
// takes when it holds anything else.
uint64_t ReadCacheBudget();

} // namespace brimlow::host
