#!/bin/sh
# Runs a test command in a network namespace of its own whose only interface is the loopback, so that a test that
# tries to leave the machine fails instead: `unshare -rn` (an unprivileged user namespace mapping the caller to
# root inside, plus a new network namespace), then `lo` brought up. Where user namespaces are not allowed (some
# container hosts forbid them), the command runs as it is and the tests' loopback-only switch is the only guard;
# the note below says so in the test log. With --skip-without-namespace the command does not run there: the script
# says why and exits with 77, which CTest entries with SKIP_RETURN_CODE 77 report as skipped (for tests whose
# promise is that nothing they start can leave the machine, such as player runs).
# Usage: scripts/run-loopback-only.sh [--skip-without-namespace] <command> [arguments...]
set -eu
skip_without_namespace=0
if [ "${1:-}" = "--skip-without-namespace" ]; then
  skip_without_namespace=1
  shift
fi
if [ "$#" -eq 0 ]; then
  echo "usage: $0 [--skip-without-namespace] <command> [arguments...]" >&2
  exit 2
fi
if unshare -rn true 2>/dev/null && command -v ip >/dev/null 2>&1; then
  # Inside: bring the loopback up, refuse to run when any other interface exists, then replace the shell.
  exec unshare -rn sh -c '
    ip link set lo up || exit 2
    others=$(ip -o link show | awk -F": " "{print \$2}" | grep -v "^lo$" || true)
    if [ -n "$others" ]; then echo "network namespace has more than the loopback: $others" >&2; exit 2; fi
    exec "$@"' run-loopback-only "$@"
fi
if [ "$skip_without_namespace" -eq 1 ]; then
  echo "run-loopback-only: skipped: no unprivileged network namespace here (unshare -rn and ip are needed to run $1 with the loopback alone)" >&2
  exit 77
fi
echo "run-loopback-only: no unprivileged network namespace here; running with the loopback-only switch alone" >&2
exec "$@"
