#pragma once

// The global operator new and delete, replaced in a test executable that compiles
// tests/support/ReplacedNew.cpp, so that a test can count the allocations a piece of code makes on
// its thread, or make the next one fail as a shortage of memory does. Other threads, and this one
// outside these objects' lives, allocate as usual.

#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <type_traits>

namespace brimlow::test {

// Counts the calls of operator new made on this thread while it lives; one at a time.
class CountedAllocations {
public:
    CountedAllocations();
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    size_t Count() const { return mCount; }

private:
    size_t mCount = 0;
};

// While it lives, the next call of operator new on this thread after `granted` more throws
// std::bad_alloc; the calls before and after it are made.
class NextAllocationFails {
public:
    explicit NextAllocationFails(size_t granted = 0);
    ~NextAllocationFails();
    NextAllocationFails(const NextAllocationFails&) = delete;
    NextAllocationFails& operator=(const NextAllocationFails&) = delete;
};

// While it lives, the calls of operator new on this thread for `bytes` or more throw std::bad_alloc,
// as where memory is left for small blocks only, or the next such call alone where `once` says so;
// one at a time.
class AllocationsFailFrom {
public:
    explicit AllocationsFailFrom(size_t bytes, bool once = false);
    ~AllocationsFailFrom();
    AllocationsFailFrom(const AllocationsFailFrom&) = delete;
    AllocationsFailFrom& operator=(const AllocationsFailFrom&) = delete;
};

// While it lives, the calls of operator new on this thread after the first `granted` throw
// std::bad_alloc, as where memory has run out: `refused` of them (every one by default), the calls
// after those made again; one at a time.
class AllocationsFailAfter {
public:
    static constexpr size_t kEveryOne = static_cast<size_t>(-1);

    explicit AllocationsFailAfter(size_t granted, size_t refused = kEveryOne);
    ~AllocationsFailAfter();
    AllocationsFailAfter(const AllocationsFailAfter&) = delete;
    AllocationsFailAfter& operator=(const AllocationsFailAfter&) = delete;
};

// Runs `make` once, counting the allocations it makes (what it throws then is passed over), then
// once with memory running out after each number of them short of that count in turn
// (AllocationsFailAfter), and gives `check` what each of those runs threw (null where it threw
// nothing) and the allocations it was granted. What `make` returns, if anything, is destroyed once
// memory is back: only `make` runs while memory is short.
template <class Make, class Check>
void WithMemoryRunningOutAtEachAllocation(const Make& make, const Check& check)
{
    using Made = decltype(make());
    // Runs `make`, keeping what it returns in `made`; what it throws.
    const auto run = [&make](auto& made) -> std::exception_ptr {
        try {
            if constexpr (std::is_void_v<Made>)
                make();
            else
                made.emplace(make());
        } catch (...) {
            return std::current_exception(); // refers to what was thrown: allocates nothing
        }
        return nullptr;
    };
    using Kept = std::conditional_t<std::is_void_v<Made>, bool, std::optional<Made>>;
    size_t needed = 0;
    {
        Kept made{};
        const CountedAllocations allocations;
        run(made);
        needed = allocations.Count();
    }
    for (size_t granted = 0; granted < needed; ++granted) {
        std::exception_ptr thrown;
        {
            Kept made{};
            {
                const AllocationsFailAfter shortage(granted);
                thrown = run(made);
            }
        }
        check(thrown, granted);
    }
}

// Whether `thrown` is the shortage, std::bad_alloc.
inline bool IsTheShortage(const std::exception_ptr& thrown)
{
    try {
        if (thrown)
            std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace brimlow::test
