#!/usr/bin/env python3
"""Assembles the campaign's taps: the game from a fresh output folder, the tutorial, then levels 1 to 8 in order.

The tutorial's taps come from Tests/Game/tutorial.taps; each level's jumps are played with the rhythms that
search_rhythms.py found for it (the "chosen" rhythms of the header of Tests/Game/levelN.taps), counted from each
attempt's first frame as the run reaches it. Between the parts it waits, with a margin, for the next button to
show: the tutorial end panel's play button, each level's results menu button, then the menu's level arrow, level
picture and play button; it checks by playing that each level ends back on the menu. Each level is unlocked by the
goals the run itself has earned.

Example: make_campaign.py --player build/release/Classes/korva-player --bundle /tmp/game --tests Tests/Game
                          --out Tests/Game/campaign.taps
"""
import argparse
import os
import re
import subprocess
import tempfile

from search_rhythms import (FRAME_TIME, LEVEL_PICTURE, NEXT_LEVEL, PLAY_NORMAL, RESULTS_MENU, TAP, attempt_starts,
                            rhythm_taps)

TUTORIAL_PLAY = "225 984"
# Level 1's jumps: five double flips, then a triple flip, the open-out held until the third turn (without the jump
# upgrade the triple lands with the open-out 199 or 205 frames after the attempt's first frame).
LEVEL_1_RHYTHMS = [(9, 61, 68, 140)] * 5 + [(9, 61, 68, 199)]


class FreshRunner:
    """Plays taps from a fresh output folder (a first install) and returns the game's and the Animator's lines."""

    def __init__(self, player, bundle):
        self.player = player
        self.bundle = bundle

    def play(self, taps, frames):
        with tempfile.TemporaryDirectory() as run:
            taps_file = os.path.join(run, "run.taps")
            with open(taps_file, "w") as f:
                f.write("\n".join(taps) + "\n")
            result = subprocess.run([self.player, "--bundle", self.bundle, "--output", os.path.join(run, "out"),
                                     "--frames", str(frames), "--taps", taps_file, "--unpaced", "--fixed-dt",
                                     FRAME_TIME, "--no-graphics", "--log-animator-states"],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                raise RuntimeError(f"korva-player exited with {result.returncode}:\n{result.stdout}{result.stderr}")
            return [line for line in (result.stdout + result.stderr).splitlines()
                    if line.startswith("Korva.Game: ") or line.startswith("Korva.Animator: ")]


def last_frame(taps):
    return max(int(line.split()[0]) for line in taps if line and not line.startswith("#"))


def level_start(frame):
    return [f"{frame} tap {NEXT_LEVEL}", f"{frame + 20} tap {LEVEL_PICTURE}", f"{frame + 40} tap {PLAY_NORMAL}"]


def last_landing(lines):
    return [int(m.group(1)) for line in lines for m in [re.search(r"Landing in frame (\d+)", line)] if m][-1]


def level_rhythms(path):
    """The chosen rhythm of each jump from the header of a level's taps file."""
    with open(path) as f:
        return [tuple(int(x) for x in m.group(1).split(", ")) for m in re.finditer(r"chosen \(([0-9, ]+)\)", f.read())]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--player", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--tests", required=True, help="the folder of tutorial.taps and level1.taps to level8.taps")
    parser.add_argument("--out", required=True)
    parser.add_argument("--levels", type=int, default=8, help="play levels 1 to LEVELS")
    args = parser.parse_args()
    runner = FreshRunner(os.path.abspath(args.player), os.path.abspath(args.bundle))
    with open(os.path.join(args.tests, "tutorial.taps")) as f:
        taps = ["# The tutorial (tutorial.taps)."] + [line for line in f.read().splitlines() if line and line[0] != "#"]
    # The waits between the parts, in frames, each with a margin: the tutorial end panel shows 2 s after the last
    # landing, the results panel about 570 frames after a level's last landing (its goal display, the stars' pop,
    # the hold), and the menu is ready about 40 frames after the results menu button (the fade and the load).
    lines = runner.play(taps, last_frame(taps) + 400)
    frame = last_landing(lines) + 160
    taps += ["# The tutorial end panel's play button loads level 1 again, without the tutorial.",
             f"{frame} tap {TUTORIAL_PLAY}"]
    for level in range(1, args.levels + 1):
        if level > 1:
            # Back on the menu, which shows the level just played: the arrow steps to the next one, then its picture
            # and play button start it.
            taps += [f"# Level {level}: the menu's next-level arrow, the level picture, the play button."]
            taps += level_start(last_frame(taps) + 80)
        # Level 1's taps file also replays a jump and loses an attempt: its jumps take their own rhythms here.
        rhythms = level_rhythms(os.path.join(args.tests, f"level{level}.taps")) or LEVEL_1_RHYTHMS
        for jump, rhythm in enumerate(rhythms):
            lines = runner.play(taps, last_frame(taps) + 1200)
            starts = attempt_starts(lines)
            taps += [f"# Level {level}, jump {jump}."] + rhythm_taps(starts[-1], rhythm)
        lines = runner.play(taps, last_frame(taps) + 800)
        taps += [f"# Level {level}'s results panel: its menu button.", f"{last_landing(lines) + 620} tap {RESULTS_MENU}"]
        lines = runner.play(taps, last_frame(taps) + 100)
        if lines[-1] != "Korva.Game: menu loads":
            raise RuntimeError(f"level {level} did not end on the menu: {lines[-8:]}")
        print(f"level {level} done at frame {last_frame(taps)}", flush=True)
    with open(args.out, "w") as f:
        f.write("# The campaign from a fresh output folder at --fixed-dt " + FRAME_TIME + ", assembled by "
                "Tools/RhythmSearch/make_campaign.py.\n" + "\n".join(taps) + "\n")


if __name__ == "__main__":
    main()
