#!/usr/bin/env bash
# The whole program's peak memory over a range of frames, in each flavour built: `brimlow render`
# of the bundled torus at 80 x 45, frames 0-49 and 0-299 in one run each. A render keeps what a
# frame takes only until the frame is written, so both ranges peak alike.
#     bash scripts/bench-range.sh [BUILD]
set -euo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peak resident memory of one run of the command, in KiB.
peak_kib() {
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}

echo "peak memory of a render of frames 0-49 and 0-299 (torus, 80x45, load average $(cut -d' ' -f1-3 /proc/loadavg)):"
for flavour in metal dx12; do
    brimlow="$build/$flavour/bin/brimlow"
    [ -x "$brimlow" ] || continue
    render=("$brimlow" render "$root/samples/torus.ply" --size 80x45 -o "$work/$flavour-####.png" --quiet)
    short=$(peak_kib "${render[@]}" --frames 0-49)
    long=$(peak_kib "${render[@]}" --frames 0-299)
    awk -v flavour="$flavour" -v short="$short" -v long="$long" 'BEGIN {
        printf "  %-6s 50 frames %6.1f MiB   300 frames %6.1f MiB (%+.1f MiB)\n", flavour, short / 1024, long / 1024,
               (long - short) / 1024
    }'
done
