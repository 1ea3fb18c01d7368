"""A headless KWin for the end-to-end tests: Plasma's compositor on its
virtual backend, drawing with Mesa's software GL, with no input devices.

It stands for the Plasma desktop: KWin's own placement and window rules, its
protocols (server-side decorations offered, fractional scaling announced),
and its idea of a minimised window. KWin lets no ordinary client point or
type (its fake-input protocol is for the clients it trusts), so this display
offers windows and pixels but no input, as weston's does.

Windows are KWin's, named by their internal id and read through KWin's
scripting interface on the display's own session bus: a script prints what
it finds to KWin's log, where the rig reads it. Pixels come from KWin's
screenshot interface, which checks who asks unless
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS is set; only the test's own clients
reach this compositor and its bus.

Runs as harness.Account.for_displays(): as root, an unprivileged system user.
"""

import itertools
import json
import os
import re
import subprocess

from rig.harness import wait_until
from rig.wayland import ReportedWindowsDisplay, missing_programs_and_dbus

PROGRAMS = ("kwin_wayland", "dbus-daemon", "setpriv")
KWIN = "/usr/bin/kwin_wayland"

# A script's report in KWin's log: "tormalune-rig <name> <json>".
REPORT = re.compile(r"tormalune-rig (\S+) (.*)$")

WINDOW_JSON = """function describe(c) {
    // The surface's place: with server-side decorations, the window's content.
    var g = c.bufferGeometry;
    return {id: String(c.internalId), pid: c.pid, name: String(c.caption), app_id: String(c.resourceClass),
            x: g.x, y: g.y, width: g.width, height: g.height, active: c.active, fullscreen: c.fullScreen,
            minimized: c.minimized};
}
function find(id) {
    return workspace.clientList().filter(function (c) { return String(c.internalId) === id; })[0];
}
"""


def missing_programs():
    return missing_programs_and_dbus(PROGRAMS)


def program_interpreter(path):
    """The dynamic loader named in an ELF executable."""
    with open(path, "rb") as handle:
        head = handle.read(4096)
    match = re.search(rb"(/[\w./-]*ld-linux[\w./-]*)\0", head)
    if not match:
        raise RuntimeError("no dynamic loader named in " + path)
    return match.group(1).decode()


class KWinDisplay(ReportedWindowsDisplay):
    """kwin_wayland --virtual with a session bus of its own, run by an unprivileged account."""

    kind = "kwin"

    def start(self):
        self._make_runtime("tormalune-kwin-")
        self.log = os.path.join(self.runtime, "kwin.log")
        self._scripts = itertools.count()
        name = "wayland-kwin"
        env = self._base_env()
        env.update(KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1", KWIN_FORCE_OWN_QPA="1")
        with open(self.log, "wb") as log:
            try:
                self._start_session_bus(log, env)
                env.update(DBUS_SESSION_BUS_ADDRESS=self.bus_address)
                # kwin_wayland carries a file capability (cap_sys_resource, for
                # its real-time scheduling) that containers often leave out of
                # the bounding set, and then exec fails with EPERM. Through the
                # dynamic loader it runs without asking for it, as KWin does
                # wherever the capability is not granted. Its own platform
                # plugin then needs telling that it is in KWin: it looks for
                # the executable's name, and the executable is the loader.
                compositor = subprocess.Popen(
                    self.account.wrap([program_interpreter(KWIN), KWIN, "--virtual", "--no-lockscreen",
                                       "--no-global-shortcuts", "--no-kactivities", "--socket", name,
                                       "--width", str(round(self.width * self.scale)),
                                       "--height", str(round(self.height * self.scale)),
                                       "--scale", str(self.scale)]),
                    env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd=self.home)
                self.processes.append(compositor)
                self.server = compositor
                wait_until(lambda: self._still_running(compositor, "kwin_wayland") and
                           os.path.exists(os.path.join(self.runtime, name)),
                           timeout=30, what="KWin's Wayland socket (log: %s)" % self.log)
                self.socket = os.path.join(self.runtime, name)
                wait_until(lambda: self._still_running(compositor, "kwin_wayland") and self._scripting_ready(),
                           timeout=30, what="KWin's scripting interface")
            except BaseException:
                self.stop()
                raise
        return self

    # KWin's session bus.

    def _interface(self, path, interface):
        return self._bus_interface("org.kde.KWin", path, interface)

    def _scripting_ready(self):
        import dbus
        try:
            self._interface("/Scripting", "org.freedesktop.DBus.Peer").Ping()
            return True
        except dbus.exceptions.DBusException:
            return False

    def _script(self, body):
        """Runs `body` (KWin's JavaScript, with WINDOW_JSON's functions) in
        KWin; what it passes to report() comes back, read from KWin's log."""
        name = "tormalune-rig-%d-%d" % (os.getpid(), next(self._scripts))
        path = os.path.join(self.runtime, name + ".js")
        with open(path, "w") as handle:
            handle.write(WINDOW_JSON)
            handle.write("function report(value) { print('tormalune-rig %s ' + JSON.stringify(value)); }\n" % name)
            handle.write(body)
        self.account.own(path)
        scripting = self._interface("/Scripting", "org.kde.kwin.Scripting")
        # loadScript is overloaded (with and without a plugin name): the signature picks one.
        scripting.loadScript(path, name, signature="ss")
        try:
            scripting.start()
            return wait_until(lambda: self._report(name), timeout=10, what="KWin's script to report")
        finally:
            scripting.unloadScript(name)
            os.unlink(path)

    def _report(self, name):
        with open(self.log, errors="replace") as log:
            for line in log:
                match = REPORT.search(line)
                if match and match.group(1) == name:
                    return [json.loads(match.group(2))]
        return None

    # Windows.

    def views(self):
        """Every normal window, by KWin's internal id."""
        (found,) = self._script("report(workspace.clientList().filter(function (c) { return c.normalWindow; })"
                                ".map(describe));\n")
        return {view["id"]: view for view in found}

    def window_watch_command(self):
        raise NotImplementedError("KWin's scripts answer when asked; there is no stream of window events here")

    def client_rect(self, window):
        view = self.view(window)
        return (view["x"], view["y"], view["width"], view["height"])

    def _on(self, window, statement):
        (done,) = self._script("var c = find(%s);\nif (c) { %s }\nreport(!!c);\n" % (json.dumps(window), statement))
        if not done:
            raise AssertionError("KWin has no window %s" % window)

    def close(self, window):
        """Asks the window to close, as its title bar's button does (xdg_toplevel.close)."""
        self._on(window, "c.closeWindow();")

    def activate(self, window):
        self._on(window, "workspace.activeClient = c;")
        wait_until(lambda: self.active_window() == window, timeout=5, what="the window to take focus")

    def fullscreen(self, window, on=True):
        self._on(window, "c.fullScreen = %s;" % ("true" if on else "false"))

    def hide(self, window):
        """Minimises the window: KWin stops showing it and asking it for frames."""
        self._on(window, "c.minimized = true;")

    def show(self, window):
        self._on(window, "c.minimized = false; workspace.activeClient = c;")

    def resize(self, window, width, height):
        raise NotImplementedError("not needed on KWin yet")

    def keys(self, *keys):
        raise NotImplementedError("KWin takes input only from the clients it trusts")

    type_text = pointer_move = click = keys

    # Pixels.

    def _capture(self, x, y, width, height, native):
        """(width, height, RGB bytes) of a region, from KWin's screenshot interface."""
        import dbus
        shooter = self._interface("/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2")
        reading, writing = os.pipe()
        try:
            options = dbus.Dictionary({"native-resolution": native}, signature="sv")
            result = shooter.CaptureArea(x, y, dbus.UInt32(width), dbus.UInt32(height), options,
                                         dbus.types.UnixFd(writing))
            os.close(writing)
            writing = None
            chunks = []
            while True:
                chunk = os.read(reading, 1 << 20)
                if not chunk:
                    break
                chunks.append(chunk)
        finally:
            os.close(reading)
            if writing is not None:
                os.close(writing)
        data = b"".join(chunks)
        shot_width, shot_height, stride = int(result["width"]), int(result["height"]), int(result["stride"])
        # QImage's 32-bit formats (RGB32, ARGB32 and premultiplied), in memory B, G, R, A.
        if int(result["format"]) not in (4, 5, 6):
            raise AssertionError("KWin's screenshot came in QImage format %s" % result["format"])
        rgb = bytearray(shot_width * shot_height * 3)
        for row in range(shot_height):
            line = data[row * stride:row * stride + shot_width * 4]
            rgb[row * shot_width * 3:(row + 1) * shot_width * 3:3] = line[2::4]
            rgb[row * shot_width * 3 + 1:(row + 1) * shot_width * 3:3] = line[1::4]
            rgb[row * shot_width * 3 + 2:(row + 1) * shot_width * 3:3] = line[0::4]
        return shot_width, shot_height, bytes(rgb)

    def region(self, x, y, width, height):
        return self._capture(x, y, width, height, native=False)[2]

    def device_region(self, x, y, width, height):
        """At the output's own resolution: `scale` times the layout's size."""
        return self._capture(x, y, width, height, native=True)

    def screenshot(self, path):
        """A PNG of the whole screen, for a person to look at."""
        width, height, pixels = self._capture(0, 0, self.width, self.height, native=True)
        subprocess.run(["convert", "ppm:-", "png:" + path], input=b"P6\n%d %d\n255\n" % (width, height) + pixels,
                       capture_output=True, check=True, timeout=30)
