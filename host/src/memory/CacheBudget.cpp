/*
 * Works out how many bytes a cache may take: the environment's figure in MiB where one is set,
 * else a quarter of the machine's physical memory. With 16 GiB of memory and nothing set, that is
 * 4 GiB.
 */
#include "BrimlowHost/memory/CacheBudget.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <unistd.h>

namespace brimlow::host {

namespace {

constexpr const char* kVariable = "BRIMLOW_CACHE_MIB";
constexpr unsigned kMiBShift = 20;
// The most MiB whose bytes a 64-bit count holds.
constexpr uint64_t kLargestMiB = std::numeric_limits<uint64_t>::max() >> kMiBShift;

uint64_t PhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return uint64_t{4} << 30; // a machine that does not tell: taken for one of 4 GiB
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

} // namespace

uint64_t ReadCacheBudget()
{
    const char* value = std::getenv(kVariable);
    if (value == nullptr || *value == '\0')
        return PhysicalMemory() / 4;
    const std::string_view text(value);
    uint64_t mebibytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mebibytes);
    // The end check refuses text left after the digits, as in "512x"; a sign or a leading space
    // already fails in from_chars. The upper bound keeps the shift below from losing high bits:
    // 512 gives 536870912 bytes.
    if (error != std::errc() || end != text.data() + text.size() || mebibytes < 1 || mebibytes > kLargestMiB)
        throw Error(fmt::format("{} takes a whole number of MiB from 1 to {}, not '{}'", kVariable, kLargestMiB,
                                PrintableText(text, std::string_view::npos)));
    return mebibytes << kMiBShift;
}

} // namespace brimlow::host
