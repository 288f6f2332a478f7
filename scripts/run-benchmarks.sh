#!/usr/bin/env bash
# Builds korva_benchmarks in release and runs every case with repetitions; the program ends with one table of the
# median and minimum time per iteration of each figure (real time; processor time per operation of one thread in
# the threaded cases) and the ratios engine / peer (above 1: the engine is slower). Extra arguments go to the
# benchmark program (e.g. --benchmark_filter=window).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_TESTS=OFF -DKORVA_BUILD_BENCHMARKS=ON
cmake --build "$build" --target korva_benchmarks
# The machine may be shared: its load before and after the run goes with the table.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/korva_benchmarks" --benchmark_repetitions=5 --benchmark_report_aggregates_only=false "$@"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
