#!/usr/bin/env python3
"""Finds landing rhythms for the jumps of a level by playing them headless.

A rhythm is the taps of one attempt, counted in frames from the attempt's first frame: the catch (or the start of
the circling), the release, the first trick, the second trick (when the jump has one) and the open-out. The tool
plays a level from the menu of a game bundle with korva-player at a fixed frame time, one candidate rhythm per run,
after the taps already found for the earlier jumps, and reads the outcome from the game's log lines and the
Animator's state log (the attempt's first frame). A jump's rhythms are searched over a grid of release, trick and
open-out delays; for each jump the tool reports every landing candidate and the widest run of neighbouring release
frames that land with the same trick and open-out delays (the window a player has), then writes the level's taps.

Example: search_rhythms.py --player build/release/Classes/korva-player --bundle /tmp/game --level 3 --out level3.taps
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

FRAME_TIME = "0.0153846"
TAP = "500 300"  # on the tap button, under no other button
PREFERENCES = "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n"
# The menu from a first start with the tutorial seen: the splash and the fade end at frame 293; the level picture
# opens the mode panel and its play button loads the level shown. The next-level arrow steps the level page; the
# results panel's menu button ends the run.
LEVEL_PICTURE = "375 484"
PLAY_NORMAL = "155 724"
NEXT_LEVEL = "680 484"
RESULTS_MENU = "225 1134"


def menu_taps(level, next_level_tap):
    taps = []
    frame = 300
    for _ in range(level - 1):
        taps.append(f"{frame} tap {next_level_tap}")
        frame += 20
    taps.append(f"{frame + 20} tap {LEVEL_PICTURE}")
    taps.append(f"{frame + 40} tap {PLAY_NORMAL}")
    return taps


class Runner:
    def __init__(self, player, bundle, work, preferences):
        self.player = player
        self.bundle = bundle
        self.work = work
        self.preferences = preferences
        self.count = 0

    def play(self, taps, frames, extra=()):
        """Plays `taps` for `frames` frames from fresh preferences; returns the log's game and animator lines."""
        with tempfile.TemporaryDirectory(dir=self.work) as run:
            prefs = os.path.join(run, "out", "Library", "Preferences")
            os.makedirs(prefs)
            with open(os.path.join(prefs, "UserDefaults.txt"), "w") as f:
                f.write(self.preferences)
            taps_file = os.path.join(run, "run.taps")
            with open(taps_file, "w") as f:
                f.write("\n".join(taps) + "\n")
            result = subprocess.run([self.player, "--bundle", self.bundle, "--output", os.path.join(run, "out"),
                                     "--frames", str(frames), "--taps", taps_file, "--unpaced", "--fixed-dt",
                                     FRAME_TIME, "--no-graphics", "--log-animator-states", *extra],
                                    capture_output=True, text=True)
            self.count += 1
            if result.returncode != 0:
                raise RuntimeError(f"korva-player exited with {result.returncode}:\n{result.stdout}{result.stderr}")
            return [line for line in (result.stdout + result.stderr).splitlines()
                    if line.startswith("Korva.Game: ") or line.startswith("Korva.Animator: ")]


def attempt_starts(lines):
    """The first frame of every attempt: the frame its jumper's model enters the rest state (a bar start) or the
    pivot start's state."""
    return [int(m.group(1)) for line in lines
            for m in [re.search(r"enters state (?:Rest|PivotStart) in frame (\d+)", line)] if m]


def pivot_starts(lines):
    """The first frames of the attempts that start by circling a pivot."""
    return {int(m.group(1)) for line in lines for m in [re.search(r"enters state PivotStart in frame (\d+)", line)] if m}


def attempt_outcome(lines, attempt):
    """The outcome of attempt number `attempt` (0-based, counted from the level's start): 'landed N' with its
    points and flips, 'outside', 'dies' or 'none'."""
    index = -1
    for line in lines:
        if line.startswith("Korva.Game: attempt at jump"):
            index += 1
            continue
        if index != attempt:
            continue
        if m := re.match(r"Korva\.Game: jumper lands at height [-0-9.]+ with (\d+) flips", line):
            flips = int(m.group(1))
        elif m := re.match(r"Korva\.Game: landing scores (\d+) points", line):
            return ("landed", int(m.group(1)), flips)
        elif line == "Korva.Game: landing outside the zone":
            return ("outside", 0, 0)
        elif line == "Korva.Game: jumper dies":
            return ("dies", 0, 0)
    return ("none", 0, 0)


def rhythm_taps(start, rhythm):
    return [f"{start + offset} tap {TAP}" for offset in rhythm]


def search_jump(runner, prefix, start, attempt, grid, jobs):
    """Plays every rhythm of `grid` for the attempt starting at `start`; returns (rhythm, outcome) pairs."""
    def one(rhythm):
        lines = runner.play(prefix + rhythm_taps(start, rhythm), start + rhythm[-1] + 200)
        return rhythm, attempt_outcome(lines, attempt)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(one, grid))


def rhythm_grid(catch, releases, tricks, opens, second):
    grid = []
    for release in releases:
        for trick in tricks:
            for open_out in opens:
                if second is None:
                    grid.append((catch, catch + release, catch + release + trick, catch + release + trick + open_out))
                else:
                    grid.append((catch, catch + release, catch + release + trick, catch + release + trick + second,
                                 catch + release + trick + second + open_out))
    return grid


def windows(results, want_flips):
    """The landing rhythms grouped by their delays after the release: the longest run of neighbouring release delays
    of the grid that land with the same trick and open-out delays (the release window), as a list of rhythms."""
    landed = {r for r, o in results if o[0] == "landed" and (want_flips is None or o[2] == want_flips)}
    releases = sorted({r[1] for r, _ in results})
    best = []
    for r in sorted(landed):
        run = [r]
        while True:
            at = releases.index(run[-1][1])
            if at + 1 == len(releases):
                break
            shift = releases[at + 1] - run[-1][1]
            nxt = (run[-1][0],) + tuple(x + shift for x in run[-1][1:])
            if nxt not in landed:
                break
            run.append(nxt)
        if len(run) > len(best):
            best = run
    return best


def open_window(results, chosen, want_flips):
    """How many open-out delays of the grid land with the chosen release and trick delays."""
    return sum(1 for r, o in results if r[:-1] == chosen[:-1] and o[0] == "landed"
               and (want_flips is None or o[2] == want_flips))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--player", required=True)
    parser.add_argument("--bundle", required=True, help="a game bundle with the menu (korva-build-data BUNDLE)")
    parser.add_argument("--level", type=int, required=True, help="1 to 8")
    parser.add_argument("--out", required=True, help="the taps file to write")
    parser.add_argument("--jumps", type=int, default=6)
    parser.add_argument("--flips", action="append", default=[],
                        help="JUMP:FLIPS, the flips wanted at that jump (default: any)")
    parser.add_argument("--flips-everywhere", type=int, help="the flips wanted at every jump without --flips")
    parser.add_argument("--releases", default="40-64:4", help="release delays after the catch: FIRST-LAST[:STEP] or a list")
    parser.add_argument("--pivot-releases", default="51-61:2,83-93:2",
                        help="release delays after a pivot start's first tap (two phases of the circle: the tangent\n"
                        "45 degrees up ahead, whichever way the jumper circles)")
    parser.add_argument("--pivot-opens", default="20-100:5", help="open-out delays after a pivot start's trick")
    parser.add_argument("--tricks", default="7", help="first-trick delays after the release")
    parser.add_argument("--opens", default="50-90:5", help="open-out delays after the trick")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--preferences", help="a preferences file to start from (default: tutorial and welcome seen)")
    args = parser.parse_args()

    def span(text):
        """Comma-separated numbers and FIRST-LAST[:STEP] ranges."""
        values = []
        for part in text.split(","):
            bounds, _, step = part.partition(":")
            first, _, last = bounds.partition("-")
            values += range(int(first), int(last or first) + 1, int(step or 1))
        return values

    preferences = open(args.preferences).read() if args.preferences else PREFERENCES
    runner = Runner(os.path.abspath(args.player), os.path.abspath(args.bundle), tempfile.mkdtemp(), preferences)
    prefix = menu_taps(args.level, NEXT_LEVEL)
    wanted = dict(tuple(int(x) for x in f.split(":")) for f in map(str, args.flips)) if args.flips else {}
    report = []
    for jump in range(args.jumps):
        lines = runner.play(prefix, 2000 + 400 * jump)
        starts = attempt_starts(lines)
        if len(starts) <= jump:
            sys.exit(f"jump {jump} never starts after the taps found so far")
        start = starts[jump]
        pivot = start in pivot_starts(lines)
        releases = span(args.pivot_releases if pivot else args.releases)
        grid = rhythm_grid(9, releases, span(args.tricks), span(args.pivot_opens if pivot else args.opens), None)
        results = search_jump(runner, prefix, start, jump, grid, args.jobs)
        want = wanted.get(jump, args.flips_everywhere)
        window = windows(results, want)
        if not window and jump not in wanted:
            want = None  # the flips asked for everywhere do not land here: any landing
            window = windows(results, want)
        if not window:
            sys.exit(f"no rhythm lands jump {jump} (start frame {start}, {len(grid)} rhythms tried)")
        chosen = window[len(window) // 2]
        outcome = dict(results)[chosen]
        landings = sum(1 for _, o in results if o[0] == "landed")
        report.append(f"jump {jump}{' (pivot start)' if pivot else ''}: start {start}, {landings} of {len(grid)} rhythms land; releases "
                      f"{window[0][1]}-{window[-1][1]} land ({len(window)} of the grid's), {open_window(results, chosen, want)} "
                      f"open-out delays land; chosen {chosen} ({outcome[1]} points, {outcome[2]} flips)")
        print(report[-1], flush=True)
        prefix += [f"# jump {jump}"] + rhythm_taps(start, chosen)
    panel = results_panel_frame(runner, prefix)
    prefix += [f"# The results panel shows at frame {panel}; its menu button, \"Results Menu Button\" (100, 150, 250,"
               " 100), loads the menu.", f"{panel + 10} tap {RESULTS_MENU}"]
    header = [f"# Level {args.level} played from the menu at --fixed-dt {FRAME_TIME}, found by Tools/RhythmSearch/"
              "search_rhythms.py: the menu's level", "# page stepped to the level, its play button, then each jump's"
              " catch, release, first trick and open-out, in frames", "# from the attempt's first frame (+ 9, then the"
              " delays after it). The search found, per jump:"] + [f"#   {line}" for line in report]
    with open(args.out, "w") as f:
        f.write("\n".join(header + prefix) + "\n")
    print(f"results panel at frame {panel}; {runner.count} runs", flush=True)


def results_panel_frame(runner, taps):
    """The first frame in which the results panel's menu button loads the menu, after the level's last landing."""
    lines = runner.play(taps, int(taps[-1].split()[0]) + 800)
    landing = [int(m.group(1)) for line in lines for m in [re.search(r"enters state Landing in frame (\d+)", line)] if m][-1]
    low, high = landing + 300, landing + 900

    def loads_menu(frame):
        return runner.play(taps + [f"{frame} tap {RESULTS_MENU}"], frame + 60)[-1] == "Korva.Game: menu loads"
    while high - low > 1:
        middle = (low + high) // 2
        if loads_menu(middle):
            high = middle
        else:
            low = middle
    return high


if __name__ == "__main__":
    main()
