#!/usr/bin/env bash
# Checks that every C and C++ source of the repository follows .clang-format (Debian's clang-format); a file that
# does not is named with the lines it would change, and the check fails. `--fix` rewrites the files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
if [ "${1:-}" = --fix ]; then mode=(-i); fi
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 -P "$(nproc)" -n 40 clang-format "${mode[@]}"
