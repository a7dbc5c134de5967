#include "CommandLine.h"

#include <malloc.h>

#include <iostream>

namespace {

// The program keeps the memory it frees for its next allocations: by default the C library gives
// large blocks back to the system when they are freed, and a frame's work (the GPU driver's bins,
// the model's uploads) allocates, frees and allocates again, faulting the same memory in page by
// page each time. The program lives for one command, so holding its largest use costs nothing.
void KeepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest the C library takes on 64-bit systems
    mallopt(M_TRIM_THRESHOLD, -1);      // never give the top of the heap back
}

} // namespace

int main(int argc, char** argv)
{
    KeepFreedMemory();
    return brimlow::cli::RunCommandLine(argc, argv, std::cout, std::cerr, brimlow::cli::Ending::LeaveAtOnce);
}
