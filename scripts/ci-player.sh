#!/usr/bin/env bash
# CI: the README's player command on the release configuration the README uses. Builds only korva-build-data,
# korva-player and the saved-frame checker in build/release (compiled through the shared compiler cache), runs
# scripts/run-player.sh for 360 unpaced frames of 1/60 s saving each one: the game's first start shows its splash over
# an opaque overlay for about 4.5 s, then the menu. Checks that frames 0 to 359 exist and that the last 60, the menu,
# are the display's size and drawn over the sky (neither all sky nor one flat colour); then draws the UI frame
# check bundle (an overlay canvas with a nested canvas, a tap on frame 3) and checks its rectangles pixel by pixel
# (Tools/DataBuilder/Tests/PlayerDrawsUIFrame.cmake). A crash, a non-zero exit or a wrong frame fails the run.
# Prints the time of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release-tree.sh
build=$release_tree
work=$build/ci-player
started=$SECONDS

release_configure >/dev/null
cmake --build "$build" -j "$(nproc)" --target korva-build-data korva-player korva-check-frames
built=$SECONDS

rm -rf "$work"
mkdir -p "$work"
status=0
bash scripts/run-player.sh --frames 360 --fixed-dt 0.0166666667 --unpaced --save-frames "$work/frames" --output "$work/output" \
  >"$work/player.log" 2>&1 || status=$?
ran=$SECONDS
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/player.log"
  echo "ci-player: the player exited with $status" >&2
  exit 1
fi
grep "^korva-player: ran 360 frames in " "$work/player.log"

if [ ! -e "$work/frames/frame-00359.png" ] || [ -e "$work/frames/frame-00360.png" ]; then
  echo "ci-player: not exactly 360 frames were saved" >&2
  exit 1
fi
# The menu's last 60 frames, numbered from 0 for the checker. The sky is the main camera's clear colour
# (49, 77, 121), opaque as the screen shows it.
mkdir -p "$work/menu-frames"
for i in $(seq 0 59); do
  cp "$(printf '%s/frames/frame-%05d.png' "$work" $((300 + i)))" "$(printf '%s/menu-frames/frame-%05d.png' "$work" "$i")"
done
if ! "$build/Classes/korva-check-frames" "$work/menu-frames" 60 750 1334 49 77 121 255 drawn >"$work/check.log" 2>&1; then
  cat "$work/check.log"
  echo "ci-player: the saved frames are wrong" >&2
  exit 1
fi
tail -n 1 "$work/check.log"
checked=$SECONDS

if ! cmake -DBUILDER="$build/Tools/korva-build-data" -DPLAYER="$build/Classes/korva-player" \
    -DCHECKER="$build/Classes/korva-check-frames" -DWORK="$work/ui-frame" -P Tools/DataBuilder/Tests/PlayerDrawsUIFrame.cmake \
    >"$work/ui-frame.log" 2>&1; then
  tail -n 40 "$work/ui-frame.log"
  echo "ci-player: the UI frame is wrong" >&2
  exit 1
fi
echo "ci-player: passed; build $((built - started)) s, data and 360 frames $((ran - built)) s, check $((checked - ran)) s," \
  "UI frame $((SECONDS - checked)) s"
