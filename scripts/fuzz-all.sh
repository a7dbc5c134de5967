#!/usr/bin/env bash
# Runs every fuzzer of a built tree (build/fuzz/fuzzers.txt lists them with their options) for
# MINUTES minutes, JOBS of them at once (default: as many as the machine has processors), each one
# process as scripts/fuzz.sh runs it: its saved findings replayed first, then from its corpus in
# OUTPUT_DIR/<target> (default build/fuzz-all), going on after a finding (libFuzzer's fork mode,
# whose jobs each start the fuzzer again) so that one run gathers all it finds. Then prints a
# summary, also written to OUTPUT_DIR/summary.txt: per fuzzer the inputs it ran and each finding's
# file with the first line of its report (replayed).
#   scripts/fuzz-all.sh [--jobs JOBS] [--build BUILD] [--output OUTPUT_DIR] MINUTES [TARGET...]
# Not run by `make test`: docs/fuzzing.md says how long each fuzzer has run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
build="$root/build"
output=""
while (($# > 0)); do
    case "$1" in
        --jobs) jobs="$2"; shift 2 ;;
        --build) build="$(cd "$2" && pwd)"; shift 2 ;;
        --output) output="$2"; shift 2 ;;
        *) break ;;
    esac
done
if (($# < 1)) || ! [[ "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz-all.sh [--jobs JOBS] [--build BUILD] [--output OUTPUT_DIR] MINUTES [TARGET...]" >&2
    exit 2
fi
seconds=$(($1 * 60))
shift
output="${output:-$build/fuzz-all}"
list="$build/fuzz/fuzzers.txt"
if [[ ! -f "$list" ]]; then
    echo "fuzz-all.sh: $list is missing: build the tree with clang++ installed (make build)" >&2
    exit 1
fi
mkdir -p "$output"
output="$(cd "$output" && pwd)"

# The fuzzers asked for (all by default), with their options.
declare -A options
targets=()
while read -r target rest; do
    [[ -n "$target" ]] || continue
    if (($# == 0)) || [[ " $* " == *" $target "* ]]; then
        targets+=("$target")
        options[$target]="$rest"
    fi
done < "$list"

# One fuzzer's run, with its options (one word list), in libFuzzer's fork mode: a finding (a crash,
# a timeout, running out of memory) is written and the run goes on. Its output goes to
# OUTPUT_DIR/<target>/log.txt.
run_one() {
    local target="$1"
    local out="$output/$target"
    mkdir -p "$out"
    # shellcheck disable=SC2086 # the options are words
    bash "$root/scripts/fuzz.sh" "$build/fuzz/${target}_fuzzer" "$out" "$seconds" $2 \
        -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 > "$out/log.txt" 2>&1 || true
}
export -f run_one
export root build output seconds
echo "running ${#targets[@]} fuzzers for $((seconds / 60)) minutes, $jobs at once, in $output"
for target in "${targets[@]}"; do
    printf '%s\0%s\0' "$target" "${options[$target]}"
done | xargs -0 -n 2 -P "$jobs" bash -c 'run_one "$@"' run_one

# The summary: each fuzzer's inputs run, and its findings, each replayed for the first line of its
# report (a broken promise, a sanitizer's summary, a timeout or a leak).
summary="$output/summary.txt"
reports='fuzzer: a promise is broken|SUMMARY:|ERROR: libFuzzer|ERROR: LeakSanitizer|terminate called|timeout'
{
    for target in "${targets[@]}"; do
        out="$output/$target"
        runs="$(grep -oE '^#[0-9]+' "$out/log.txt" | tail -1 | tr -d '#')"
        findings=("$out"/findings/*)
        [[ -e "${findings[0]}" ]] || findings=()
        echo "$target: ${runs:-?} inputs, ${#findings[@]} findings"
        for finding in "${findings[@]}"; do
            # shellcheck disable=SC2086
            report="$(timeout 60 "$build/fuzz/${target}_fuzzer" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
                ${options[$target]} "$finding" 2>&1 | grep -m1 -E "$reports" || true)"
            echo "  $finding: ${report:-(passes when replayed)}"
        done
    done
} | tee "$summary"
