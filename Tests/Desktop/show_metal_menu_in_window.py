# SPDX-License-Identifier: LicenseRef-Korva-Proprietary
# The game's menu in the player's window on an X server of the test's own, from a bundle listing Metal and OpenGL ES
# 3: with --renderer metal the Metal device draws it and the window shows the screen through the window's Vulkan
# surface; without a renderer named the window is OpenGL ES's, so the list's Metal is passed over (one line) and
# OpenGL ES draws it. Only the menu frame saved is drawn (the others run as batch frames), so the window keeps
# showing it: a screenshot of the window must equal that saved frame scaled to the window. A click on no button,
# logged as a later frame's touch, marks that the frame was shown before the shot. Closing the window then ends each
# run with the lifecycle lines and exit code 0. The runs go under Vulkan's validation layer, and no Vulkan or window
# error may be logged.
# Arguments: PLAYER BUILDER WORK.
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Player, XServer, fail, write_preferences  # noqa: E402

FRAME_TIME = "0.0153846"
SAVED = 310  # the menu is up (Tests/Game/level1.taps taps it first at frame 320)
SCREEN = (750, 1334)
PROBE = (10, 10)  # on no button of the splash or the menu
TOUCH_LINE = r"^Frame (\d+) touches: .*\[finger \d+ phase 0 "  # a touch began (after another ended, maybe)
METAL_CAPS = "Initializing Metal device caps: Korva Metal stand-in (lavapipe)"
METAL_PASSED_OVER = "Metal is not used in the OpenGL ES window, trying OpenGL ES"


def show_menu(server, player_path, bundle, work, name, renderer):
    """Runs the player in a window until the saved menu frame was shown; the window's screenshot against that frame
    (mean absolute error of full scale) and the run's lines."""
    output = os.path.join(work, "output-" + name)
    frames = os.path.join(work, "frames-" + name)
    write_preferences(output)
    player = Player(server, [player_path, "--bundle", bundle, "--output", output, "--window", "--fixed-dt", FRAME_TIME,
                             "--save-frames", frames, "--save-frames-at", str(SAVED), "--draw-saved-frames-only"] + renderer,
                    {"SDL_AUDIODRIVER": "dummy", "KORVA_METAL_VALIDATION": "1"})
    player.wait_for(r"^Korva\.Game: Game Center sign-in succeeded$")
    player.find_window()
    # Probes a quarter of a second apart, as a person's clicks are, until one lands after the saved frame.
    while True:
        player.click(*player.screen_to_window(PROBE[0], PROBE[1], *SCREEN))
        _, touch = player.wait_for(TOUCH_LINE)
        if int(touch.group(1)) > SAVED:
            break
        time.sleep(0.25)
    shot = os.path.join(work, "window-%s.png" % name)
    player.screenshot(shot)
    player.close_window()
    code, lines = player.finish()
    if code != 0:
        fail("the %s run exited with %d after the window closed:\n%s" % (name, code, "\n".join(lines)))
    errors = [line for line in lines if re.search(r"Vulkan validation|^Window:|SDL:|Metal device creation failed", line)]
    if errors:
        fail("the %s run logged errors of the window's presentation:\n%s" % (name, "\n".join(errors)))
    lifecycle = [line for line in lines if line.startswith("-> application")]
    expected = ["-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()", "-> applicationWillResignActive()",
                "-> applicationDidEnterBackground()", "-> applicationWillTerminate()"]
    if lifecycle != expected:
        fail("the %s run's lifecycle lines were %s instead of %s" % (name, lifecycle, expected))
    width, height = player.window[3], player.window[4]
    scaled = os.path.join(work, "saved-%s-scaled.png" % name)
    subprocess.run(["convert", os.path.join(frames, "frame-%05d.png" % SAVED), "-resize", "%dx%d!" % (width, height),
                    scaled], check=True)
    compared = subprocess.run(["compare", "-metric", "MAE", shot, scaled, "null:"], capture_output=True, text=True)
    match = re.search(r"\(([0-9.e-]+)\)", compared.stderr)
    if match is None:
        fail("compare could not measure the %s screenshot: %s" % (name, compared.stderr))
    error = float(match.group(1))
    print("%s: screenshot against the saved frame: mean absolute error %.4f of full scale" % (name, error))
    if error > 0.02:
        fail("the %s window's screenshot differs from the saved frame %d by %.4f of full scale" % (name, SAVED, error))
    return lines


def main():
    player_path, builder, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bundle = os.path.join(work, "bundle")
    subprocess.run([builder, "--graphics-apis", "metal,gles3", bundle], check=True, stdout=subprocess.DEVNULL)
    server = XServer()
    try:
        metal = show_menu(server, player_path, bundle, work, "metal", ["--renderer", "metal"])
        listed = show_menu(server, player_path, bundle, work, "listed", [])
    finally:
        server.stop()
    if METAL_CAPS not in metal or METAL_PASSED_OVER in metal:
        fail("the run with --renderer metal did not draw with the Metal device:\n" + "\n".join(metal))
    if METAL_CAPS in listed or METAL_PASSED_OVER not in listed:
        fail("the window's run of the list did not pass Metal over for OpenGL ES:\n" + "\n".join(listed))
    print("passed")


if __name__ == "__main__":
    main()
