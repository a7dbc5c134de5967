/*
 * Makes the names of partial files and recognises them again. Both directions use the same suffix
 * and length sum, so a shortened target name is accepted only where the whole one would not have
 * fitted.
 */
#include "PartialFileNames.h"

#include <climits>

namespace brimlow::host {

namespace {

constexpr std::string_view kEnd = ".saving";

bool IsLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes of the partial file's name besides the target's: ".RANDOM.saving".
size_t AddedLength(size_t random)
{
    return 1 + random + kEnd.size();
}

} // namespace

size_t MaxFileNameLength(const std::filesystem::path& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf answers -1 both on failure and where there is no limit.
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

std::filesystem::path PartialFileName(const std::filesystem::path& destination, std::string_view random,
                                      size_t nameMax)
{
    std::string name = destination.filename().native();
    const size_t added = AddedLength(random.size());
    if (name.size() <= nameMax && name.size() + added > nameMax) {
        // With a nameMax of 255 and 6 random characters, 14 bytes are added, so a 250-byte name
        // keeps 241.
        size_t kept = nameMax > added ? nameMax - added : 0;
        // name[kept] is the first byte dropped: while it continues a character, the cut moves back
        // to that character's first byte.
        while (kept > 0 && IsUtf8Continuation(name[kept]))
            --kept;
        name.resize(kept);
    }
    name += '.';
    name += random;
    name += kEnd;
    return destination.parent_path() / name;
}

bool IsPartialFileNameOf(std::string_view name, std::string_view target, size_t nameMax)
{
    if (!name.ends_with(kEnd))
        return false;
    name.remove_suffix(kEnd.size());
    // The last dot counts, as the target may hold dots itself: "a.json.x7.saving" splits into
    // "a.json" and "x7".
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view random = name.substr(dot + 1);
    if (random.empty())
        return false;
    for (const char c : random)
        if (!IsLetterOrDigit(c))
            return false;
    const std::string_view kept = name.substr(0, dot);
    if (kept == target || (target.empty() && !kept.empty()))
        return true;
    // A cut name: only where the whole one would have been too long.
    return target.size() <= nameMax && target.size() + AddedLength(random.size()) > nameMax &&
           target.starts_with(kept);
}

} // namespace brimlow::host
