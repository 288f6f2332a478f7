#!/usr/bin/env bash
# Measures what saving frames costs the release player: the time per frame with and without --save-frames, from
# runs of 30 and 150 unpaced frames (their difference cancels start-up and shutdown, which include writing the last
# queued frames), the median of REPEATS runs of each (default 5). Wall time is what the frame loop takes; processor
# time adds every thread of the process (the frame writers and the driver's). Builds like scripts/run-player.sh.
# Usage: bash scripts/measure-frame-saving.sh [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-5}
source scripts/release-tree.sh
build=$release_tree
release_configure >/dev/null
cmake --build "$build" -j "$(nproc)" --target korva-build-data korva-player >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/Tools/korva-build-data" "$work/bundle" >/dev/null

# One run: prints "WALL CPU" in seconds (wall from the player's own line, processor time from the shell).
run() {
  local frames=$1 save=$2 output
  local args=(--bundle "$work/bundle" --output "$work/output" --frames "$frames" --unpaced)
  if [ "$save" = yes ]; then
    rm -rf "$work/frames"
    args+=(--save-frames "$work/frames")
  fi
  local TIMEFORMAT='%U %S'
  { time "$build/Classes/korva-player" "${args[@]}" >"$work/log" 2>&1; } 2>"$work/time"
  output=$(grep -o 'ran [0-9]* frames in [0-9.]* s' "$work/log" | awk '{print $5}')
  echo "$output $(awk '{print $1 + $2}' "$work/time")"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for save in no yes; do
  : >"$work/short" && : >"$work/long"
  for _ in $(seq "$repeats"); do
    run 30 "$save" >>"$work/short"
    run 150 "$save" >>"$work/long"
  done
  wall=$(echo "$(cut -d' ' -f1 "$work/long" | median) $(cut -d' ' -f1 "$work/short" | median)" | awk '{printf "%.2f", ($1 - $2) * 1000 / 120}')
  cpu=$(echo "$(cut -d' ' -f2 "$work/long" | median) $(cut -d' ' -f2 "$work/short" | median)" | awk '{printf "%.2f", ($1 - $2) * 1000 / 120}')
  echo "saving frames: $save  wall $wall ms/frame  processor $cpu ms/frame"
  eval "wall_$save=$wall cpu_$save=$cpu"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v a="$wall_yes" -v b="$wall_no" -v c="$cpu_yes" -v d="$cpu_no" \
  'BEGIN {printf "saved / unsaved: wall %.2f, processor %.2f\n", a / b, c / d}'
