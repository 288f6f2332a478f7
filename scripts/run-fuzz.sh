#!/usr/bin/env bash
# Fuzzes every loader of outside data: builds the harnesses of Tools/Fuzz (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in the AddressSanitizer tree, build/tests-asan (scripts/asan-tree.sh; configured here
# unless it is configured already), into build/tests-asan/fuzz, then runs each for SECONDS with the memory limits,
# two at a time.
#
#   bash scripts/run-fuzz.sh SECONDS [HARNESS...]     e.g. 30 in CI, 600 for a longer run
#   bash scripts/run-fuzz.sh --seeds                  rewrites the generated seeds in Tools/Fuzz/corpus
#   bash scripts/run-fuzz.sh --build-only             builds every harness and runs none
#
# Each harness starts from its checked-in corpus (read only) and a scratch corpus in build/fuzz-runs/<harness>,
# which also receives crash, leak, timeout and out-of-memory inputs. An allocation above 2 GiB or a process
# above 2 GiB is a failure (-malloc_limit_mb, -rss_limit_mb), as is any sanitizer report or an input that
# runs longer than 10 seconds. Prints the runs executed and the coverage of each harness; exits 1 when any
# harness found something. KORVA_FUZZ_JOBS sets how many harnesses run at once (default 2).
#
# Sandbox: where user namespaces are available, each harness runs as a process in which "/" is mounted read-only
# and only its scratch folder is writable, so no file-system call can change anything outside it. The
# harnesses themselves build their file system in its memory-only form (no local handler) and read every file
# from memory; see Tools/Fuzz/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/asan-tree.sh
build=$asan_tree
harness_dir=$build/fuzz
runs=build/fuzz-runs

if [ $# -lt 1 ]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi

bash scripts/install-deps.sh
# A configured tree is left as it is: CI builds the harnesses while its tests run in that tree.
[ -f "$build/build.ninja" ] || asan_configure > /dev/null
build_jobs=${KORVA_FUZZ_BUILD_JOBS:-$(nproc)}

if [ "$1" = "--seeds" ]; then
  # Rewrites the generated seeds in place; regression inputs and the built-data seed stay.
  cmake --build "$build" -j "$build_jobs" --target korva_fuzz_seeds
  "$harness_dir/korva_fuzz_seeds" Tools/Fuzz/corpus
  echo "Seed corpora written to Tools/Fuzz/corpus"
  exit 0
fi

if [ "$1" = "--build-only" ]; then
  mapfile -t harnesses < <(cd Tools/Fuzz/corpus && ls)
  cmake --build "$build" -j "$build_jobs" --target "${harnesses[@]}"
  exit 0
fi

seconds=$1
shift
case "$seconds" in ''|*[!0-9]*) echo "run-fuzz.sh: SECONDS must be a number" >&2; exit 2 ;; esac
if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  mapfile -t harnesses < <(cd Tools/Fuzz/corpus && ls)
fi
# Only the harnesses that run (each corpus folder is named after its harness's target).
cmake --build "$build" -j "$build_jobs" --target "${harnesses[@]}"

# Whether this machine lets a process make a read-only view of "/" with one writable folder.
sandbox=0
if unshare -r -m sh -c 'mount -o remount,bind,ro / 2>/dev/null' 2>/dev/null; then
  sandbox=1
else
  echo "run-fuzz.sh: no user namespaces here; the harnesses run unsandboxed (their file systems are memory-only)"
fi

run_one() {
  local name=$1
  local scratch="$root/$runs/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch/corpus"
  # The font loader also starts from a real font when the machine has one (never committed: the seed corpus holds
  # only fonts we generate).
  if [ "$name" = fuzz_font ] && [ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ]; then
    cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$scratch/corpus/"
  fi
  local command=("$root/$harness_dir/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048
    -timeout=10 -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch/corpus" "$root/Tools/Fuzz/corpus/$name")
  local status=0
  if [ "$sandbox" = 1 ]; then
    # Inside the namespace: the scratch folder stays writable, then "/" becomes read-only.
    (cd "$scratch" && unshare -r -m sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro / && exec "$@"' \
      "$scratch" "${command[@]}") > "$scratch/log.txt" 2>&1 || status=$?
  else
    (cd "$scratch" && "${command[@]}") > "$scratch/log.txt" 2>&1 || status=$?
  fi
  local executed coverage
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log.txt" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$scratch/log.txt" | tail -1 | cut -d' ' -f2)
  printf '%-26s %s  runs %s  coverage %s edges\n' "$name" "$([ $status = 0 ] && echo ok || echo FAILED)" \
    "${executed:-?}" "${coverage:-?}"
  if [ $status != 0 ]; then
    grep -E 'ERROR|SUMMARY|runtime error|==[0-9]+==' "$scratch/log.txt" | head -20 || true
    echo "    log and inputs: $scratch"
  fi
  return $status
}

jobs=${KORVA_FUZZ_JOBS:-2}
failed=0
pids=()
for name in "${harnesses[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
if [ $failed != 0 ]; then
  echo "run-fuzz.sh: a harness found a fault (inputs kept in $runs)"
  exit 1
fi
