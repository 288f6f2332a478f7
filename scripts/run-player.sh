#!/usr/bin/env bash
# Installs what is missing, builds korva-player and runs it; arguments go to the player.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVA_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target korva-player
"$build/Classes/korva-player" "$@"
