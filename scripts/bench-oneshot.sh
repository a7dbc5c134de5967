#!/usr/bin/env bash
# The whole program's one-shot render of the frame benchmarks' 1,000,000-splat cloud (SH degree 3,
# 248 MB) at 1280 x 720, from start to exit: with a warm and with a cold Mesa shader cache, median
# of five runs each, beside the engine's steady frame of the same cloud (splat_frame_bench).
#     bash scripts/bench-oneshot.sh [BUILD]
set -euo pipefail
build="${1:-build}"
runs=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
model="$build/bench/cloud-1m.ply"
[ -f "$model" ] || "$build/bench/write_cloud_model" "$model" 1000000
brimlow="$build/metal/bin/brimlow"
[ -x "$brimlow" ] || brimlow="$build/dx12/bin/brimlow"
render=("$brimlow" render "$model" --size 1280x720 --camera-pos 0,0,-6 --camera-target 0,0,0 -o "$work/frame.png"
        --quiet)

# Wall seconds of one run of the render, with the shader cache in the given folder.
one_run() {
    local start end
    start=$(date +%s.%N)
    MESA_SHADER_CACHE_DIR="$1" "${render[@]}"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -g | sed -n "$(((runs + 1) / 2))p"; }

warm="$work/warm-cache"
one_run "$warm" > /dev/null # fills the cache
warm_median=$(for _ in $(seq $runs); do one_run "$warm"; done | median)
cold_median=$(for i in $(seq $runs); do one_run "$work/cold-$i"; done | median)
steady_ms=$("$build/bench/splat_frame_bench" --benchmark_filter='BM_Frame/plain/1000000/' \
    --benchmark_format=csv 2> /dev/null | awk -F, '/BM_Frame\/plain\/1000000/ { print $3 }')

awk -v warm="$warm_median" -v cold="$cold_median" -v steady="$steady_ms" -v runs="$runs" \
    -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    printf "one-shot render of 1,000,000 splats at 1280x720, median of %d (load average %s):\n", runs, load
    printf "  warm shader cache  %6.3f s\n", warm
    printf "  cold shader cache  %6.3f s (%+.3f s)\n", cold, cold - warm
    printf "  steady frame       %6.3f s\n", steady / 1000
    printf "  one-shot / steady  %6.2f (warm cache)\n", warm * 1000 / steady
}'
