# SPDX-License-Identifier: LicenseRef-Korva-Proprietary
# What the desktop tests share: an X server of their own (Xvfb on a display number it picks itself), the player
# started in a window on it with its output read line by line as it comes, xdotool clicks and keys in the window,
# a screenshot of the window (xwd through ImageMagick), and closing the window the way a window manager asks a
# client to (a WM_DELETE_WINDOW message), so that the player sees the close button.
import ctypes
import os
import queue
import re
import subprocess
import sys
import threading
import time

PREFERENCES = "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n"


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def write_preferences(output_folder):
    """The tutorial and the welcome pop-up seen, so that the menu's level picture is the first thing to tap."""
    folder = os.path.join(output_folder, "Library", "Preferences")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "UserDefaults.txt"), "w") as preferences:
        preferences.write(PREFERENCES)


class XServer:
    """Xvfb on the first free display number, which it reports through -displayfd."""

    def __init__(self, width=1280, height=1024):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as reader:
            while not number.endswith(b"\n"):
                chunk = reader.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.process.kill()
            fail("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.environment = dict(os.environ, DISPLAY=self.display)
        self.environment.pop("WAYLAND_DISPLAY", None)

    def run(self, *arguments, check=True):
        result = subprocess.run(list(arguments), env=self.environment, capture_output=True, text=True)
        if check and result.returncode != 0:
            fail("%s exited with %d: %s" % (arguments[0], result.returncode, result.stderr))
        return result.stdout

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Player:
    """korva-player in a window on `server`; its standard output and error, merged, read by a thread."""

    def __init__(self, server, arguments, environment=None):
        self.server = server
        self.lines = []
        self.queue = queue.Queue()
        env = dict(server.environment)
        env.update(environment or {})
        self.process = subprocess.Popen(arguments, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.window = None

    def _read(self):
        for line in self.process.stdout:
            self.queue.put((time.monotonic(), line.rstrip("\n")))
        self.queue.put(None)

    def wait_for(self, pattern, timeout=120.0):
        """The first line from now on that matches `pattern` (a regular expression), with the time it came."""
        deadline = time.monotonic() + timeout
        expression = re.compile(pattern)
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                self.kill()
                fail("no line matching '%s' within %.0f s; the output:\n%s" % (pattern, timeout, "\n".join(self.lines)))
            try:
                item = self.queue.get(timeout=remaining)
            except queue.Empty:
                continue
            if item is None:
                fail("the player ended before a line matching '%s'; the output:\n%s" % (pattern, "\n".join(self.lines)))
            self.lines.append(item[1])
            match = expression.search(item[1])
            if match:
                return item[0], match

    def find_window(self):
        """The player's window id and its geometry (x, y, width, height) on the screen."""
        window_id = self.server.run("xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid)).split()[0]
        geometry = dict(line.split("=", 1) for line in self.server.run(
            "xdotool", "getwindowgeometry", "--shell", window_id).split())
        self.window = (window_id, int(geometry["X"]), int(geometry["Y"]), int(geometry["WIDTH"]), int(geometry["HEIGHT"]))
        return self.window

    def screen_to_window(self, x, y, screen_width, screen_height):
        """A point of the screen's pixels (from its top left) as the window's point under it."""
        _, _, _, width, height = self.window
        return int(x * width / screen_width), int(y * height / screen_height)

    def click(self, x, y):
        """A left click at window point (x, y): pressed, held for 30 ms, released."""
        window_id = self.window[0]
        self.server.run("xdotool", "mousemove", "--window", window_id, str(x), str(y), "mousedown", "1", "sleep", "0.03",
                        "mouseup", "1")

    def keys(self, *arguments):
        self.server.run("xdotool", *arguments)

    def screenshot(self, png_path):
        """What the X server shows of the window, as PNG."""
        shot = subprocess.run(["xwd", "-silent", "-id", self.window[0]], env=self.server.environment, capture_output=True,
                              check=True).stdout
        subprocess.run(["convert", "xwd:-", png_path], input=shot, check=True)

    def close_window(self):
        """The window manager's close request: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW."""
        send_delete_window(self.server.display, int(self.window[0]))

    def finish(self, timeout=120.0):
        """Waits for the exit; returns the code and every line."""
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            fail("the player did not end within %.0f s after the window closed" % timeout)
        self.reader.join()
        while True:
            item = self.queue.get()
            if item is None:
                break
            self.lines.append(item[1])
        return code, self.lines

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(display_name, window):
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        fail("cannot open display %s to close the window" % display_name)
    event = _Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
