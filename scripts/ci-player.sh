#!/usr/bin/env bash
# CI: the README's player command on the release configuration the README uses. Builds only korva-build-data,
# korva-player, korva-check-player and the saved-frame checker in build/release (compiled through the shared compiler
# cache), runs
# scripts/run-player.sh as the README gives it, without a display (level 1 headless from Tests/Game/level1.taps; it
# must exit 0 and name three saved frames that exist), then runs
# scripts/run-player.sh for 360 unpaced frames of 1/60 s saving each one: the game's first start shows its splash over
# an opaque overlay for about 4.5 s, then the menu. Checks that frames 0 to 359 exist and that the last 60, the menu,
# are the display's size and drawn over the sky (neither all sky nor one flat colour); then draws, on the check runs'
# player (korva-player with the check scenes' scripts, Tests/CheckScenes), the UI frame check bundle (an overlay
# canvas with a nested canvas, a tap on frame 3) and checks its rectangles pixel by pixel
# (Tools/DataBuilder/Tests/PlayerDrawsUIFrame.cmake). A crash, a non-zero exit or a wrong frame fails the run.
# Then the scripted application lifecycles on the same player (Classes/Tests/PlayerLifecycle.cmake: the shell's
# lines in order and what scripts see). Then the game's cost: level 1 played from the menu by Tests/Game/level1.taps (to 100 frames past its last tap, at a
# fixed frame time, the tutorial and the welcome pop-up seen) without graphics, whose median processor time per frame (the whole
# process) must stay at or below 10 ms, and its peak RSS. That run draws nothing: on this machine a software
# rasterizer stands in for the GPU, and its threads' time, which the load of the machine swings, is not the game's.
# The rendered menu run's cost (frames saved, rasterizer included) is printed for reference only.
# Prints the time of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/release-tree.sh
build=$release_tree
work=$build/ci-player
started=$SECONDS

release_configure >/dev/null
cmake --build "$build" -j "$(nproc)" --target korva-build-data korva-player korva-check-player korva-check-frames
built=$SECONDS

rm -rf "$work"
mkdir -p "$work"
# The README's command as written, without a display: level 1 headless, three frames saved where it says.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run-player.sh >"$work/readme.log" 2>&1 || status=$?
readme_frames=$(grep -c "^  /.*/frame-[0-9]*\.png$" "$work/readme.log" || true)
for frame in $(grep "^  /.*/frame-[0-9]*\.png$" "$work/readme.log"); do
  [ -s "$frame" ] || readme_frames=0
done
if [ "$status" -ne 0 ] || [ "$readme_frames" -ne 3 ]; then
  tail -n 40 "$work/readme.log"
  echo "ci-player: the README's command exited with $status and named $readme_frames saved frames, not 3" >&2
  exit 1
fi
grep "^run-player: its frames are in " "$work/readme.log"
readme=$SECONDS
status=0
bash scripts/run-player.sh --frames 360 --fixed-dt 0.0166666667 --unpaced --save-frames "$work/frames" --output "$work/output" \
  --report-cost >"$work/player.log" 2>&1 || status=$?
ran=$SECONDS
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/player.log"
  echo "ci-player: the player exited with $status" >&2
  exit 1
fi
grep "^korva-player: ran 360 frames in " "$work/player.log"
echo "ci-player: the rendered menu, for reference: $(grep "^korva-player: cost: " "$work/player.log")"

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

if ! cmake -DBUILDER="$build/Tools/korva-build-data" -DPLAYER="$build/Tests/CheckScenes/korva-check-player" \
    -DCHECKER="$build/Classes/korva-check-frames" -DWORK="$work/ui-frame" -P Tools/DataBuilder/Tests/PlayerDrawsUIFrame.cmake \
    >"$work/ui-frame.log" 2>&1; then
  tail -n 40 "$work/ui-frame.log"
  echo "ci-player: the UI frame is wrong" >&2
  exit 1
fi
framed=$SECONDS
# The scripted application lifecycles (Classes/Tests/PlayerLifecycle.cmake): the shell's lines in order and what
# scripts see of resignation, return, memory warning and termination.
if ! cmake -DBUILDER="$build/Tools/korva-build-data" -DPLAYER="$build/Tests/CheckScenes/korva-check-player" -DWORK="$work/lifecycle" \
    -P Classes/Tests/PlayerLifecycle.cmake >"$work/lifecycle.log" 2>&1; then
  tail -n 40 "$work/lifecycle.log"
  echo "ci-player: a scripted lifecycle went wrong" >&2
  exit 1
fi
lifecycled=$SECONDS

# The game's cost budget on level 1, played without graphics from the bundle run-player.sh wrote.
mkdir -p "$work/level1/Library/Preferences"
printf 'KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n' \
  >"$work/level1/Library/Preferences/UserDefaults.txt"
# The run ends 100 frames after the taps file's last line (the results panel's menu button), as the level's test runs.
level1_frames=$(($(awk '/^[0-9]/ { last = $1 } END { print last }' Tests/Game/level1.taps) + 100))
status=0
"$build/Classes/korva-player" --bundle "$build/bundle" --output "$work/level1" --frames "$level1_frames" --taps Tests/Game/level1.taps \
  --unpaced --fixed-dt 0.0153846 --no-graphics --report-cost >"$work/level1.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q "Korva.Game: level complete" "$work/level1.log"; then
  tail -n 40 "$work/level1.log"
  echo "ci-player: level 1 was not played through (exit $status)" >&2
  exit 1
fi
cost=$(grep "^korva-player: cost: " "$work/level1.log")
echo "ci-player: level 1 without graphics: $cost"
median=$(sed -E 's/^korva-player: cost: median ([0-9.]+) ms.*$/\1/' <<<"$cost")
if ! awk -v m="$median" 'BEGIN { exit !(m <= 10.0) }'; then
  echo "ci-player: the game costs $median ms of processor time per frame, above the budget of 10 ms" >&2
  exit 1
fi
echo "ci-player: passed; build $((built - started)) s, README command $((readme - built)) s," \
  "data and 360 frames $((ran - readme)) s, check $((checked - ran)) s," \
  "UI frame $((framed - checked)) s, lifecycles $((lifecycled - framed)) s, level 1 cost $((SECONDS - lifecycled)) s"
