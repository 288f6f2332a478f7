#!/usr/bin/env bash
# Damaged bundles for the player: each variant damages one file of a built bundle (byte flips, a truncation, or
# a 32-bit count set huge or negative) and runs korva-player on it. A run passes when the player ends by itself
# within the time limit: either it runs its frames (exit 0) or it exits with an error line. A signal (crash),
# the time limit (hang) or a sanitizer report fails it.
#
#   bash scripts/damaged-bundle.sh [VARIANTS] [PLAYER] [BUILDER]
#
# The campaign: VARIANTS (default 500) variants of each of "level0" and "resources.assets", three players at a
# time, 30 frames each under a 4 GiB address-space cap and a 20 s limit. PLAYER and BUILDER default to
# build/release's korva-player and korva-build-data. Prints the counts per file and kind; every failing variant
# is kept in build/damaged-bundle/failed/. Exit 1 when any variant failed. scripts/ci-damaged-player.sh uses the
# functions below for the short check CI runs.
set -euo pipefail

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

campaign_one() {
  local bundle=$1 work=$2 player=$3 file=$4 kind=$5 seed=$6
  local variant="$work/runs/$file-$kind-$seed"
  make_variant "$bundle" "$variant" "$file" "$kind" "$seed"
  local outcome
  outcome=$(run_player "$player" "$variant" "$variant/player.log" 20)
  echo "$file $kind $seed $outcome"
  if [[ $outcome == ok || $outcome == error ]]; then
    rm -rf "$variant"
  else
    mkdir -p "$work/failed"
    rm -rf "$work/failed/$file-$kind-$seed"
    mv "$variant" "$work/failed/"
  fi
}

campaign_main() {
  cd "$(dirname "$0")/.."
  local variants=${1:-500}
  local player=${2:-build/release/Classes/korva-player}
  local builder=${3:-build/release/Tools/korva-build-data}
  local work=build/damaged-bundle
  if [[ ! -x $player || ! -x $builder ]]; then
    echo "damaged-bundle: build korva-player and korva-build-data first ($player, $builder)" >&2
    exit 2
  fi
  rm -rf "$work"
  mkdir -p "$work/runs"
  "$builder" --single-level "$work/bundle" >"$work/build-data.log" 2>&1
  local intact
  intact=$(run_player "$player" "$work/bundle" "$work/intact.log" 60)
  if [[ $intact != ok ]]; then
    echo "damaged-bundle: the player does not run on the intact bundle ($intact, see $work/intact.log)" >&2
    exit 1
  fi
  export -f damage_file make_variant run_player campaign_one
  local kinds=(flip truncate count)
  {
    for file in level0 resources.assets; do
      for ((i = 0; i < variants; i++)); do
        echo "$file ${kinds[i % 3]} $((i + 1))"
      done
    done
  } | xargs -P "${KORVA_DAMAGE_JOBS:-3}" -n 3 bash -c 'campaign_one "$0" "$1" "$2" "$3" "$4" "$5"' \
    "$work/bundle" "$work" "$player" >"$work/results.txt"
  echo "file kind: ok error crash hang sanitizer"
  local failed=0
  for file in level0 resources.assets; do
    for kind in "${kinds[@]}"; do
      local line="$file $kind:"
      for outcome in ok error crash hang sanitizer; do
        line+=" $(grep -c "^$file $kind [0-9]* $outcome\$" "$work/results.txt" || true)"
      done
      echo "$line"
    done
  done
  failed=$(grep -cv " ok$\| error$" "$work/results.txt" || true)
  echo "$(wc -l <"$work/results.txt") runs, $failed failed (kept in $work/failed)"
  ((failed == 0))
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  campaign_main "$@"
fi
