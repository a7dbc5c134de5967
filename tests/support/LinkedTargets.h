#pragma once

// Symbolic links given to a writer as its target, for the tests of the writers that follow them:
// each link stays as it was made, the file is written where the links lead, and no partial file is
// left in any of the folders.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace brimlow::test {

struct LinkedTarget {
    // Made in the test's folder, by name there and what each names; the first is the target.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> links;
    std::filesystem::path written; // where a write of the target goes, in the folder; none: nowhere
    int error = 0;                 // why a write goes nowhere (errno)
};

// Makes the file "real.txt" (holding "old") and the folders "sub" and "far" in the folder, and
// answers the targets: a link to that file, a link to a file yet to be made, a chain of relative
// links each from its own folder, a loop, and a link into a missing folder.
inline std::vector<LinkedTarget> LinkedTargets(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_directories(folder / "far");
    const std::filesystem::path real = folder / "real.txt";
    std::ofstream(real) << "old";
    return {
        {{{"to-real.txt", real}}, "real.txt"},
        {{{"dangling.txt", "sub/new.txt"}}, "sub/new.txt"},
        {{{"chain.txt", "sub/hop.txt"}, {"sub/hop.txt", "../far/end.txt"}}, "far/end.txt"},
        {{{"loop.txt", "loop.txt"}}, "", ELOOP},
        {{{"nodir.txt", "missing/x.txt"}}, "", ENOENT},
    };
}

// Makes the target's links in the folder; answers the target's path.
inline std::filesystem::path MakeLinks(const std::filesystem::path& folder, const LinkedTarget& target)
{
    for (const auto& [name, linked] : target.links)
        std::filesystem::create_symlink(linked, folder / name);
    return folder / target.links.front().first;
}

// After a write of the target, what is amiss: a link that is not as it was made, and a partial
// file ("*.saving") in the folder or in those its links lead to. Empty when nothing is.
inline std::vector<std::string> ChangedLinksAndPartialFiles(const std::filesystem::path& folder,
                                                            const LinkedTarget& target)
{
    std::vector<std::string> amiss;
    for (const auto& [name, linked] : target.links) {
        std::error_code noLink;
        if (std::filesystem::read_symlink(folder / name, noLink) != linked)
            amiss.push_back("no longer the link: " + name.string());
    }
    for (const std::filesystem::path& place : {folder, folder / "sub", folder / "far"})
        for (const auto& entry : std::filesystem::directory_iterator(place))
            if (entry.path().native().ends_with(".saving"))
                amiss.push_back("a partial file: " + entry.path().string());
    return amiss;
}

} // namespace brimlow::test
