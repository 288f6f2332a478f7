#!/usr/bin/env bash
# Builds korva_frame_benchmark in the release tree, writes the game's bundle (OpenGL ES and Metal programs) and runs
# it: level 1's landing frame through the engine against a plain OpenGL ES program drawing the same meshes, both in
# processor time a frame on 4 threads of llvmpipe, with the ratio engine / plain. Extra arguments go to the program
# (e.g. --renderer metal, --frames 120).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

source scripts/release-tree.sh
build=$release_tree
release_configure -DKORVA_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$(nproc)" --target korva-build-data korva_frame_benchmark
"$build/Tools/korva-build-data" --graphics-apis gles3,metal "$build/bundle"
log=$build/frame-benchmark.log
# The machine may be shared: its load before and after the run goes with the figures.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
LP_NUM_THREADS=4 "$build/bench/korva_frame_benchmark" --bundle "$build/bundle" --taps Tests/Game/level1.taps "$@" \
  >"$log" 2>&1 || {
  status=$?
  tail -n 40 "$log"
  exit "$status"
}
grep -E "^(landing scene|LandingFrame|landing frame)|manual_time" "$log"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
