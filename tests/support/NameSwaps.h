#pragma once

// What another user does between a look at a file's name and the open that follows it: swaps the
// file for something else at that exact moment. The calls that look at a name (stat of a path, and
// the open of what has a name as it is, O_PATH, relative to a folder) and those that open a name for
// reading (open, openat, and fopen, through which the C++ library's file streams open) are
// interposed as the code of a test executable makes them: NameSwaps.cpp, linked into the executable,
// defines them in place of the C library's, exported as support/DiskCalls.h's are, and passes them on.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace brimlow::test {

// While it lives, `swap` is called after every look at a file named `name` (the last name of the
// path) and before every open of one for reading, with the kind of call and its number among the
// calls of that kind at the name (from 1); one at a time. Calls that `swap` makes itself are passed
// on alone.
class NameSwaps {
public:
    enum class Call { Look, Open };

    NameSwaps(std::string name, std::function<void(Call call, int number)> swap);
    ~NameSwaps();

    NameSwaps(const NameSwaps&) = delete;
    NameSwaps& operator=(const NameSwaps&) = delete;

    // How many calls of the kind were made at the name.
    int Count(Call call) const;
};

// What another user puts at a file's name in place of the file: what it is, for the trace, and how
// it is put there.
struct PutInPlace {
    std::string what;
    std::function<void(const std::filesystem::path& name)> put;
};

// A named pipe that nobody writes, whose open for reading would wait for a writer.
inline PutInPlace APipeNobodyWrites()
{
    return {"a named pipe that nobody writes", [](const std::filesystem::path& name) { ::mkfifo(name.c_str(), 0600); }};
}

// A link to `target`, said to be `what` ("a link to another model").
inline PutInPlace ALinkTo(const std::filesystem::path& target, std::string what)
{
    return {std::move(what),
            [target](const std::filesystem::path& name) { std::filesystem::create_symlink(target, name); }};
}

// The swap of NameSwaps that puts `in` in place of `file` at every call at its name: what has the
// name then is removed first.
inline std::function<void(NameSwaps::Call, int)> SwapFor(const std::filesystem::path& file, const PutInPlace& in)
{
    return [file, put = in.put](NameSwaps::Call, int) {
        std::filesystem::remove(file);
        put(file);
    };
}

} // namespace brimlow::test
