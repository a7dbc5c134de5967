#!/usr/bin/env bash
# What CI costs: both lanes of .ci/run (`make test`, then `make test-sanitize`) from scratch, in
# build folders of their own, with an empty compiler cache unless --warm is given; prints each lane's
# build and test time and its ten slowest tests. A measurement, not a test: CI does not run it.
#   scripts/ci-budget.sh [--cores LIST] [--warm] [FOLDER]
# --cores runs everything on those CPUs (taskset, e.g. 0,1 for a two-core machine) with as many
# jobs; FOLDER (default build-budget) holds the builds, their logs and the cache, and is emptied
# first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores=""
warm=false
folder="build-budget"
while (($# > 0)); do
    case "$1" in
        --cores) cores="$2"; shift 2 ;;
        --warm) warm=true; shift ;;
        -*) echo "ci-budget: unknown option '$1'" >&2; exit 2 ;;
        *) folder="$1"; shift ;;
    esac
done

pin=()
if [[ -n "$cores" ]]; then pin=(taskset -c "$cores"); fi
jobs=$("${pin[@]}" nproc)
rm -rf "$folder"
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"
if ! $warm; then
    export CCACHE_DIR="$folder/ccache"
fi

# Runs one lane's command with its output in LOG; prints the lane's line: the whole time, the
# tests' time (ctest's own total) and the rest, which is the build.
lane() {
    local name="$1" log="$2"
    shift 2
    local start end tests
    start=$(date +%s)
    (cd "$root" && "${pin[@]}" "$@") > "$log" 2>&1 || echo "ci-budget: the $name lane failed, see $log" >&2
    end=$(date +%s)
    tests=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec$/\1/p' "$log" | tail -1)
    awk -v name="$name" -v whole=$((end - start)) -v tests="${tests:-0}" 'BEGIN {
        printf "%-10s build %6.0f s   tests %6.0f s   whole %6.0f s\n", name, whole - tests, tests, whole }'
}

# The ten slowest tests of a lane's ctest output, in seconds. awk reads the whole list: a pipe
# closed before its end would fail the script under pipefail.
slowest() {
    sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \(.*[^ .]\) \.\.*  *[A-Za-z* ]* \([0-9.]*\) sec$/\2 \1/p' "$1" |
        sort -rn | awk 'NR <= 10 { time = $1; $1 = ""; printf "  %7.1f s %s\n", time, $0 }'
}

echo "ci-budget: $jobs jobs$([[ -n "$cores" ]] && echo " on CPUs $cores"), $($warm && echo "warm" || echo "empty") compiler cache, in $folder"
start=$(date +%s)
main=$(lane main "$folder/main.log" make test BUILD="$folder/build" JOBS="$jobs")
sanitizer=$(lane sanitizer "$folder/sanitizer.log" make test-sanitize SANITIZE_BUILD="$folder/build-sanitize" JOBS="$jobs")
echo "$main"
echo "$sanitizer"
echo "whole      $(($(date +%s) - start)) s"
echo "ten slowest tests, main lane:"
slowest "$folder/main.log"
echo "ten slowest tests, sanitizer lane:"
slowest "$folder/sanitizer.log"
if ! $warm; then rm -rf "$CCACHE_DIR"; fi
