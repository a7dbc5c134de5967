#!/usr/bin/env bash
# Runs one fuzzer (fuzz/CMakeLists.txt builds them: build/fuzz/<target>_fuzzer): first on every
# saved finding of its target (fuzz/regressions/<target>), then for SECONDS seconds from a corpus of
# small files the program writes itself, kept in OUTPUT_DIR/corpus from one run to the next.
#   scripts/fuzz.sh FUZZER OUTPUT_DIR [SECONDS [LIBFUZZER OPTIONS...]]
# A new finding is written to OUTPUT_DIR/findings; copy it to fuzz/regressions/<target>.
#   scripts/fuzz.sh build/fuzz/project_load_fuzzer build/fuzz/project_load 1800
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzzer="$1"
out="$2"
seconds="${3:-30}"
shift $(($# < 3 ? $# : 3))
target="$(basename "$fuzzer")"
target="${target%_fuzzer}"
mkdir -p "$out/corpus" "$out/findings"

# The fuzzer writes its own starting corpus (the program's writers make it) when it starts with
# BRIMLOW_FUZZ_SEEDS set; the PLY reader's comes from fuzz/seeds.py.
if [[ "$target" == ply_reader ]]; then
    python3 "$root/fuzz/seeds.py" "$out/corpus"
fi
export BRIMLOW_FUZZ_SEEDS="$out/corpus"

# Each input is given at most 10 seconds and 2 GiB, and no single allocation may take 512 MiB: an
# input of a few KiB that needs more costs out of proportion to it.
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512)
# Every fuzzer knows the trailer by which an input plans a shortage of memory (fuzz/Shortage.h).
dictionary=(-dict="$root/fuzz/shortage.dict")
shopt -s nullglob
regressions=("$root/fuzz/regressions/$target"/*)
if ((${#regressions[@]} > 0)); then
    "$fuzzer" "${limits[@]}" "$@" "${regressions[@]}"
fi
"$fuzzer" "${limits[@]}" "${dictionary[@]}" -max_total_time="$seconds" -artifact_prefix="$out/findings/" -print_final_stats=1 \
    "$@" "$out/corpus" 2>&1 | tail -20
exit "${PIPESTATUS[0]}"
