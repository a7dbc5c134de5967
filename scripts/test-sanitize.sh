#!/usr/bin/env bash
# The sanitizer lane: the metal flavour built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own, and its tests run there. Any report fails the test that made it.
#   scripts/test-sanitize.sh [BUILD_DIR] [JOBS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-sanitize}"
jobs="${2:-$(nproc)}"

# -O1 keeps the reports' stacks close to the source and the lane quick to build; -g1 gives their
# frames functions, files and lines, and leaves out the variables' descriptions, which no report
# reads and which took a third of the lane's compile time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLOW_FLAVOURS=metal \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DBRIMLOW_SANITIZE=address,undefined > /dev/null

# The whole suite under the sanitizers would take about as long again as `make test` on the two
# cores CI has, so the lane runs the part where the effect meets the host: the host's and the
# program's tests, end to end through the plug-ins (tests/host, tests/cli), and the effect's own
# (tests/Source). Each folder's tests carry its name as a label (cmake/BrimlowTests.cmake).
folders=(host cli Source)
cmake --build "$build" -j "$jobs" --target keep_vulkan_modules "${folders[@]/#/tests_}"

# The sanitizer's runtime comes first; the Vulkan driver and layer stay loaded to the leak check,
# where what they leak is suppressed by module name (tests/support/KeepVulkanModules.cpp). The
# suppressions used are not listed at exit: the tests compare what the program prints.
export LD_PRELOAD="$(c++ -print-file-name=libasan.so) $(realpath "$build")/tests/libkeep_vulkan_modules.so"
export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Not run here: the death tests that cap the address space (tests/support/AddressSpaceLimit.h):
# the sanitizer's shadow memory takes terabytes of it.
labels="^($(IFS='|'; echo "${folders[*]}"))\$"
cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 1200 -L "$labels" -E "UnderLimits\.|\.AShortageOfMemory"
