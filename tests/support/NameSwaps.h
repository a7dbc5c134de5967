#pragma once

// What another user does between a look at a file's name and the open that follows it: swaps the
// file for something else at that exact moment. The calls that look at a name (stat of a path, and
// the open of what has a name as it is, O_PATH, relative to a folder) and those that open a name for
// reading (open, openat, and fopen, through which the C++ library's file streams open) are
// interposed as the code of a test executable makes them: NameSwaps.cpp, linked into the executable,
// defines them in place of the C library's, exported as support/DiskCalls.h's are, and passes them on.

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

} // namespace brimlow::test
