#pragma once

// A shortage of memory that an input plans for its reader. An input may end with a trailer,
// "\0shortage:K" or "\0shortage:K+N" (K and N whole numbers of up to 9 digits), which the fuzzers
// cut off before their reader sees the input: the reader's calls (ReaderCall) are granted K
// allocations (operator new, every form, tests/support/ReplacedNew.h), and those after them are
// refused as where memory has run out: every one until the input is done, or N of them and the
// calls after those made again. An input without a trailer plans no shortage, so that most inputs
// run their reader to its end. Only the fuzzing thread's allocations within the reader's calls are
// counted: libFuzzer's own, the fuzzer's setup and checks and other threads' allocate as usual.
// BRIMLOW_FUZZ_SHORTAGES=0 in the environment cuts the trailers off and plans no shortage.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "support/ReplacedNew.h"

namespace brimlow::fuzz {

// The trailer that plans a shortage after `granted` allocations: `refused` of them refused, or
// every one (0).
std::string ShortageTrailer(size_t granted, size_t refused = 0);

// Cuts the trailer off the input and plans its shortage for the input (none without one); the
// size of what the reader is given.
size_t PlanShortage(const uint8_t* data, size_t size);

// One call of the reader: while it lives, this thread's allocations are counted and refused where
// the input planned it. One at a time; the count goes on from one call of an input to the next.
class ReaderCall {
public:
    ReaderCall();
    ~ReaderCall();
    ReaderCall(const ReaderCall&) = delete;
    ReaderCall& operator=(const ReaderCall&) = delete;

private:
    std::optional<test::CountedAllocations> mCounted;
    std::optional<test::AllocationsFailAfter> mShortage;
};

// While it lives, reader calls are made without the input's shortage, and not counted: a reader
// run again to compare. One at a time.
class WithoutShortage {
public:
    WithoutShortage();
    ~WithoutShortage();
    WithoutShortage(const WithoutShortage&) = delete;
    WithoutShortage& operator=(const WithoutShortage&) = delete;
};

// Whether an allocation of the input's reader calls ended so far was refused.
bool ShortageMet();

// Calls `call` as one call of the reader, where `counted`, and gives what it gives.
template <class Call>
decltype(auto) CallReader(bool counted, Call&& call)
{
    std::optional<ReaderCall> reader;
    if (counted)
        reader.emplace();
    return std::forward<Call>(call)();
}

} // namespace brimlow::fuzz
