#!/usr/bin/env bash
# The player as a whole on fixed work: builds korva-build-data and korva-player in build/release (the README's
# release configuration), writes one bundle per benchmark scene (korva-build-data --benchmark-scene: empty,
# ragdoll, the game's level, 100/1,000/5,000 boxes with a per-frame script each) and runs each with
# `--no-graphics --fixed-dt 0.02 --unpaced` for 600 frames, RUNS times (default 5). Prints one table of the median
# processor time (user + system), peak resident memory and peak anonymous memory of a whole run, start-up and
# shutdown included, the median frame's processor time (--report-cost: the frames alone), and for the box scenes
# the figures per body above the empty scene. Memory per body comes from
# the anonymous part (heap, stacks, the collector's heap): the rest of resident memory is the binary's and the
# libraries' pages, which a box scene touches more of than the empty one once, not per body, and which move by a
# few hundred KiB between runs of one binary. Times are processor time, so a shared machine slows them less than it
# slows real time; the load average before and after goes with the table.
# Then the whole frame at scale: 1k, 10k and 100k lit cubes in view (--benchmark-scene cubes-N) on the device that
# draws nothing (--renderer null), RUNS times each; one table of the median processor time per frame of the whole
# process and of the main thread (--report-cost, frames after start-up) and how they grow from 10k to 100k cubes
# (linear: 10).
# Usage: scripts/run-player-benchmark.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
source scripts/release-tree.sh
build=$release_tree
work=$build/player-benchmark
frames=600

release_configure >/dev/null
cmake --build "$build" -j "$(nproc)" --target korva-build-data korva-player >/dev/null

scenes=(empty ragdoll level boxes-100 boxes-1000 boxes-5000)
cube_counts=(1000 10000 100000)
declare -A cube_frames=([1000]=300 [10000]=100 [100000]=20)
rm -rf "$work"
mkdir -p "$work"
for scene in "${scenes[@]}" "${cube_counts[@]/#/cubes-}"; do
  "$build/Tools/korva-build-data" --benchmark-scene "$scene" "$work/$scene" >/dev/null
done

# Runs the command (its output goes to standard error) and prints "user system peak-resident-KiB peak-anonymous-KiB".
# The kernel keeps no high-water mark of anonymous memory, so it is sampled every millisecond.
measure_run() {
  python3 - "$@" <<'EOF'
import os, subprocess, sys, time
child = subprocess.Popen(sys.argv[1:], stdout=sys.stderr)
peak_anonymous = 0
while True:
    pid, status, usage = os.wait4(child.pid, os.WNOHANG)
    if pid != 0:
        break
    try:
        with open(f"/proc/{child.pid}/status") as lines:
            for line in lines:
                if line.startswith("RssAnon:"):
                    peak_anonymous = max(peak_anonymous, int(line.split()[1]))
    except OSError:
        pass
    time.sleep(0.001)
print(usage.ru_utime, usage.ru_stime, usage.ru_maxrss, peak_anonymous)
sys.exit(os.waitstatus_to_exitcode(status))
EOF
}

# Median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A cpu frame memory anonymous
for scene in "${scenes[@]}"; do
  : >"$work/$scene.times"
  : >"$work/$scene.frame-costs"
  for ((run = 0; run < runs; ++run)); do
    rm -rf "$work/$scene-output"
    measure_run "$build/Classes/korva-player" --bundle "$work/$scene" --output "$work/$scene-output" \
      --frames "$frames" --unpaced --fixed-dt 0.02 --no-graphics --report-cost >>"$work/$scene.times" 2>"$work/$scene.log" ||
      { echo "korva-player failed on $scene:"; cat "$work/$scene.log"; exit 1; }
    sed -n 's/.*cost: median \([0-9.]*\) ms CPU per frame.*/\1/p' "$work/$scene.log" >>"$work/$scene.frame-costs"
  done
  frame[$scene]=$(median <"$work/$scene.frame-costs")
  cpu[$scene]=$(awk '{ print $1 + $2 }' "$work/$scene.times" | median)
  memory[$scene]=$(awk '{ print $3 / 1024 }' "$work/$scene.times" | median)
  anonymous[$scene]=$(awk '{ print $4 / 1024 }' "$work/$scene.times" | median)
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "| scene | CPU (s) | CPU per frame (ms) | peak memory (MiB) | peak anonymous memory (MiB) | CPU per body and frame (µs) | memory per body (KiB) |"
echo "|---|---|---|---|---|---|---|"
for scene in "${scenes[@]}"; do
  per_body="| | |"
  if [[ $scene == boxes-* ]]; then
    bodies=${scene#boxes-}
    per_body=$(awk -v c="${cpu[$scene]}" -v c0="${cpu[empty]}" -v m="${anonymous[$scene]}" -v m0="${anonymous[empty]}" \
      -v n="$bodies" -v f="$frames" 'BEGIN { printf "| %.2f | %.2f |", (c - c0) * 1e6 / (n * f), (m - m0) * 1024 / n }')
  fi
  printf "| %s | %.3f | %.3f | %.1f | %.1f %s\n" "$scene" "${cpu[$scene]}" "${frame[$scene]}" "${memory[$scene]}" \
    "${anonymous[$scene]}" "$per_body"
done

echo
echo "load average before the cubes: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A frame_cpu frame_main
for count in "${cube_counts[@]}"; do
  scene=cubes-$count
  : >"$work/$scene.costs"
  for ((run = 0; run < runs; ++run)); do
    rm -rf "$work/$scene-output"
    "$build/Classes/korva-player" --bundle "$work/$scene" --output "$work/$scene-output" --frames "${cube_frames[$count]}" \
      --unpaced --fixed-dt 0.02 --renderer null --report-cost >"$work/$scene.log" 2>&1 ||
      { echo "korva-player failed on $scene:"; cat "$work/$scene.log"; exit 1; }
    # "cost: median C ms CPU per frame (main thread M ms)" -> "C M"
    sed -n 's/.*cost: median \([0-9.]*\) ms CPU per frame (main thread \([0-9.]*\) ms).*/\1 \2/p' "$work/$scene.log" >>"$work/$scene.costs"
  done
  frame_cpu[$count]=$(awk '{ print $1 }' "$work/$scene.costs" | median)
  frame_main[$count]=$(awk '{ print $2 }' "$work/$scene.costs" | median)
done
echo "load average after the cubes: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "| cubes in view | frames | CPU per frame (ms) | main thread per frame (ms) |"
echo "|---|---|---|---|"
for count in "${cube_counts[@]}"; do
  printf "| %s | %s | %.3f | %.3f |\n" "$count" "${cube_frames[$count]}" "${frame_cpu[$count]}" "${frame_main[$count]}"
done
awk -v c10="${frame_cpu[10000]}" -v c100="${frame_cpu[100000]}" -v m10="${frame_main[10000]}" -v m100="${frame_main[100000]}" \
  'BEGIN { printf "100k / 10k cubes: CPU %.2f, main thread %.2f (linear: 10)\n", c100 / c10, m100 / m10 }'
