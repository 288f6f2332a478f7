#!/bin/sh
# Runs a test command in a network namespace of its own whose only interface is the loopback, so that a test that
# tries to leave the machine fails instead: `unshare -rn` (an unprivileged user namespace mapping the caller to
# root inside, plus a new network namespace), then `lo` brought up. Where user namespaces are not allowed (some
# container hosts forbid them), the command runs as it is and the tests' loopback-only switch is the only guard;
# the note below says so in the test log.
# Usage: scripts/run-loopback-only.sh <command> [arguments...]
set -eu
if [ "$#" -eq 0 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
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
echo "run-loopback-only: no unprivileged network namespace here; running with the loopback-only switch alone" >&2
exec "$@"
