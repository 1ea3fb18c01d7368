"""A headless weston for the end-to-end tests: the reference Wayland compositor,
with its desktop shell, drawing in software (pixman), and no input devices.

weston's headless backend announces no wl_seat at all, as a screen that only
shows does: nothing can point or type here, so this display offers windows
and pixels but no input. It stands for the Wayland desktops that are not
wlroots: another compositor's placement, client-side decorations (weston
draws none for its clients), and its own set of protocols.

Windows are weston's views, named by their surface id, from its scene-graph
debug stream; pixels from its screenshooter. Both need `--debug`, which lets
any client of this compositor read the screen: only the test's own clients
connect to it.

Runs as harness.Account.for_displays(): as root, an unprivileged system user.
"""

import os
import re
import shutil
import subprocess
import tempfile

from rig.harness import wait_until
from rig.wayland import WaylandDisplay, parse_ppm

PROGRAMS = ("weston", "weston-debug", "weston-screenshooter", "setpriv")

VIEW = re.compile(r"View \d+ \(role xdg_toplevel, PID (?P<pid>\d+), surface ID (?P<surface>\d+), "
                  r"top-level window '(?P<title>.*)' of (?P<app_id>\S*), 0x[0-9a-f]+\):")
OPAQUE = re.compile(r"\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\]")


def missing_programs():
    return [program for program in PROGRAMS if not shutil.which(program)]


class WestonDisplay(WaylandDisplay):
    """weston on its headless backend, run by an unprivileged account."""

    kind = "weston"

    def start(self):
        self._make_runtime("tormalune-weston-")
        self.log = os.path.join(self.runtime, "weston.log")
        name = "wayland-weston"
        with open(self.log, "wb") as log:
            compositor = subprocess.Popen(
                self.account.wrap(["weston", "--no-config", "--backend=headless-backend.so", "--use-pixman",
                                   "--width=%d" % self.width, "--height=%d" % self.height, "--socket=" + name,
                                   "--shell=desktop-shell.so", "--idle-time=0", "--debug"]),
                env=self._base_env(), stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd=self.home)
        self.processes.append(compositor)
        self.server = compositor
        try:
            wait_until(lambda: self._still_running(compositor, "weston") and
                       os.path.exists(os.path.join(self.runtime, name)),
                       timeout=15, what="weston's Wayland socket (log: %s)" % self.log)
            self.socket = os.path.join(self.runtime, name)
            wait_until(lambda: "Output 0" in self.scene(), timeout=15, what="weston's output")
        except BaseException:
            self.stop()
            raise
        return self

    # Windows.

    def scene(self):
        """weston's description of what it shows, as its debug stream gives it once."""
        return self.run(["weston-debug", "scene-graph"], check=False).stdout.decode(errors="replace")

    def views(self):
        """Every toplevel window, by surface id: its pid, title and content rectangle."""
        found = {}
        current = None
        for line in self.scene().splitlines():
            match = VIEW.search(line)
            if match:
                current = found[int(match["surface"])] = {"pid": int(match["pid"]), "name": match["title"],
                                                          "app_id": match["app_id"], "rect": None}
                continue
            opaque = OPAQUE.search(line)
            if opaque and current is not None and current["rect"] is None:
                x1, y1, x2, y2 = (int(value) for value in opaque.groups())
                current["rect"] = (x1, y1, x2 - x1, y2 - y1)
            if line.startswith("Layer"):
                current = None
        return found

    def windows_of(self, pid):
        return [window for window, view in self.views().items() if view["pid"] == pid]

    def client_rect(self, window):
        """The window's content without the decorations the client draws
        around it: the part it marks opaque."""
        rect = self.view(window)["rect"]
        if rect is None:
            raise AssertionError("weston sees no opaque content in window %d" % window)
        return rect

    def window_watch_command(self):
        raise NotImplementedError("weston has no window events for its clients")

    def active_window(self):
        raise NotImplementedError("without a seat no window has the focus")

    def close(self, window):
        raise NotImplementedError("without a seat nothing asks a window to close; end the client instead")

    activate = resize = fullscreen = is_fullscreen = hide = is_hidden = show = close

    def keys(self, *keys):
        raise NotImplementedError("weston's headless backend has no keyboard")

    type_text = pointer_move = click = keys

    # Pixels.

    def _shoot(self, directory):
        """A PNG of the whole screen in `directory`: the screenshooter names it by the time."""
        self.account.own(directory)
        subprocess.run(self.command(["weston-screenshooter"]), env=self.env(), stdin=subprocess.DEVNULL,
                       capture_output=True, check=True, cwd=directory, timeout=10)
        (name,) = os.listdir(directory)
        return os.path.join(directory, name)

    def device_region(self, x, y, width, height):
        """(width, height, RGB bytes) of a region of the screen."""
        with tempfile.TemporaryDirectory(dir=self.runtime) as directory:
            cropped = subprocess.run(["convert", self._shoot(directory), "-crop",
                                      "%dx%d+%d+%d" % (width, height, x, y), "+repage", "ppm:-"],
                                     capture_output=True, check=True, timeout=10)
        return parse_ppm(cropped.stdout)

    def screenshot(self, path):
        """A PNG of the whole screen, for a person to look at."""
        with tempfile.TemporaryDirectory(dir=self.runtime) as directory:
            shutil.copyfile(self._shoot(directory), path)
