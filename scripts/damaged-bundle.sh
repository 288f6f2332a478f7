#!/usr/bin/env bash
# Damaged bundles for the player: each variant damages one data file of a built bundle (byte flips, a truncation,
# or a 32-bit count set huge or negative) and runs korva-player on it. A run passes when the player ends by itself
# within the time limit: either it runs its frames (exit 0) or it exits with an error line. A signal (crash), the
# time limit (hang) or a sanitizer report (an AddressSanitizer or undefined-behaviour error, or a leak) fails it.
#
#   bash scripts/damaged-bundle.sh [VARIANTS] [PLAYER] [BUILDER]
#
# The campaign covers every data file of the game: the game's bundle (boot configuration, global managers and their
# assets, default resources, resources, shared sounds, the menu as "level0" and its shared assets) and each of the
# eight levels with its shared assets, which the player reads first from the level's own bundle (korva-build-data
# --single-level LEVEL; in the game's bundle a level loads only after the menu). VARIANTS (default 50) variants of
# each file, the kinds in turn, KORVA_DAMAGE_JOBS (default 3) players at a time, 30 frames each under a 4 GiB
# address-space cap and a 20 s limit. PLAYER and BUILDER default to build/release's korva-player and
# korva-build-data; a sanitizer PLAYER (build/tests-asan's) also fails on leaks. Prints the counts per file and kind; every failing variant is kept in build/damaged-bundle/failed/.
# Exit 1 when any variant failed. scripts/ci-damaged-player.sh uses the functions below for the short check CI runs.
set -euo pipefail

damage_kinds=(flip truncate count)

# build_bundles BUILDER WORK: the game's bundle in WORK/game and each level alone as the first scene in WORK/level0
# to WORK/level7; the builder's output in WORK/build-data-NAME.log. Fails when a bundle could not be built.
build_bundles() {
  local builder=$1 work=$2 level
  "$builder" "$work/game" >"$work/build-data-game.log" 2>&1
  for ((level = 0; level < 8; level++)); do
    "$builder" --single-level "$level" "$work/level$level" >"$work/build-data-level$level.log" 2>&1
  done
}

# bundle_names: the bundles build_bundles writes, in order.
bundle_names() {
  echo game level0 level1 level2 level3 level4 level5 level6 level7
}

# damage_targets WORK: the files to damage, one "BUNDLE<TAB>FILE" a line: every file of the game bundle's Data
# folder except the levels after the menu and their shared assets, then each level bundle's scene and shared assets
# (the same files: a level bundle's "level0" is the game's level after the menu with its number).
damage_targets() {
  local work=$1 entry name level
  for entry in "$work"/game/Data/*; do
    name=$(basename "$entry")
    if [[ -f $entry && ! $name =~ ^(level[1-9][0-9]*|sharedassets[1-9][0-9]*\.assets)$ ]]; then
      printf 'game\t%s\n' "$name"
    fi
  done
  for ((level = 0; level < 8; level++)); do
    printf 'level%d\t%s\n' "$level" level0 "$level" sharedassets0.assets
  done
}

# variant_name FILE KIND SEED: a folder name for a variant ("korva default resources" without its spaces).
variant_name() {
  local file=$1
  echo "${file// /_}-$2-$3"
}

# damage_file FILE KIND SEED: damages FILE in place; KIND is flip, truncate or count.
damage_file() {
  local file=$1 kind=$2
  RANDOM=$3
  local size
  size=$(stat -c %s "$file")
  if ((size < 8)); then
    return
  fi
  local offset byte count i value
  case "$kind" in
    flip)
      count=$((1 + RANDOM % 8))
      for ((i = 0; i < count; i++)); do
        offset=$(((RANDOM << 15 | RANDOM) % size))
        byte=$(od -An -tu1 -j "$offset" -N1 "$file" | tr -d ' ')
        printf "$(printf '\\x%02x' $((byte ^ (1 + RANDOM % 255))))" |
          dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
      done
      ;;
    truncate)
      truncate -s $(((RANDOM << 15 | RANDOM) % size)) "$file"
      ;;
    count)
      # A 4-byte aligned word (counts and lengths are aligned) set to a huge, negative or -1 count.
      offset=$((((RANDOM << 15 | RANDOM) % (size / 4)) * 4))
      local values=('\x00\x00\x00\x80' '\xff\xff\xff\x7f' '\xff\xff\xff\xff' '\x00\x00\x00\x40' '\x00\x00\x01\x00')
      value=${values[RANDOM % ${#values[@]}]}
      printf "$value" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
      ;;
  esac
}

# make_variant BUNDLE VARIANT FILE KIND SEED: VARIANT becomes a bundle whose Data/FILE is a damaged copy and
# whose other files link to BUNDLE's.
make_variant() {
  local bundle=$1 variant=$2 file=$3 kind=$4 seed=$5
  rm -rf "$variant"
  mkdir -p "$variant/Data"
  local entry
  for entry in "$bundle"/Data/*; do
    ln -s "$(realpath "$entry")" "$variant/Data/$(basename "$entry")"
  done
  rm "$variant/Data/$file"
  cp "$bundle/Data/$file" "$variant/Data/$file"
  damage_file "$variant/Data/$file" "$kind" "$seed"
}

# run_player PLAYER BUNDLE LOG SECONDS: runs 30 frames; prints "ok", "error", "crash", "hang" or "sanitizer". The
# player's output folder is named after LOG, so that several players can run on one bundle at once.
run_player() {
  local player=$1 bundle=$2 log=$3 seconds=$4
  local status=0
  (
    # An address-space cap would stop a sanitizer build from starting (its shadow memory); it has its own
    # allocation limit. The runtime is linked statically by clang and dynamically by GCC: both list __asan_init
    # among the dynamic symbols (grep reads them all: an early exit would fail the pipe under pipefail).
    if ! readelf --dyn-syms -W "$player" 2>/dev/null | grep ' __asan_init$' >/dev/null; then
      ulimit -S -v 4194304 2>/dev/null || true
    fi
    exec timeout -k 5 "$seconds" "$player" --bundle "$bundle" --output "${log%.log}-output" --frames 30 --unpaced
  ) >"$log" 2>&1 || status=$?
  if grep -q "ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:" "$log"; then
    echo sanitizer
  elif ((status == 0)); then
    echo ok
  elif ((status == 124 || status == 137)); then
    echo hang
  elif ((status >= 128)); then
    echo crash
  elif grep -v '^[[:space:]]*$' "$log" | tail -n 3 | grep -qi "error\|fail\|cannot\|could not\|corrupted"; then
    echo error # ended by itself, saying why at the end
  else
    echo crash # a failure exit without any error line is not a clear outcome either
  fi
}

# campaign_one WORK PLAYER BUNDLE FILE KIND SEED: one variant; prints "BUNDLE<TAB>FILE<TAB>KIND<TAB>SEED<TAB>OUTCOME"
# and keeps a failing variant in WORK/failed.
campaign_one() {
  local work=$1 player=$2 bundle=$3 file=$4 kind=$5 seed=$6
  local variant
  variant="$work/runs/$bundle-$(variant_name "$file" "$kind" "$seed")"
  make_variant "$work/$bundle" "$variant" "$file" "$kind" "$seed"
  local outcome
  outcome=$(run_player "$player" "$variant" "$variant/player.log" 20)
  printf '%s\t%s\t%s\t%s\t%s\n' "$bundle" "$file" "$kind" "$seed" "$outcome"
  if [[ $outcome == ok || $outcome == error ]]; then
    rm -rf "$variant"
  else
    mkdir -p "$work/failed"
    rm -rf "$work/failed/$(basename "$variant")"
    mv "$variant" "$work/failed/"
  fi
}

campaign_main() {
  cd "$(dirname "$0")/.."
  local variants=${1:-50}
  local player=${2:-build/release/Classes/korva-player}
  local builder=${3:-build/release/Tools/korva-build-data}
  local work=build/damaged-bundle
  if [[ ! -x $player || ! -x $builder ]]; then
    echo "damaged-bundle: build korva-player and korva-build-data first ($player, $builder)" >&2
    exit 2
  fi
  rm -rf "$work"
  mkdir -p "$work/runs"
  # The software rasterizer's threads, pinned as in CI: on a machine with many cores their address space leaves the
  # player's 4 GiB cap too little for the display's framebuffer.
  export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
  # A sanitizer PLAYER runs as in CI: leaks fail (the collector's own allocations suppressed), as do allocations
  # above 2 GiB.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0:allocator_may_return_null=0:max_allocation_size_mb=2048}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan.supp:print_suppressions=0}
  build_bundles "$builder" "$work"
  local bundle intact
  for bundle in $(bundle_names); do
    intact=$(run_player "$player" "$work/$bundle" "$work/intact-$bundle.log" 60)
    if [[ $intact != ok ]]; then
      echo "damaged-bundle: the player does not run on the intact bundle $bundle ($intact, see $work/intact-$bundle.log)" >&2
      exit 1
    fi
  done
  local jobs=${KORVA_DAMAGE_JOBS:-3} runs=0 file i
  mapfile -t targets < <(damage_targets "$work")
  mkdir -p "$work/results"
  for line in "${targets[@]}"; do
    IFS=$'\t' read -r bundle file <<<"$line"
    for ((i = 0; i < variants; i++)); do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      runs=$((runs + 1))
      campaign_one "$work" "$player" "$bundle" "$file" "${damage_kinds[i % 3]}" $((i + 1)) >"$work/results/$runs" &
    done
  done
  wait
  cat "$work/results"/* >"$work/results.txt"
  echo "bundle file kind: ok error crash hang sanitizer"
  local kind outcome summary
  for line in "${targets[@]}"; do
    IFS=$'\t' read -r bundle file <<<"$line"
    for kind in "${damage_kinds[@]}"; do
      summary="$bundle $file $kind:"
      for outcome in ok error crash hang sanitizer; do
        summary+=" $(awk -F'\t' -v b="$bundle" -v f="$file" -v k="$kind" -v o="$outcome" \
          '$1 == b && $2 == f && $3 == k && $5 == o' "$work/results.txt" | wc -l)"
      done
      echo "$summary"
    done
  done
  local failed
  failed=$(awk -F'\t' '$5 != "ok" && $5 != "error"' "$work/results.txt" | wc -l)
  echo "$(wc -l <"$work/results.txt") runs, $failed failed (kept in $work/failed)"
  ((failed == 0))
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  campaign_main "$@"
fi
