#!/usr/bin/env bash
# Runs the benchmarks of a built tree (default build/) and prints their figures.
set -euo pipefail
build="${1:-build}"
echo "machine: $(nproc) threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$build/bench/splat_model_bench" --benchmark_counters_tabular=true "${@:2}"
"$build/bench/splat_frame_bench" --benchmark_counters_tabular=true "${@:2}"
