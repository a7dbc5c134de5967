#!/usr/bin/env bash
# The compiler and linker of the fuzzers (fuzz/CMakeLists.txt): CMake hands each command of the
# tree's compiler here, as its launcher; the command runs with clang++ instead, which libFuzzer
# needs, instrumented for coverage and with AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/fuzz-clang.sh compile|link COMPILER ARGUMENTS...
# A compile keeps the tree's include folders and definitions, and ends its options with its own:
# -O1 and line tables only (enough for the reports' stacks), no warnings (the tree's are GCC's).
# A link adds libFuzzer and the sanitizers' run-times to the tree's libraries.
set -euo pipefail
step="$1"
shift 2 # the step and the tree's compiler
sanitizers=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
case "$step" in
    compile)
        launcher=()
        if command -v ccache > /dev/null; then launcher=(ccache); fi
        exec "${launcher[@]}" clang++ "$@" -O1 -gline-tables-only -fno-omit-frame-pointer -w \
             -fsanitize=fuzzer-no-link "${sanitizers[@]}" ;;
    link)
        exec clang++ "$@" -fsanitize=fuzzer "${sanitizers[@]}" ;;
    *)
        echo "fuzz-clang.sh: unknown step '$step'" >&2
        exit 2 ;;
esac
