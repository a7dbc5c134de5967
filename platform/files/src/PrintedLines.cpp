#include "StandInFiles/PrintedLines.h"

#include "StandInFiles/HeldFolder.h"
#include "StandInFiles/RootFolder.h"

#include <utf8.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace standin {

namespace {

constexpr std::string_view kHeldFolders = "/proc/self/fd/";

bool IsControl(uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Appends "\xNN" for each byte.
void AppendEscaped(std::string_view bytes, std::string& shown)
{
    constexpr char kDigits[] = "0123456789abcdef";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        shown += "\\x";
        shown += kDigits[value >> 4];
        shown += kDigits[value & 0xF];
    }
}

// Where a link of procfs leads now; empty where it cannot be read.
std::string LinkTarget(const std::string& link)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target));
    return length > 0 && static_cast<size_t>(length) < sizeof(target) ? std::string(target, static_cast<size_t>(length))
                                                                      : std::string();
}

// A stand-in's root: as the environment names it, and where the system finds it now.
struct Root {
    std::string named;
    std::string found;
};

// The roots of both stand-ins that can be reached (under the rule for links, as the stand-ins reach
// them).
std::vector<Root> StandInRoots()
{
    std::vector<Root> roots;
    for (const StandInRootName& root : {kFoundationRoot, kWin32Root}) {
        const std::optional<std::filesystem::path> named = FindRootFolder(root.own, root.name).folder;
        if (!named)
            continue;
        WalkStop stop;
        const HeldFolder held = HeldFolder::Walk(*named, MissingFolders::Fail, stop);
        const std::string found = held ? LinkTarget(held.ProcPath().string()) : std::string();
        if (!found.empty() && found[0] == '/')
            roots.push_back({named->string(), found});
    }
    return roots;
}

// The path the user knows for the folder `held` ("/proc/self/fd/N") leads to; none where it leads to
// no folder. Under two roots, the nearer one names it.
std::optional<std::string> KnownPath(const std::string& held, std::optional<std::vector<Root>>& roots)
{
    struct stat status {};
    if (::stat(held.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    const std::string found = LinkTarget(held);
    if (found.empty() || found[0] != '/')
        return std::nullopt;
    if (!roots)
        roots = StandInRoots();
    const Root* nearest = nullptr;
    for (const Root& root : *roots)
        if (found.starts_with(root.found) &&
            (found.size() == root.found.size() || found[root.found.size()] == '/' || root.found == "/") &&
            (nearest == nullptr || root.found.size() > nearest->found.size()))
            nearest = &root;
    if (nearest == nullptr)
        return found;
    std::string_view below = std::string_view(found).substr(nearest->found.size());
    while (below.starts_with('/'))
        below.remove_prefix(1);
    return below.empty() ? nearest->named : (std::filesystem::path(nearest->named) / below).string();
}

} // namespace

std::string EscapedText(std::string_view text, size_t longest, bool keepLineBreaks)
{
    std::string shown;
    auto next = text.begin();
    for (size_t characters = 0; next != text.end(); ++characters) {
        if (characters == longest)
            return shown + "...";
        const auto start = next;
        try {
            const uint32_t code = utf8::next(next, text.end());
            if (!IsControl(code) || (keepLineBreaks && code == '\n')) {
                shown.append(start, next);
                continue;
            }
        } catch (const utf8::exception&) {
            next = start + 1; // a byte that starts no character
        }
        AppendEscaped(std::string_view(&*start, static_cast<size_t>(next - start)), shown);
    }
    return shown;
}

std::string WithKnownPaths(std::string_view text)
{
    std::string shown;
    std::optional<std::vector<Root>> roots; // found at the first held folder
    size_t from = 0;
    for (size_t at = text.find(kHeldFolders); at != std::string_view::npos; at = text.find(kHeldFolders, from)) {
        size_t end = at + kHeldFolders.size();
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        const std::string held(text.substr(at, end - at));
        const std::optional<std::string> known =
            end > at + kHeldFolders.size() ? KnownPath(held, roots) : std::nullopt;
        shown.append(text.substr(from, at - from));
        shown.append(known ? *known : held);
        from = end;
    }
    shown.append(text.substr(from));
    return shown;
}

size_t UnfinishedHeldPath(std::string_view text)
{
    // "/proc/self/fd/" whole, and its number's digits up to the end.
    if (const size_t at = text.rfind(kHeldFolders); at != std::string_view::npos) {
        size_t end = at + kHeldFolders.size();
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        if (end == text.size())
            return at;
    }
    // Its start, the rest still to come: the longest end of the text that begins it.
    for (size_t at = text.size() - std::min(text.size(), kHeldFolders.size() - 1); at < text.size(); ++at)
        if (kHeldFolders.starts_with(text.substr(at)))
            return at;
    return text.size();
}

void PrintLine(std::string_view line)
{
    const std::string shown = EscapedText(WithKnownPaths(line)) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
}

} // namespace standin
