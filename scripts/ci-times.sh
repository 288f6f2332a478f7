#!/usr/bin/env bash
# Times the stages of a CI run: the wall time and the processor time (user + system, of every process the stage
# started and waited for) of each build, test run, fuzz step and player run.
#
#   source scripts/ci-times.sh; ci_stage NAME COMMAND...   runs COMMAND (a function too) as stage NAME
#   ci_stage_begin NAME ... ci_stage_end                    times the commands between them as stage NAME
#   bash scripts/ci-times.sh NAME COMMAND...               the same from another script
#   bash scripts/ci-times.sh --report                      prints the table of the stages recorded so far
#   bash scripts/ci-times.sh --reset                       starts a new table (and the whole run's clock)
#
# The stages of one run collect in $KORVA_CI_TIMES (default build/ci-times.txt, one "name wall cpu status" line
# each), so the stages of several scripts add up to one table. A failing stage is recorded, then its status is
# returned (under set -e the run stops there, as before). A stage named NAME:bg ran in the background beside the
# others: the total counts its processor time but not its wall time.

ci_times_file() {
  echo "${KORVA_CI_TIMES:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/ci-times.txt}"
}

# Sets ci_times_cpu to the processor seconds of this shell's waited-for children so far: the second line of `times`,
# which must run in this shell (in a pipe or $(...) it would report a fresh subshell's zero).
ci_times_children_cpu() {
  local out
  out=$(mktemp)
  times > "$out"
  ci_times_cpu=$(sed -n 2p "$out" | awk '{
    total = 0
    for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
    printf "%.1f", total
  }')
  rm -f "$out"
}

# Starts a new table and notes when the run began: the report also gives the whole run's wall time, which holds what
# no stage times (installing packages, configuring, waiting for a background build).
ci_times_reset() {
  local file
  file=$(ci_times_file)
  mkdir -p "$(dirname "$file")"
  rm -f "$file"
  date +%s >"$file.start"
}

ci_stage() {
  local name=$1
  shift
  local file
  file=$(ci_times_file)
  mkdir -p "$(dirname "$file")"
  local start_wall start_cpu status=0
  start_wall=$(date +%s.%N)
  ci_times_children_cpu
  start_cpu=$ci_times_cpu
  # In a subshell of its own, so that set -e stops a stage that is a function at its first failing command
  # (a function called as "f || ..." would run on past a failure).
  (set -e; "$@") &
  wait $! || status=$?
  local end_wall end_cpu
  end_wall=$(date +%s.%N)
  ci_times_children_cpu
  end_cpu=$ci_times_cpu
  awk -v n="$name" -v w0="$start_wall" -v w1="$end_wall" -v c0="$start_cpu" -v c1="$end_cpu" -v s="$status" \
    'BEGIN { printf "%s %.1f %.1f %d\n", n, w1 - w0, c1 - c0, s }' >> "$file"
  printf 'ci-times: %s took %s\n' "$name" "$(tail -n1 "$file" | awk '{ printf "%.0f s wall, %.0f s CPU", $2, $3 }')"
  return $status
}

# The stage that ci_stage_begin opened: its name, start time and processor time so far.
ci_times_open=""

ci_stage_begin() {
  ci_times_open=$1
  ci_times_open_wall=$(date +%s.%N)
  ci_times_children_cpu
  ci_times_open_cpu=$ci_times_cpu
}

# Records the open stage with STATUS (default 0); ci_times_report closes a stage left open by a failing command.
ci_stage_end() {
  [ -n "$ci_times_open" ] || return 0
  local file end_wall
  file=$(ci_times_file)
  mkdir -p "$(dirname "$file")"
  end_wall=$(date +%s.%N)
  ci_times_children_cpu
  awk -v n="$ci_times_open" -v w0="$ci_times_open_wall" -v w1="$end_wall" -v c0="$ci_times_open_cpu" \
    -v c1="$ci_times_cpu" -v s="${1:-0}" 'BEGIN { printf "%s %.1f %.1f %d\n", n, w1 - w0, c1 - c0, s }' >> "$file"
  ci_times_open=""
}

ci_times_report() {
  local status=$?
  [ -z "$ci_times_open" ] || ci_stage_end $((status == 0 ? 1 : status))
  local file
  file=$(ci_times_file)
  [ -f "$file" ] || { echo "ci-times: no stages recorded in $file"; return 0; }
  local started=""
  [ ! -f "$file.start" ] || started=$(cat "$file.start")
  awk -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v started="$started" -v now="$(date +%s)" '
    function clock(s) { return sprintf("%d:%02d", int(s / 60), int(s) % 60) }
    BEGIN { printf "%-22s %9s %9s  %s\n", "stage", "wall", "CPU", "" }
    {
      printf "%-22s %9s %9s  %s\n", $1, clock($2), clock($3), $4 == 0 ? "" : "FAILED (" $4 ")"
      # A background stage (NAME:bg) ran beside the others: its processor time counts, its wall time does not.
      if ($1 !~ /:bg$/) wall += $2
      cpu += $3
    }
    END {
      printf "%-22s %9s %9s\n", "total", clock(wall), clock(cpu)
      if (started != "") printf "%-22s %9s\n", "whole run", clock(now - started)
      printf "load average at the end: %s\n", load
    }' "$file"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    --report) ci_times_report ;;
    --reset) ci_times_reset ;;
    ''|-*) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    *) ci_stage "$@" ;;
  esac
fi
