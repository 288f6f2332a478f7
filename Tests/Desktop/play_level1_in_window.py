# SPDX-License-Identifier: LicenseRef-Korva-Proprietary
# Level 1 played in the player's window on an X server of the test's own, by real mouse clicks.
#
# The rhythm comes from the taps file at run time: a headless run of the same file at the same fixed frame time
# says which of its taps open level 1 from the menu (those before "level 0 starts") and which belong to jump 0
# (those before its first "landing scores"). In the window the frames run in real time, paced by the display link,
# so the test reads the frame each of its clicks reached from the player's touch lines ("Frame N touches: ...") and
# keeps a fit of frame against time: harmless clicks in the screen's top left corner first, until the menu shows,
# then the level picture and the play button. The level's load holds the frames back, so jump 0's first tap is
# timed from its attempt's first line (it takes a window of some twenty frames); taps a few frames apart go in one
# xdotool run at the fitted frame rate, and each run after a pause is timed from the frame the run before reached,
# at the rate that pause ran at (the open-out tolerates only a few frames either way); a missed jump (a death, or a landing outside the zone) is played again, up
# to three tries. Only one frame is drawn (the menu's, before the first click; the others run as batch frames, which
# draw nothing and keep the real frame rate), so the window keeps showing it: a screenshot of the window must equal
# that saved frame scaled to the window. Closing the window then ends the run with the lifecycle lines and exit
# code 0.
# Arguments: PLAYER BUNDLE TAPS WORK.
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Player, XServer, fail, write_preferences  # noqa: E402

FRAME_TIME = "0.0153846"
SCREEN = (750, 1334)
PROBE = (10, 10)  # on no button of the splash or the menu
HOLD_SECONDS = 0.03  # how long a click holds the button down
GROUP_FRAMES = 20  # taps at most this many frames apart are clicked in one xdotool run
TOUCH_LINE = r"^Frame (\d+) touches: \[finger \d+ phase 0 "


def read_taps(path):
    taps = []
    with open(path) as text:
        for line in text:
            fields = line.split("#", 1)[0].split()
            if len(fields) == 4 and fields[1] == "tap":
                taps.append((int(fields[0]), float(fields[2]), float(fields[3])))
    return sorted(taps)


def reference_rhythm(player, bundle, taps_path, taps, work):
    """The menu's taps, jump 0's and the frame its attempt starts (the jumper's body first traced), from a headless
    run of the taps file."""
    output = os.path.join(work, "reference")
    write_preferences(output)
    last = max(frame for frame, _, _ in taps) + 2
    trace = os.path.join(work, "reference.trace")
    run = subprocess.run([player, "--bundle", bundle, "--output", output, "--frames", str(last), "--taps", taps_path,
                          "--unpaced", "--fixed-dt", FRAME_TIME, "--no-graphics", "--trace-object", "Body", trace],
                         capture_output=True, text=True)
    if run.returncode != 0:
        fail("the headless run of the taps exited with %d:\n%s%s" % (run.returncode, run.stdout, run.stderr))
    with open(trace) as traced:
        first_line = traced.readline().split()
    if len(first_line) < 2:
        fail("the headless run never traced the jumper's body")
    attempt = int(first_line[1])
    began = []
    menu = None
    for line in run.stdout.splitlines():
        match = re.match(TOUCH_LINE, line)
        if match:
            began.append(int(match.group(1)))
        elif line == "Korva.Game: level 0 starts" and menu is None:
            menu = list(began)
        elif line.startswith("Korva.Game: landing scores") and menu is not None:
            jump = [frame for frame in began if frame not in menu]
            by_frame = {frame: (x, y) for frame, x, y in taps}
            return [(f, by_frame[f]) for f in menu], [(f, by_frame[f]) for f in jump], attempt
    fail("the taps file does not land jump 0 headless:\n" + run.stdout)


class FrameClock:
    """Frames the player reached against the monotonic time of the clicks. The rate is fitted over the harmless
    clicks of the menu (a line through many points); a target is timed from the latest click, since a level load
    holds the frames back."""

    def __init__(self):
        self.points = []
        self.rate = 60.0

    def add(self, when, frame):
        self.points.append((when, frame))

    def fit_rate(self):
        n = len(self.points)
        mean_t = sum(t for t, _ in self.points) / n
        mean_f = sum(f for _, f in self.points) / n
        spread = sum((t - mean_t) ** 2 for t, _ in self.points)
        if spread > 0:
            self.rate = min(max(sum((t - mean_t) * (f - mean_f) for t, f in self.points) / spread, 10.0), 120.0)
        return self.rate

    def correct_rate(self, reached, timed):
        """Scales the rate by the frames a wait reached against the frames it was timed for at the rate."""
        self.rate = min(max(self.rate * reached / timed, 10.0), 120.0)

    def frame_at(self, when):
        reached_at, reached = self.points[-1]
        return int(round(reached + (when - reached_at) * self.rate))

    def time_of(self, frame):
        when, reached = self.points[-1]
        return when + (frame - reached) / self.rate


def click_and_read(player, clock, point):
    when = time.monotonic()
    player.click(*player.screen_to_window(point[0], point[1], *SCREEN))
    _, match = player.wait_for(TOUCH_LINE, timeout=30.0)
    frame = int(match.group(1))
    clock.add(when, frame)
    return frame


def click_at_frame(player, clock, frame, point):
    delay = clock.time_of(frame) - time.monotonic()
    if delay > 0:
        time.sleep(delay)
    return click_and_read(player, clock, point)


def play_jump(player, clock, jump_taps, attempt, attempt_frame):
    """Jump 0's taps for an attempt that started at `attempt_frame` (`attempt` headless): the first, which takes a
    wide window, at its frame by the clock. Taps a few frames apart (the release and the first trick) go in one
    xdotool run at the fitted frame rate, which keeps their spacing to the millisecond whatever starting a process
    costs on a busy machine; a tap a second or more after the one before (the release after the catch, the open-out
    after the trick) starts a run of its own, timed from the frame the first click of the run before reached, so
    that an error in the fitted rate does not add up over the jump, and each run after the second is timed at the rate
    the wait before it ran at: the open-out lands only a few frames either side of its frame."""
    groups = []
    for frame, point in jump_taps:
        if groups and frame - groups[-1][-1][0] <= GROUP_FRAMES:
            groups[-1].append((frame, point))
        else:
            groups.append([(frame, point)])
    reached = []
    mark = (attempt, attempt_frame)
    for group in groups:
        delay = clock.time_of(mark[1] + group[0][0] - mark[0]) - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        commands = []
        previous = group[0][0]
        for frame, point in group:
            if frame != previous:
                commands += ["sleep", "%.4f" % ((frame - previous) / clock.rate - HOLD_SECONDS)]
            x, y = player.screen_to_window(point[0], point[1], *SCREEN)
            commands += ["mousemove", "--window", player.window[0], str(x), str(y), "mousedown", "1", "sleep",
                         "%.3f" % HOLD_SECONDS, "mouseup", "1"]
            previous = frame
        # The group's first click against the frame it reached, timed like the next group's (from before its
        # xdotool run starts), so that the delays of starting the run and of the input cancel out.
        when = time.monotonic()
        player.keys(*commands)
        first = len(reached)
        reached += [int(player.wait_for(TOUCH_LINE, timeout=30.0)[1].group(1)) for _ in group]
        if first > 0:
            # The frames this run's first click reached after the one before, against those it was timed for:
            # the rate they ran at, for the runs after it.
            clock.correct_rate(reached[first] - mark[1], group[0][0] - mark[0])
        clock.add(when, reached[first])
        mark = (group[0][0], reached[first])
    print("jump 0's taps reached frames %s, %d after its attempt started (headless %s, %d after), the frames at %.1f "
          "per second" % (reached, reached[0] - attempt_frame, [frame for frame, _ in jump_taps], jump_taps[0][0] - attempt,
                          clock.rate))


def main():
    player_path, bundle, taps_path, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    taps = read_taps(taps_path)
    menu_taps, jump_taps, attempt = reference_rhythm(player_path, bundle, taps_path, taps, work)
    print("menu taps %s, jump 0's attempt from frame %d, its taps %s" %
          ([f for f, _ in menu_taps], attempt, [f for f, _ in jump_taps]))
    saved = menu_taps[0][0] - 10

    server = XServer()
    try:
        output = os.path.join(work, "window")
        frames = os.path.join(work, "frames")
        write_preferences(output)
        player = Player(server, [player_path, "--bundle", bundle, "--output", output, "--window", "--fixed-dt", FRAME_TIME,
                                 "--save-frames", frames, "--save-frames-at", str(saved), "--draw-saved-frames-only"],
                        {"SDL_AUDIODRIVER": "dummy"})
        player.wait_for(r"^Korva\.Game: Game Center sign-in succeeded$")
        player.find_window()
        clock = FrameClock()
        # Until the saved menu frame has been shown.
        while click_and_read(player, clock, PROBE) < saved + 3:
            time.sleep(0.25)
        print("the frames run at %.1f per second" % clock.fit_rate())
        first_menu_tap = click_at_frame(player, clock, clock.points[-1][1] + 10, menu_taps[0][1])
        reached = [first_menu_tap]
        for frame, point in menu_taps[1:]:
            reached.append(click_at_frame(player, clock, first_menu_tap + frame - menu_taps[0][0], point))
        # The level's load holds the frames back: its attempt's first frame, logged as it runs, is the new mark.
        started, _ = player.wait_for(r"^Korva\.Game: attempt at jump 0, 3 attempts left$")
        attempt_frame = reached[-1] + attempt - menu_taps[-1][0]
        left = 3
        for tries in range(1, 4):
            clock.add(started, attempt_frame)
            play_jump(player, clock, jump_taps, attempt, attempt_frame)
            _, outcome = player.wait_for(r"^Korva\.Game: (landing scores \d+ points, run score \d+|"
                                         r"attempt lost, (\d+) attempts left|landing outside the zone)$", timeout=60.0)
            if outcome.group(1).startswith("landing scores"):
                break
            # A machine too busy to keep the real-time rhythm misses the jump: a death costs an attempt, a landing
            # outside the zone starts the same attempt again; either is played again, three tries in all.
            if outcome.group(2) is not None:
                left = int(outcome.group(2))
            print("jump 0 was missed (%s), %d attempts left" % (outcome.group(1), left))
            if tries == 3 or left == 0:
                fail("every try at jump 0 was missed:\n" + "\n".join(player.lines))
            started, _ = player.wait_for(r"^Korva\.Game: attempt at jump 0, %d attempts left$" % left)
            attempt_frame = clock.frame_at(started)

        shot = os.path.join(work, "window.png")
        player.screenshot(shot)
        player.close_window()
        code, lines = player.finish()
    finally:
        server.stop()
    if code != 0:
        fail("the player exited with %d after the window closed:\n%s" % (code, "\n".join(lines)))
    if "Korva.Game: level 0 starts" not in lines:
        fail("level 1 did not start")
    # The lifecycle of a closed window, in order: resignation, the background, termination.
    lifecycle = [line for line in lines if line.startswith("-> application")]
    expected = ["-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()", "-> applicationWillResignActive()",
                "-> applicationDidEnterBackground()", "-> applicationWillTerminate()"]
    if lifecycle != expected:
        fail("the lifecycle lines were %s instead of %s" % (lifecycle, expected))
    # The window shows the one frame drawn: the saved one, scaled to the window by the window's blit.
    saved_png = os.path.join(frames, "frame-%05d.png" % saved)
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
        fail("the window's screenshot differs from the saved frame %d by %.4f of full scale" % (saved, error))
    print("passed")


if __name__ == "__main__":
    main()
