#pragma once

// Target names up to the longest a folder takes, for the writers that make their partial file
// beside the target, named as the target followed by an ending of their own (".RANDOM.saving").

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::test {

// The longest file name the folder takes, in bytes.
inline size_t MaxFileNameLength(const std::filesystem::path& folder)
{
    return static_cast<size_t>(::pathconf(folder.c_str(), _PC_NAME_MAX));
}

struct LongFileName {
    std::string name;
    // Of the partial file's name: the target's, cut before the ending where the whole would be
    // longer than the folder takes, never inside a UTF-8 character.
    size_t partialLength;
};

// For a folder of `nameMax` and an ending of `ending` bytes: a short name, one that fits whole
// with the ending, one a byte longer, one at the limit, and three whose cut would split a
// character: after the first of its two bytes, after the second of three, after the third of four.
inline std::vector<LongFileName> LongFileNames(size_t nameMax, size_t ending)
{
    const std::string accent = "\xc3\xa9";        // é, two bytes
    const std::string euro = "\xe2\x82\xac";      // €, three bytes
    const std::string smile = "\xf0\x9f\x98\x80"; // 😀, four bytes
    return {
        {"short.txt", 9 + ending},
        {std::string(nameMax - ending, 'a'), nameMax},
        {std::string(nameMax - ending + 1, 'b'), nameMax},
        {std::string(nameMax, 'c'), nameMax},
        {std::string(nameMax - ending - 1, 'd') + accent, nameMax - 1},
        {std::string(nameMax - ending - 2, 'f') + euro, nameMax - 2},
        {std::string(nameMax - ending - 3, 'g') + smile, nameMax - 3},
    };
}

// Whether the partial file's name begins with the start of the target's, up to its ending.
inline bool BeginsAsTheTarget(const std::string& partial, const std::string& target, size_t ending)
{
    return partial.size() >= ending && target.starts_with(partial.substr(0, partial.size() - ending));
}

} // namespace brimlow::test
