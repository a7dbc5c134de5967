#pragma once

#include <optional>
#include <string>

namespace brimlow::host {

// What makes the open file (a descriptor of it) no library this program can load, said after the
// library's name ("is a library for another machine (AArch64)"), or nothing. Reads the ELF header
// and the program headers only: what the loader would otherwise refuse in words that are often wrong
// (a damaged class read as "wrong ELF class: ELFCLASS32", another machine as "No such file or
// directory"), and a file cut short, which the loader would map all the same and fault on. A file
// that cannot be read is left to the loader, which says why.
std::optional<std::string> WhyNotLoadable(int file);

} // namespace brimlow::host
