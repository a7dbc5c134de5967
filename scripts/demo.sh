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
echo
# The sample through the effect: a frame of the one-model scene, then the scene exported as PLY.
out="$build/demo"
mkdir -p "$out"
"$build/metal/bin/brimlow" render "$root/samples/torus.ply" -o "$out/torus.png" --size 960x540
"$build/metal/bin/brimlow" export "$root/samples/torus.ply" -o "$out/torus-export.ply" > /dev/null
echo "Rendered: $out/torus.png"
echo "Exported: $out/torus-export.ply"
