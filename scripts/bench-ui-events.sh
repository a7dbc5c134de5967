#!/usr/bin/env bash
# The Ramp editor's events played by the whole program: a cycle of eight mouse events (a key added
# in the margin and dropped in the plot, another added and undone) repeated over 2,000 and 8,000
# lines, each cycle leaving one key more, until the plot holds a key at every place a drop can
# take. Processor time (user and system) of `brimlow ui --controls 41,42 --events`, least of three
# runs, and how many times the longer file costs the shorter.
#     bash scripts/bench-ui-events.sh [BUILD]
set -euo pipefail
build="${1:-build}"
runs=3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
brimlow="$build/metal/bin/brimlow"
[ -x "$brimlow" ] || brimlow="$build/dx12/bin/brimlow"

cycle=("panel click 79 160 double" "panel click 79 160" "panel drag 100 120" "panel release 100 120"
       "panel move 100 120" "panel leave" "panel click 79 160 double" "panel undo")
# Writes the first $2 lines of the repeated cycle to $1.
write_events() {
    for ((line = 0; line < $2; ++line)); do
        printf '%s\n' "${cycle[line % ${#cycle[@]}]}"
    done > "$1"
}

# The least processor seconds of the runs over the events file $1.
least_seconds() {
    for _ in $(seq $runs); do
        /usr/bin/time -f "%U %S" -o "$work/time" "$brimlow" ui --controls 41,42 --events "$1" > /dev/null
        awk '{ printf "%.2f\n", $1 + $2 }' "$work/time"
    done | sort -g | head -1
}

write_events "$work/short.events" 2000
write_events "$work/long.events" 8000
short=$(least_seconds "$work/short.events")
long=$(least_seconds "$work/long.events")
awk -v short="$short" -v long="$long" -v runs="$runs" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    printf "the Ramp editor'"'"'s events, processor time, least of %d (load average %s):\n", runs, load
    printf "  2,000 lines  %6.2f s\n", short
    printf "  8,000 lines  %6.2f s (%.1f times)\n", long, long / short
}'
