#include "Shortage.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

namespace brimlow::fuzz {

namespace {

constexpr std::string_view kMarker("\0shortage:", 10);
constexpr size_t kLongestNumber = 9;

// The shortage the current input plans.
struct Plan {
    bool planned = false;
    size_t granted = 0;
    size_t refused = 0; // 0: every one after those granted
    size_t counted = 0; // the allocations of the input's reader calls ended so far
};

Plan gPlan;
bool gWithout = false; // reader calls are made without the shortage
// The refusals of the reader's call under way, which a process that terminates takes back, so that
// libFuzzer can report the finding and write its input.
std::optional<test::AllocationsFailAfter>* gRefusing = nullptr;
std::terminate_handler gTerminate = nullptr;

[[noreturn]] void TerminateGranting()
{
    if (gRefusing != nullptr)
        gRefusing->reset();
    gTerminate();
    std::abort();
}

// A whole number of 1 to kLongestNumber digits at the start of `text`, which it is taken from.
std::optional<size_t> TakeNumber(std::string_view& text)
{
    const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    size_t number = 0;
    if (digits == 0 || digits > kLongestNumber ||
        std::from_chars(text.data(), text.data() + digits, number).ec != std::errc())
        return std::nullopt;
    text.remove_prefix(digits);
    return number;
}

// The plan the trailer spells (what follows the marker), or nothing when it spells none.
std::optional<Plan> ReadTrailer(std::string_view text)
{
    Plan plan{.planned = true};
    const std::optional<size_t> granted = TakeNumber(text);
    if (!granted)
        return std::nullopt;
    plan.granted = *granted;
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        const std::optional<size_t> refused = TakeNumber(text);
        if (!refused || *refused == 0)
            return std::nullopt;
        plan.refused = *refused;
    }
    if (!text.empty())
        return std::nullopt;
    return plan;
}

} // namespace

std::string ShortageTrailer(size_t granted, size_t refused)
{
    return std::string(kMarker) + std::to_string(granted) + (refused != 0 ? "+" + std::to_string(refused) : "");
}

size_t PlanShortage(const uint8_t* data, size_t size)
{
    static const bool handled = [] {
        gTerminate = std::set_terminate(&TerminateGranting);
        return true;
    }();
    static_cast<void>(handled);
    gPlan = Plan();
    // The last marker of the input: memmem, whose comparisons libFuzzer learns from.
    const void* found = nullptr;
    for (size_t from = 0; from < size;) {
        const void* at = ::memmem(data + from, size - from, kMarker.data(), kMarker.size());
        if (at == nullptr)
            break;
        found = at;
        from = static_cast<size_t>(static_cast<const uint8_t*>(at) - data) + 1;
    }
    if (found == nullptr)
        return size;
    const size_t kept = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
    const std::string_view trailer(reinterpret_cast<const char*>(data) + kept + kMarker.size(),
                                   size - kept - kMarker.size());
    const std::optional<Plan> plan = ReadTrailer(trailer);
    if (!plan)
        return size;
    // BRIMLOW_FUZZ_SHORTAGES=0 runs the inputs as if memory never ran out.
    static const bool planned = [] {
        const char* shortages = std::getenv("BRIMLOW_FUZZ_SHORTAGES");
        return shortages == nullptr || std::string_view(shortages) != "0";
    }();
    if (planned)
        gPlan = *plan;
    return kept;
}

ReaderCall::ReaderCall()
{
    if (!gPlan.planned || gWithout)
        return;
    const size_t granted = gPlan.granted > gPlan.counted ? gPlan.granted - gPlan.counted : 0;
    // The refusals that earlier calls of the input made are not made again.
    size_t refused = test::AllocationsFailAfter::kEveryOne;
    if (gPlan.refused != 0) {
        const size_t made = gPlan.counted > gPlan.granted ? gPlan.counted - gPlan.granted : 0;
        refused = gPlan.refused > made ? gPlan.refused - made : 0;
    }
    mCounted.emplace();
    mShortage.emplace(granted, refused);
    gRefusing = &mShortage;
}

ReaderCall::~ReaderCall()
{
    if (!mCounted)
        return;
    gRefusing = nullptr;
    mShortage.reset();
    gPlan.counted += mCounted->Count();
}

WithoutShortage::WithoutShortage()
{
    gWithout = true;
}

WithoutShortage::~WithoutShortage()
{
    gWithout = false;
}

bool ShortageMet()
{
    return gPlan.planned && gPlan.counted > gPlan.granted;
}

} // namespace brimlow::fuzz
