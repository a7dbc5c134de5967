#!/usr/bin/env bash
# Builds the PLY fuzzer with clang++ and runs it: first on every saved finding
# (fuzz/regressions), then for SECONDS seconds from a corpus of small valid files.
#   scripts/fuzz.sh OUTPUT_DIR [SECONDS]
# A new finding is written to OUTPUT_DIR/findings; copy it to fuzz/regressions and add a test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
seconds="${2:-30}"
mkdir -p "$out/obj" "$out/corpus" "$out/findings"

cxx="clang++"
if command -v ccache > /dev/null; then cxx="ccache clang++"; fi
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root/Source" -I"$root/plugin-base/Include")
sources=("$root"/Source/Brimlow/{PlyHeader,PlyDataReader,PLYFileReader,GaussianSplatAsset,GaussianSplatAssetCreator,GaussianUtils,HalfFloat,ParallelFor,ByteVector,ChunkEncoder,PlainRows,MortonOrder,ModelFile}.cpp
         "$root/plugin-base/Source/AE/Exception.cpp" "$root/plugin-base/Source/AE/Mac/FunctionNamesMac.cpp"
         "$root/fuzz/PlyReaderFuzzer.cpp")
objects=()
pids=()
for source in "${sources[@]}"; do
    object="$out/obj/$(basename "${source%.cpp}").o"
    objects+=("$object")
    $cxx "${flags[@]}" -c "$source" -o "$object" & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
clang++ "${flags[@]}" "${objects[@]}" -lfmt -o "$out/ply_reader_fuzzer"

python3 "$root/fuzz/seeds.py" "$out/corpus"
shopt -s nullglob
regressions=("$root"/fuzz/regressions/*)
if ((${#regressions[@]} > 0)); then
    "$out/ply_reader_fuzzer" "${regressions[@]}"
fi
"$out/ply_reader_fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=262144 \
    -artifact_prefix="$out/findings/" -print_final_stats=1 "$out/corpus" 2>&1 | tail -20
exit "${PIPESTATUS[0]}"
