#!/usr/bin/env python3
"""Assembles the taps of the runs that carry a player's progress on from an earlier run's output folder.

Each run starts from a copy of an output folder (the campaign's, or one whose preferences a test writes) and plays
from the menu: a level replayed with level 1's rhythms (make_campaign.py) until its level end gives a player level
and an upgrade point, then the upgrades page's purchases. The waits between the parts are read from the game's
lines as the run reaches them, as make_campaign.py reads them.

  twist:    from the campaign's folder: level 1 again (player level 5, the fourth upgrade point), the twist bought
            on the upgrades page (trick unlock button 4, 4 points), then level 1's first jump with the twist as the
            first trick, landed with the rhythm of twist.taps.
  upgrades: from a folder whose player has tricks and upgrades to buy: the four trick unlocks, the jump upgrade
            raised to 3 (bought) and back to 1, the trick upgrade raised to 2 and back to 1, then level 1 with a
            death at its first attempt (the catch held until the jumper falls off the bar), its level end, and on
            the menu's return the trick upgrade raised twice (the second raise buys its third level).

Example: make_progress.py --player build/release/Classes/korva-player --bundle /tmp/game --plan twist
                          --from /tmp/campaign/run --out Tests/Game/campaign-twist.taps
"""
import argparse
import os
import shutil
import subprocess
import tempfile

from make_campaign import LEVEL_1_RHYTHMS, last_frame, last_landing
from search_rhythms import FRAME_TIME, LEVEL_PICTURE, PLAY_NORMAL, RESULTS_MENU, attempt_starts, rhythm_taps

# The menu's buttons, as taps (x, and y from the top of the 750 x 1334 screen).
LEVEL_TAB = "281 1269"
UPGRADES_TAB = "468 1269"
TRICK_UNLOCKS = ["100 964", "280 964", "460 964", "640 964"]
JUMP_PLUS, JUMP_MINUS, TRICK_PLUS, TRICK_MINUS = "100 1064", "280 1064", "460 1064", "640 1064"
FIRST_TRICK = "675 667"
# The twist on level 1's jump 0 (twist.taps): catch, release, the twist, the open-out held to its half turn.
TWIST_RHYTHM = (9, 58, 65, 117)
# A page slides in for 0.4 s (26 frames); the menu takes taps about 40 frames after it loads.
PAGE_WAIT = 30
MENU_WAIT = 60


class FolderRunner:
    """Plays taps from a copy of an output folder; returns the game's and the Animator's lines."""

    def __init__(self, player, bundle, start):
        self.player = player
        self.bundle = bundle
        self.start = start

    def play(self, taps, frames):
        with tempfile.TemporaryDirectory() as run:
            out = os.path.join(run, "out")
            shutil.copytree(self.start, out)
            taps_file = os.path.join(run, "run.taps")
            with open(taps_file, "w") as f:
                f.write("\n".join(taps) + "\n")
            result = subprocess.run([self.player, "--bundle", self.bundle, "--output", out, "--frames", str(frames),
                                     "--taps", taps_file, "--unpaced", "--fixed-dt", FRAME_TIME, "--no-graphics",
                                     "--log-animator-states"], capture_output=True, text=True)
            if result.returncode != 0:
                raise RuntimeError(f"korva-player exited with {result.returncode}:\n{result.stdout}{result.stderr}")
            return [line for line in (result.stdout + result.stderr).splitlines()
                    if line.startswith("Korva.Game: ") or line.startswith("Korva.Animator: ")]


def taps_at(frame, buttons, step):
    return [f"{frame + i * step} tap {button}" for i, button in enumerate(buttons)]


def level_1(runner, taps, rhythms):
    """Level 1 from its play button to the results panel's menu button, each attempt with the next rhythm."""
    for jump, rhythm in enumerate(rhythms):
        lines = runner.play(taps, last_frame(taps) + 1200)
        taps += [f"# Level 1, attempt {jump}."] + rhythm_taps(attempt_starts(lines)[-1], rhythm)
    lines = runner.play(taps, last_frame(taps) + 800)
    taps += ["# The results panel's menu button.", f"{last_landing(lines) + 620} tap {RESULTS_MENU}"]
    lines = runner.play(taps, last_frame(taps) + MENU_WAIT)
    if lines[-1] != "Korva.Game: menu loads":
        raise RuntimeError(f"level 1 did not end on the menu: {lines[-8:]}")
    return taps


def twist_plan(runner):
    taps = ["# Level 1 again: its level end gives player level 5 and the fourth upgrade point.",
            f"320 tap {LEVEL_PICTURE}", f"340 tap {PLAY_NORMAL}"]
    taps = level_1(runner, taps, LEVEL_1_RHYTHMS)
    taps += ["# The upgrades page, the twist's unlock (4 points), the level page, level 1."]
    taps += taps_at(last_frame(taps) + MENU_WAIT, [UPGRADES_TAB, TRICK_UNLOCKS[3], LEVEL_TAB, LEVEL_PICTURE, PLAY_NORMAL],
                    PAGE_WAIT)
    lines = runner.play(taps, last_frame(taps) + 200)
    start = attempt_starts(lines)[-1]
    taps += ["# The first-trick button makes the twist the waiting jumper's first trick; the twist's rhythm.",
             f"{start + 3} tap {FIRST_TRICK}"] + rhythm_taps(start, TWIST_RHYTHM)
    return taps, last_frame(taps) + 100


def upgrades_plan(runner):
    taps = ["# The upgrades page: the four tricks (10 points), the jump upgrade raised twice (its third level bought) and",
            "# lowered twice, the trick upgrade raised once and lowered; the level page, level 1."]
    taps += taps_at(320, [UPGRADES_TAB] + TRICK_UNLOCKS + [JUMP_PLUS, JUMP_PLUS, JUMP_MINUS, JUMP_MINUS, TRICK_PLUS,
                                                          TRICK_MINUS, LEVEL_TAB, LEVEL_PICTURE, PLAY_NORMAL], PAGE_WAIT)
    lines = runner.play(taps, last_frame(taps) + 200)
    taps += ["# Level 1's first attempt: the catch, never released, falls off the bar.",
             f"{attempt_starts(lines)[-1] + 9} tap 500 300"]
    taps = level_1(runner, taps, LEVEL_1_RHYTHMS)
    taps += ["# The upgrades page: the trick upgrade raised to 2 (free), then its third level bought."]
    taps += taps_at(last_frame(taps) + MENU_WAIT, [UPGRADES_TAB, TRICK_PLUS, TRICK_PLUS], PAGE_WAIT)
    return taps, last_frame(taps) + 20


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--player", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--plan", required=True, choices=["twist", "upgrades"])
    parser.add_argument("--from", dest="start", required=True, help="the output folder the run continues")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    runner = FolderRunner(os.path.abspath(args.player), os.path.abspath(args.bundle), os.path.abspath(args.start))
    taps, frames = (twist_plan if args.plan == "twist" else upgrades_plan)(runner)
    with open(args.out, "w") as f:
        f.write(f"# Played from the menu at --fixed-dt {FRAME_TIME} for {frames} frames, assembled by "
                f"Tools/RhythmSearch/make_progress.py --plan {args.plan}.\n" + "\n".join(taps) + "\n")
    print(f"{args.out}: {frames} frames", flush=True)


if __name__ == "__main__":
    main()
