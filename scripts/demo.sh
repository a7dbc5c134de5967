#!/usr/bin/env bash
# The main job: what the headless host makes of the effect, run on the metal flavour.
set -euo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
"$build/metal/bin/brimlow" info
echo
"$build/metal/bin/brimlow" info "$root/samples/torus.ply"
echo
"$build/metal/bin/brimlow" import "$root/samples/torus.ply"
echo
"$build/metal/bin/brimlow" devices
