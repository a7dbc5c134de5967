/*
 * Makes chosen API calls fail on demand, driven by an environment variable. ReadFailingCalls
 * parses the setting into one process-wide plan and restarts the counts; CallFails then counts
 * each call by name and answers true when its ordinal was chosen. The plan belongs to the device
 * that read it last, and only that device's ForgetFailingCalls clears it.
 */
#include "Internal.h"

#include <charconv>
#include <cstdlib>

namespace d3d12_standin {

namespace {

// The calls that BRIMLOW_D3D12_FAILING_CALLS can make fail.
constexpr std::string_view kCalls[] = {"Close", "Signal", "SetEventOnCompletion", "CreateEventExA",
                                       "WaitForSingleObjectEx"};

// The calls chosen to fail, as (name, ordinal from 1), and the calls of each name made since the
// setting was read. Process-wide: the Win32 event calls belong to no device.
struct FailingCalls {
    std::mutex mLock;
    // Kept only to compare addresses, never dereferenced, and holds no reference on the device.
    const DeviceImpl* mReader = nullptr;
    std::set<std::pair<std::string, uint64_t>> mChosen;
    // The transparent comparator lets CallFails look up a string_view without building a string.
    std::map<std::string, uint64_t, std::less<>> mCounts;
    // Atomic because CallFails reads it before taking the lock.
    std::atomic<bool> mAny{false};
};

FailingCalls& Plan()
{
    static FailingCalls plan;
    return plan;
}

// "NAME" or "NAME@N" (N from 1); nullopt for anything else.
std::optional<std::pair<std::string, uint64_t>> ParseEntry(std::string_view entry)
{
    const size_t at = entry.find('@');
    // Without an '@' the position is npos, and substr then yields the whole entry.
    const std::string_view name = entry.substr(0, at);
    if (std::find(std::begin(kCalls), std::end(kCalls), name) == std::end(kCalls))
        return std::nullopt;
    uint64_t ordinal = 1;
    if (at != std::string_view::npos) {
        const std::string_view digits = entry.substr(at + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ordinal);
        // Parsing must consume all the digits: "Close@3x" stops early, "Close@" has no number and
        // "Close@0" is below the first ordinal, so all three are refused.
        if (error != std::errc() || end != digits.data() + digits.size() || ordinal == 0)
            return std::nullopt;
    }
    return std::pair{std::string(name), ordinal};
}

} // namespace

void ReadFailingCalls(const DeviceImpl& reader)
{
    const char* setting = std::getenv("BRIMLOW_D3D12_FAILING_CALLS");
    std::string_view rest = setting ? setting : "";
    FailingCalls& plan = Plan();
    std::lock_guard lock(plan.mLock);
    plan.mReader = &reader;
    plan.mChosen.clear();
    plan.mCounts.clear();
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        // A trailing comma leaves nothing and ends the loop, while "Close,,Signal" yields an empty
        // entry in the middle, which is reported and skipped.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (const auto chosen = ParseEntry(entry))
            plan.mChosen.insert(*chosen);
        else
            ReportF("BRIMLOW_D3D12_FAILING_CALLS: \"{}\" is not CALL or CALL@N (N from 1) with CALL one of Close, "
                    "Signal, SetEventOnCompletion, CreateEventExA, WaitForSingleObjectEx", entry);
    }
    plan.mAny = !plan.mChosen.empty();
}

void ForgetFailingCalls(const DeviceImpl& reader)
{
    FailingCalls& plan = Plan();
    std::lock_guard lock(plan.mLock);
    // When a newer device has read the setting since, the plan is the newer one's and must survive
    // the older device's end.
    if (plan.mReader != &reader)
        return;
    plan.mReader = nullptr;
    plan.mChosen.clear();
    plan.mAny = false;
}

bool CallFails(std::string_view call)
{
    FailingCalls& plan = Plan();
    // With nothing chosen, calls return here without locking and are not counted.
    if (!plan.mAny)
        return false;
    std::lock_guard lock(plan.mLock);
    auto count = plan.mCounts.find(call);
    if (count == plan.mCounts.end())
        count = plan.mCounts.emplace(std::string(call), 0).first;
    // The count rises before the lookup, so ordinals start at 1. With "Signal@2" the first Signal
    // looks up 2's predecessor, 1, and succeeds; the second finds ("Signal", 2) and fails.
    const auto chosen = plan.mChosen.find({count->first, ++count->second});
    if (chosen == plan.mChosen.end())
        return false;
    // Each chosen entry fires once; "Close,Close@3" fails the first and third Close and no other.
    plan.mChosen.erase(chosen);
    return true;
}

} // namespace d3d12_standin
