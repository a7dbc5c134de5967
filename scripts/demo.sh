#!/usr/bin/env bash
# The main job: what the headless host makes of the effect, run on the metal flavour.
set -euo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
brimlow="$build/metal/bin/brimlow"
"$brimlow" info
echo
"$brimlow" info "$root/samples/torus.ply"
echo
"$brimlow" import "$root/samples/torus.ply"
echo
"$brimlow" devices
echo
# The sample through the effect: a frame of the one-model scene, which is the README's picture
# (docs/torus.png, committed when it changes), then the scene exported as PLY.
out="$build/demo"
mkdir -p "$out"
"$brimlow" render "$root/samples/torus.ply" -o "$root/docs/torus.png" --size 640x360
"$brimlow" export "$root/samples/torus.ply" -o "$out/torus-export.ply" > /dev/null
echo "Rendered: $root/docs/torus.png"
echo "Exported: $out/torus-export.ply"
