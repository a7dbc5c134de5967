#!/usr/bin/env bash
# The main job: what the headless host makes of the effect, run on the metal flavour.
set -euo pipefail
build="${1:-build}"
"$build/metal/bin/brimlow" info
