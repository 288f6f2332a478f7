# SPDX-License-Identifier: LicenseRef-Korva-Proprietary
# The audio check scene's sound on the system's audio device: the player in a window on an X server of the test's
# own, with SDL's disk audio driver standing in for the device (it writes what the device would play to a file),
# and the same scene on the same virtual frame clock headless with --audio-out. The device must play exactly the
# mix: its file is the WAV file's samples after the device's start latency (silence), followed by nothing but
# silence.
# Arguments: PLAYER BUILDER WORK.
import os
import shutil
import subprocess
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Player, XServer, fail  # noqa: E402

FRAME_TIME = "0.016666666666666666"
FRAMES = "300"


def first_sound(samples):
    """The index of the first sample that is not silence; the length when all are."""
    for index in range(0, len(samples), 2):
        if samples[index:index + 2] != b"\0\0":
            return index // 2
    return len(samples) // 2


def main():
    player, builder, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bundle = os.path.join(work, "Bundle")
    subprocess.run([builder, "--audio-check", bundle], check=True, stdout=subprocess.DEVNULL)
    mix_path = os.path.join(work, "mix.wav")
    headless = subprocess.run([player, "--bundle", bundle, "--output", os.path.join(work, "Headless"), "--fixed-dt",
                               FRAME_TIME, "--frames", FRAMES, "--unpaced", "--audio-out", mix_path],
                              capture_output=True, text=True)
    if headless.returncode != 0:
        fail("the headless run exited with %d:\n%s%s" % (headless.returncode, headless.stdout, headless.stderr))

    device_path = os.path.join(work, "device.raw")
    server = XServer()
    try:
        # Paced, so that the mixer keeps up with the device; one frame drawn, the others batch frames.
        run = Player(server, [player, "--bundle", bundle, "--output", os.path.join(work, "Window"), "--window",
                              "--fixed-dt", FRAME_TIME, "--frames", FRAMES, "--save-frames", os.path.join(work, "frames"),
                              "--save-frames-at", "0", "--draw-saved-frames-only"],
                     {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": device_path})
        code, lines = run.finish(timeout=300.0)
    finally:
        server.stop()
    if code != 0:
        fail("the window's run exited with %d:\n%s" % (code, "\n".join(lines)))
    if any("running on emulated software output" in line for line in lines):
        fail("the window's run found no audio device:\n" + "\n".join(lines))

    with wave.open(mix_path, "rb") as mix_file:
        if mix_file.getsampwidth() != 2:
            fail("the mix is not 16-bit")
        channels = mix_file.getnchannels()
        rate = mix_file.getframerate()
        mix = mix_file.readframes(mix_file.getnframes())
    with open(device_path, "rb") as device_file:
        device = device_file.read()
    frame_bytes = 2 * channels
    mix_start = first_sound(mix)
    device_start = first_sound(device)
    if mix_start * 2 >= len(mix):
        fail("the mix is all silence")
    latency = (device_start - mix_start) * 2
    if latency < 0 or latency % frame_bytes != 0:
        fail("the device's sound starts at sample %d, the mix's at %d" % (device_start, mix_start))
    played = device[latency:latency + len(mix)]
    if played != mix:
        differing = next(i for i in range(min(len(played), len(mix))) if played[i] != mix[i]) if played else 0
        fail("the device played %d bytes of the mix's %d after its start latency; they differ from byte %d"
             % (len(played), len(mix), differing))
    if device[:latency].strip(b"\0") or device[latency + len(mix):].strip(b"\0"):
        fail("the device played sound outside the mix")
    print("the device played the mix's %d frames exactly, after a start latency of %d frames (%.0f ms)"
          % (len(mix) // frame_bytes, latency // frame_bytes, 1000.0 * latency / frame_bytes / rate))
    print("passed")


if __name__ == "__main__":
    main()
