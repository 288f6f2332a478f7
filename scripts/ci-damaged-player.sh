#!/usr/bin/env bash
# The damaged-data check CI runs: korva-player on bundles of which one data file is damaged (fixed seeds: byte flips,
# truncations, counts set huge), against the release player and the AddressSanitizer one (LeakSanitizer on: a
# damaged file that leaks on its error path fails), each run 30 frames under a time limit. Every data file of the
# game is damaged (scripts/damaged-bundle.sh lists them: the game's bundle and each level's own), the kinds in turn.
# Some faults show only in one of the two builds.
#
#   bash scripts/ci-damaged-player.sh
#
# The release player is build/release's when it exists, else that tree is configured and built (the README's
# commands); the sanitizer player is build/tests-asan's when it exists (run-tests.sh builds it). Prints one line
# per run and "N passed, N failed"; exit 1 when a run crashed, hung or reported a sanitizer error or a leak.
# KORVA_DAMAGE_JOBS sets how many runs go at once (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/damaged-bundle.sh
source scripts/release-tree.sh

release=$release_tree
if [[ ! -x $release/Classes/korva-player || ! -x $release/Tools/korva-build-data ]]; then
  release_configure >/dev/null
  cmake --build "$release" -j "${KORVA_JOBS:-$(nproc)}" --target korva-build-data korva-player
fi
players=("$release/Classes/korva-player")
if [[ -x build/tests-asan/Classes/korva-player ]]; then
  players+=(build/tests-asan/Classes/korva-player)
fi

work=build/ci-damaged-player
rm -rf "$work"
mkdir -p "$work"
build_bundles "$release/Tools/korva-build-data" "$work"
# The software rasterizer's thread count, pinned as in the tests: it follows the core count otherwise, and on a
# machine with many cores its threads' address space left the release player's 4 GiB cap too little for the
# display's framebuffer (the intact bundle failed with an incomplete framebuffer).
export LP_NUM_THREADS=4
# Leaks fail a run as in the test suite (suppressions: only the Boehm collector's own allocations); every allocation
# above 2 GiB fails it too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0:allocator_may_return_null=0:max_allocation_size_mb=2048}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan.supp:print_suppressions=0}

# The runs go as many at a time as there are processors: most of a run is the player starting, on one thread. Each
# run writes its outcome to a file of its own; the lines are printed in the order the runs were listed.
results=$work/results
mkdir -p "$results"
run_jobs=${KORVA_DAMAGE_JOBS:-$(nproc)}
runs=0
# check PLAYER NAME BUNDLE [ok]: starts the run in the background; with "ok" only a full run passes (the intact
# bundle).
check() {
  local player=$1 name=$2 bundle=$3 expected=${4:-}
  while [ "$(jobs -rp | wc -l)" -ge "$run_jobs" ]; do wait -n || true; done
  runs=$((runs + 1))
  (
    outcome=$(run_player "$player" "$bundle" "$bundle.$(basename "$(dirname "$(dirname "$player")")").log" 120)
    verdict=failed
    if [[ $outcome == ok || ($outcome == error && -z $expected) ]]; then
      verdict=passed
    fi
    echo "$verdict $player $name: $outcome" >"$results/$runs"
  ) &
}
# The intact game bundle must run, or its damaged variants would test nothing (the level bundles' own runs are the
# player's scene tests).
for player in "${players[@]}"; do
  check "$player" "game intact" "$work/game" ok
done
# Two variants of each file of the game bundle and one of each level's scene and shared assets, the kinds in turn
# from variant to variant, each with a seed of its own; any seed must pass.
index=0
while IFS=$'\t' read -r bundle file; do
  turns=1
  [[ $bundle == game ]] && turns=2
  for ((turn = 0; turn < turns; turn++)); do
    kind=${damage_kinds[(index + turn) % 3]}
    seed=$((11 + 2 * index + turn))
    variant="$work/$bundle-$(variant_name "$file" "$kind" "$seed")"
    make_variant "$work/$bundle" "$variant" "$file" "$kind" "$seed"
    for player in "${players[@]}"; do
      check "$player" "$bundle $file $kind $seed" "$variant"
    done
  done
  index=$((index + 1))
done < <(damage_targets "$work")
wait
passed=0
failed=0
for ((i = 1; i <= runs; i++)); do
  read -r verdict line <"$results/$i"
  echo "$line"
  if [[ $verdict == passed ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
