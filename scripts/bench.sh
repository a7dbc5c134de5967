#!/usr/bin/env bash
# Runs the benchmarks of a built tree (default build/) and prints their figures.
set -euo pipefail
build="${1:-build}"
echo "machine: $(nproc) threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$build/bench/splat_model_bench" --benchmark_counters_tabular=true "${@:2}"
"$build/bench/splat_frame_bench" --benchmark_counters_tabular=true "${@:2}"
"$build/bench/json_file_bench" "${@:2}"
"$build/bench/project_load_bench" "${@:2}"
"$build/bench/custom_value_bench" "${@:2}"
# The whole program's one-shot render and its memory over a range of frames, unless only some
# benchmarks were asked for.
[ $# -gt 1 ] || bash "$(dirname "$0")/bench-oneshot.sh" "$build"
[ $# -gt 1 ] || bash "$(dirname "$0")/bench-range.sh" "$build"
[ $# -gt 1 ] || bash "$(dirname "$0")/bench-ui-events.sh" "$build"
