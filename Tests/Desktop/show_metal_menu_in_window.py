# SPDX-License-Identifier: LicenseRef-Korva-Proprietary
# The game's menu drawn by the Metal device in the player's window on an X server of the test's own: the window shows
# the screen through the window's Vulkan surface. Only the menu frame saved is drawn (the others run as batch
# frames), so the window keeps showing it: a screenshot of the window must equal that saved frame scaled to the
# window. A click on no button, logged as a later frame's touch, marks that the frame was shown before the shot.
# Closing the window then ends the run with the lifecycle lines and exit code 0. The run goes under Vulkan's
# validation layer, and no Vulkan or window error may be logged.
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
TOUCH_LINE = r"^Frame (\d+) touches: \[finger \d+ phase 0 "


def main():
    player_path, builder, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bundle = os.path.join(work, "bundle")
    subprocess.run([builder, "--graphics-apis", "metal", bundle], check=True, stdout=subprocess.DEVNULL)
    output = os.path.join(work, "output")
    frames = os.path.join(work, "frames")
    write_preferences(output)
    server = XServer()
    try:
        player = Player(server, [player_path, "--bundle", bundle, "--output", output, "--renderer", "metal", "--window",
                                 "--fixed-dt", FRAME_TIME, "--save-frames", frames, "--save-frames-at", str(SAVED),
                                 "--draw-saved-frames-only"],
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
        shot = os.path.join(work, "window.png")
        player.screenshot(shot)
        player.close_window()
        code, lines = player.finish()
    finally:
        server.stop()
    if code != 0:
        fail("the player exited with %d after the window closed:\n%s" % (code, "\n".join(lines)))
    errors = [line for line in lines if re.search(r"Vulkan validation|^Window:|SDL:|Metal device creation failed", line)]
    if errors:
        fail("the run logged errors of the window's presentation:\n" + "\n".join(errors))
    lifecycle = [line for line in lines if line.startswith("-> application")]
    expected = ["-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()", "-> applicationWillResignActive()",
                "-> applicationDidEnterBackground()", "-> applicationWillTerminate()"]
    if lifecycle != expected:
        fail("the lifecycle lines were %s instead of %s" % (lifecycle, expected))
    saved_png = os.path.join(frames, "frame-%05d.png" % SAVED)
    width, height = player.window[3], player.window[4]
    scaled = os.path.join(work, "saved-scaled.png")
    subprocess.run(["convert", saved_png, "-resize", "%dx%d!" % (width, height), scaled], check=True)
    compared = subprocess.run(["compare", "-metric", "MAE", shot, scaled, "null:"], capture_output=True, text=True)
    match = re.search(r"\(([0-9.e-]+)\)", compared.stderr)
    if match is None:
        fail("compare could not measure the screenshot: " + compared.stderr)
    error = float(match.group(1))
    print("screenshot against the saved frame: mean absolute error %.4f of full scale" % error)
    if error > 0.02:
        fail("the window's screenshot differs from the saved frame %d by %.4f of full scale" % (SAVED, error))
    print("passed")


if __name__ == "__main__":
    main()
