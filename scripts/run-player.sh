#!/usr/bin/env bash
# Installs what is missing, builds korva-build-data and korva-player, writes the game's data into
# build/release/bundle and runs the player on it; arguments go to the player.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

source scripts/release-tree.sh
build=$release_tree
release_configure
cmake --build "$build" -j "$(nproc)" --target korva-build-data korva-player
"$build/Tools/korva-build-data" "$build/bundle"
"$build/Classes/korva-player" --bundle "$build/bundle" "$@"
