#!/usr/bin/env bash
# Installs what is missing, builds korva-build-data and korva-player, writes the game's data into
# build/release/bundle and runs the player on it; arguments go to the player.
# Without arguments it plays the game: in a window on a desktop (DISPLAY or WAYLAND_DISPLAY set); without a display
# it plays the menu and level 1 headless from Tests/Game/level1.taps, saves a few frames and says where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

source scripts/release-tree.sh
build=$release_tree
release_configure
cmake --build "$build" -j "$(nproc)" --target korva-build-data korva-player
"$build/Tools/korva-build-data" "$build/bundle"
if [ $# -gt 0 ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/Classes/korva-player" --bundle "$build/bundle" "$@"
fi

# No display: level 1 from the menu as Tests/Game/level1.taps plays it, at the frame time it was made for, from an
# output folder whose preferences hold the tutorial and the welcome pop-up as seen (the taps start at the menu).
# Only the saved frames are drawn: the menu before the first tap, the first attempt just after the play button and
# the jumper a second and a half later.
taps=Tests/Game/level1.taps
demo=$build/headless-demo
rm -rf "$demo"
mkdir -p "$demo/output/Library/Preferences"
printf 'KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n' \
  >"$demo/output/Library/Preferences/UserDefaults.txt"
read -r first_tap play_tap last_tap < <(awk '$2 == "tap" { n++; if (n == 1) a = $1; if (n == 2) b = $1; l = $1 }
  END { print a, b, l }' "$taps")
frames="$((first_tap - 20)),$((play_tap + 5)),$((play_tap + 98))"
"$build/Classes/korva-player" --bundle "$build/bundle" --output "$demo/output" --taps "$taps" \
  --frames "$((last_tap + 200))" --fixed-dt 0.0153846 --unpaced --save-frames "$demo/frames" --save-frames-at "$frames" \
  --draw-saved-frames-only >"$demo/player.log" 2>&1 || {
  status=$?
  tail -n 40 "$demo/player.log"
  echo "run-player: the player exited with $status (its output: $demo/player.log)" >&2
  exit "$status"
}
grep "^korva-player: ran " "$demo/player.log" || true
grep "^Korva.Game: level complete" "$demo/player.log" || true
echo "run-player: no display, so level 1 was played headless from $taps (the game's lines: $demo/player.log)."
echo "run-player: its frames are in $(cd "$demo/frames" && pwd):"
for frame in ${frames//,/ }; do
  echo "  $(cd "$demo/frames" && pwd)/$(printf 'frame-%05d.png' "$frame")"
done
echo "run-player: open them with any image viewer (xdg-open FILE), or put them on one sheet with ImageMagick:"
echo "  montage $demo/frames/frame-*.png -tile 3x -geometry 250x445+2+2 $demo/sheet.png"
