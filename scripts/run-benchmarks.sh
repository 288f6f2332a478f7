#!/usr/bin/env bash
# Builds korva_benchmarks in release and runs every case with repetitions; the program ends with one table of the
# median and minimum real time per iteration of each figure and the ratios engine / peer (above 1: the engine is
# slower). Extra arguments go to the benchmark program (e.g. --benchmark_filter=window).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_TESTS=OFF -DKORVA_BUILD_BENCHMARKS=ON
cmake --build "$build" --target korva_benchmarks
"$build/bench/korva_benchmarks" --benchmark_repetitions=5 --benchmark_report_aggregates_only=false "$@"
