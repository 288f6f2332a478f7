# SPDX-License-Identifier: LicenseRef-Korva-Proprietary
# The input field check scene in the player's window on an X server of the test's own, typed into with real key
# events: a click on the field opens the on-screen keyboard, xdotool types "abcdefghij" one key at a time (the
# field's limit of 8 keeps "abcdefgh"), Backspace deletes the last character and Return is the keyboard's Done.
# The check script's lines must show each character arrive, the limit hold, the deletion and the edit end with
# "abcdefg"; closing the window ends the run with exit code 0.
# Arguments: PLAYER BUILDER WORK.
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Player, XServer, fail  # noqa: E402

SCREEN = (750, 1334)
FIELD = (375, 667)  # the field's centre, from the screen's top left


def main():
    player_path, builder, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bundle = os.path.join(work, "bundle")
    subprocess.run([builder, "--ui-input-check", bundle], check=True, stdout=subprocess.DEVNULL)
    server = XServer()
    try:
        player = Player(server, [player_path, "--bundle", bundle, "--output", os.path.join(work, "output"), "--window",
                                 "--fixed-dt", "0.016666666666666666", "--save-frames", os.path.join(work, "frames"),
                                 "--save-frames-at", "0", "--draw-saved-frames-only"],
                        {"SDL_AUDIODRIVER": "dummy"})
        player.wait_for(r"^UI input check: frame 0 not editing")
        player.find_window()
        player.click(*player.screen_to_window(FIELD[0], FIELD[1], *SCREEN))
        player.wait_for(r"^UI input check: frame \d+ editing, keyboard selects 0\+0")
        # One key at a time, each after the field took the one before, so that each character changes the value on
        # its own; the two past the limit change nothing, and Backspace then takes the last one kept.
        typed = ""
        for character in "abcdefgh":
            typed += character
            player.keys("type", character)
            player.wait_for(r"^UI input check: frame \d+ value changed to '%s'$" % typed)
        player.keys("type", "ij")
        player.keys("key", "BackSpace")
        player.wait_for(r"^UI input check: frame \d+ value changed to 'abcdefg'$")
        player.keys("key", "Return")
        player.wait_for(r"^UI input check: frame \d+ edit ended with 'abcdefg'$")
        player.close_window()
        code, lines = player.finish()
    finally:
        server.stop()
    if code != 0:
        fail("the player exited with %d after the window closed:\n%s" % (code, "\n".join(lines)))
    values = [match.group(1) for match in (re.match(r"^UI input check: frame \d+ value changed to '(.*)'$", line)
                                           for line in lines) if match]
    expected = ["abcdefgh"[:n] for n in range(1, 9)] + ["abcdefg"]
    if values != expected:
        fail("the field's value changed to %s instead of %s" % (values, expected))
    print("\n".join(line for line in lines if line.startswith("UI input check:")))
    print("passed")


if __name__ == "__main__":
    main()
