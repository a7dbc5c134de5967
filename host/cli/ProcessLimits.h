#pragma once

// The least of the process limits (ulimit -v, -s, -n, -u) with which a run works. The program checks
// them where it starts, before it makes a thread, and refuses a run below them in one line: the
// Vulkan driver does not check its allocations, and a thread's stack that overflows, like a
// memory allocation that fails inside the driver, ends the process with a crash.

#include <cstdint>
#include <optional>
#include <string>

namespace brimlow::cli {

struct ProcessNeeds {
    uint64_t addressSpace = 0; // bytes
    uint64_t stack = 0;        // bytes, of every thread
    uint64_t openFiles = 0;
    uint64_t threads = 0; // that the address space was reckoned for
};

// The program alone, on its main thread: its command line, --help and --version.
ProcessNeeds ProgramNeeds();

// A command: the program, the thread that takes the termination signals, the host's thread pool,
// the plug-ins and the GPU driver's libraries, the Vulkan device with the driver's threads, and
// the work with small inputs.
ProcessNeeds CommandNeeds();

// The threads a command cannot go without beside its main one: the signal thread, the GPU driver's
// and the completion thread of the queue the program draws on. The pool's workers and the progress
// line's it goes without when the limit of processes (ulimit -u) leaves none.
unsigned CommandLeastThreads();

// A line naming the limit of processes (ulimit -u) when `threads` more threads cannot run at once
// now; nothing when they can. The limit counts every process and thread of the user, so this is
// tried, by starting them, rather than reckoned.
std::optional<std::string> ThreadsBelow(unsigned threads);

// The first limit below the needs, in a line that names it and its ulimit option ("the stack limit
// (ulimit -s) is 16 KiB, below the 64 KiB it needs"); nothing when every limit suffices.
std::optional<std::string> LimitBelow(const ProcessNeeds& needs);

} // namespace brimlow::cli
