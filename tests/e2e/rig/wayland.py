"""A headless Wayland display for the end-to-end tests: sway without any
hardware (wlroots' headless backend, pixman renderer, no input devices), with
the same interface as harness.VirtualDisplay.

Windows are sway's containers, named by their id in `swaymsg -t get_tree`;
screenshots come from grim, keys from wtype, and the pointer from the rig's
own wl-input (sway's virtual pointer). Wayland gives clients no global
window positions: the rectangles here are sway's layout coordinates, which
are also grim's and wl-input's, so pixels and clicks line up with them.

Runs as harness.Account.for_displays(): as root, an unprivileged system user.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time

from rig.accessibility import SESSION_BUS_CONFIG
from rig.accounts import Account
from rig.harness import BUILD, Screen, stop_processes, wait_until

TOOLS = os.path.join(BUILD, "tests", "tools")

# Nothing else draws on the screen.
SWAY_CONFIG = """\
xwayland {xwayland}
output * resolution {pixel_width}x{pixel_height} position 0 0 scale {scale}
default_border none
default_floating_border none
focus_follows_mouse no
mouse_warping none
"""
# Windows float at the size they ask for, centred on the output as sway
# places new floating windows: unless a test asks for sway's own tiling.
FLOATING = """\
for_window [app_id=".*"] floating enable
"""

PROGRAMS = ("sway", "swaymsg", "grim", "wtype", "setpriv")

# xdotool's modifier names, as wtype spells them.
MODIFIERS = {"shift": "shift", "ctrl": "ctrl", "control": "ctrl", "alt": "alt", "super": "logo", "logo": "logo",
             "altgr": "altgr"}


def missing_programs():
    missing = [program for program in PROGRAMS if not shutil.which(program)]
    missing += [tool for tool in ("wl-input", "wl-frame-count") if not os.path.exists(os.path.join(TOOLS, tool))]
    return missing


class WaylandDisplay(Screen):
    """sway on its headless backend, run by an unprivileged account."""

    kind = "wayland"

    def __init__(self, width=1600, height=1000, scale=1):
        super().__init__(width, height)
        self.scale = scale
        # sway's default, where every window takes the tile it is given; set before start().
        self.tiling = False
        # XWayland for X11 clients (the benchmark's VLC 3, whose Qt interface
        # needs X11, as on a desktop session); set before start(). Then
        # x_display names it, for the clients that want it in DISPLAY.
        self.xwayland = False
        self.x_display = None
        self.account = Account.for_displays()
        self.runtime = None
        self.socket = None
        self.ipc = None
        self.input = None
        self.startup_seconds = None

    def start(self):
        started = time.monotonic()
        self._make_runtime("tormalune-wayland-")
        config = os.path.join(self.runtime, "sway.config")
        with open(config, "w") as handle:
            # A fractional scale (1.5) gives a whole number of pixels for the sizes used.
            handle.write(SWAY_CONFIG.format(pixel_width=round(self.width * self.scale),
                                            pixel_height=round(self.height * self.scale), scale=self.scale,
                                            xwayland="enable" if self.xwayland else "disable"))
            if not self.tiling:
                handle.write(FLOATING)
            if self.xwayland:
                # sway sets DISPLAY for what it starts once XWayland's socket is made.
                handle.write("for_window [class=\".*\"] floating enable\n"
                             "exec printenv DISPLAY > %s/x-display\n" % self.runtime)
        self.account.own(config)
        self.log = os.path.join(self.runtime, "sway.log")
        env = self._base_env()
        env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_HEADLESS_OUTPUTS="1")
        with open(self.log, "wb") as log:
            compositor = subprocess.Popen(self.account.wrap(["sway", "--config", config]), env=env,
                                          stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd=self.home)
        self.processes.append(compositor)
        self.server = compositor
        try:
            self.socket = wait_until(lambda: self._find("wayland-", suffix=""), timeout=15,
                                     what="sway's Wayland socket (log: %s)" % self.log)
            self.ipc = wait_until(lambda: self._find("sway-ipc.", suffix=".sock"), timeout=15, what="sway's IPC socket")
            wait_until(lambda: self._output_ready(compositor), timeout=15, what="sway's output")
            if self.xwayland:
                self.x_display = wait_until(lambda: self._x_display_named(), timeout=15, what="XWayland's display")
            # A pointer and a keyboard stay attached, as on a desk (see wl-input.c).
            self.input = subprocess.Popen(self.command([os.path.join(TOOLS, "wl-input"), "hold"]), env=self.env(),
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          cwd=self.home)
            self.processes.append(self.input)
            line = self.input.stdout.readline()
            if line != b"holding\n":
                raise RuntimeError("wl-input could not attach its devices: %r" % (line + self.input.stderr.read()))
        except BaseException:
            self.stop()
            raise
        self.startup_seconds = time.monotonic() - started
        return self

    def stop(self):
        stop_processes(self.processes)
        for process in self.processes:
            for stream in (process.stdin, process.stdout, process.stderr):
                if stream:
                    stream.close()
        self.processes = []
        self.server = None
        self.socket = self.ipc = self.input = self.x_display = None
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None

    def _make_runtime(self, prefix):
        """XDG_RUNTIME_DIR as a login session has it (the account's own, mode
        0700), with the account's home and staged programs inside."""
        self.runtime = self.account.private_directory(prefix)
        os.chmod(self.runtime, 0o700)
        self.home = os.path.join(self.runtime, "home")
        self.bin = os.path.join(self.runtime, "bin")
        for directory in (self.home, self.bin):
            os.mkdir(directory, 0o700)
            self.account.own(directory)

    def _still_running(self, compositor, name):
        """True while `compositor` runs; its log in the error once it has exited."""
        if compositor.poll() is not None:
            with open(self.log, errors="replace") as log:
                raise RuntimeError("%s exited with %s:\n%s" % (name, compositor.returncode, log.read()))
        return True

    def _x_display_named(self):
        try:
            with open(os.path.join(self.runtime, "x-display")) as handle:
                return handle.read().strip() or None
        except OSError:
            return None

    def _find(self, prefix, suffix):
        for name in sorted(os.listdir(self.runtime)):
            if name.startswith(prefix) and name.endswith(suffix) and not name.endswith(".lock"):
                return os.path.join(self.runtime, name)
        return None

    def outputs(self):
        """sway's outputs, as get_outputs describes them; the display's own first."""
        return json.loads(self.run(["swaymsg", "--raw", "--type", "get_outputs"]).stdout)

    def add_output(self, width, height, scale):
        """A second output right of the first, `width` x `height` in the
        layout's coordinates at `scale`, as an external monitor beside a
        laptop's panel. Returns its name."""
        before = {output["name"] for output in self.outputs()}
        self.run(["swaymsg", "create_output"])
        name = wait_until(lambda: next(iter({output["name"] for output in self.outputs()} - before), None),
                          what="the new output")
        self.run(["swaymsg", "output", name, "resolution", "%dx%d" % (round(width * scale), round(height * scale)),
                  "position", str(self.width), "0", "scale", str(scale)])
        wait_until(lambda: any(output["name"] == name and output["scale"] == scale and
                               output["rect"]["width"] == width for output in self.outputs()),
                   what="the new output's mode")
        return name

    def focus_output(self, name):
        """New windows open on this output from now on."""
        self.run(["swaymsg", "focus", "output", name])

    def move_to_output(self, window, name):
        self._on(window, "move", "container", "to", "output", name)

    def output_of(self, window):
        """The output the window's centre is on."""
        x, y, width, height = self.client_rect(window)
        cx, cy = x + width // 2, y + height // 2
        for output in self.outputs():
            rect = output["rect"]
            if rect["x"] <= cx < rect["x"] + rect["width"] and rect["y"] <= cy < rect["y"] + rect["height"]:
                return output["name"]
        return None

    def _output_ready(self, compositor):
        self._still_running(compositor, "sway")
        result = self.run(["swaymsg", "--raw", "--type", "get_outputs"], check=False)
        if result.returncode != 0:
            return False
        return any(output.get("active") and output["rect"]["width"] == self.width and
                   output["rect"]["height"] == self.height for output in json.loads(result.stdout))

    def _base_env(self):
        if self.runtime is None:
            self.require_running()
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "SWAYSOCK",
                              "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE")}
        env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.home)
        return env

    def env(self, **extra):
        """What a client of this display finds in a Wayland session."""
        if self.socket is None:
            self.require_running()
        env = self._base_env()
        env.update(WAYLAND_DISPLAY=os.path.basename(self.socket), XDG_SESSION_TYPE="wayland")
        if self.ipc:
            env.update(SWAYSOCK=self.ipc)
        env.update(self.extra_env)
        env.update(extra)
        return env

    def command(self, argv):
        """`argv` as the display's account runs it, staged where that account can reach it."""
        return self.account.wrap([self.stage(argv[0]) if os.path.isabs(argv[0]) else argv[0], *argv[1:]])

    def stage(self, path):
        """`path`, or a copy the display's account can run (see accounts.py)."""
        return self.account.stage(path, self.bin)

    def run(self, command, check=True):
        return subprocess.run(self.command(command), env=self.env() if self.socket else self._base_env(),
                              stdin=subprocess.DEVNULL, capture_output=True, check=check, cwd=self.home)

    # Windows.

    def tree(self):
        return json.loads(self.run(["swaymsg", "--raw", "--type", "get_tree"]).stdout)

    def views(self):
        """Every application window (sway's views), by container id."""
        found = {}

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found[node["id"]] = node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.tree())
        return found

    def view(self, window):
        return self.views().get(window)

    def client_windows(self):
        return set(self.views())

    def windows_of(self, pid):
        """Visible windows of process `pid` (the client's pid as the compositor sees it)."""
        return [window for window, node in self.views().items() if node["pid"] == pid and node.get("visible")]

    def windows_titled(self, title):
        return [window for window, node in self.views().items() if node.get("name") == title]

    def window_watch_command(self):
        # sway answers a tick subscription at once, which tells the watch it is on.
        return ["swaymsg", "--raw", "--monitor", "--type", "subscribe", '["window", "tick"]']

    @staticmethod
    def windows_in_watch_line(line):
        event = json.loads(line)
        return {event["container"]["id"]} if event.get("change") == "new" else set()

    def title(self, window):
        node = self.view(window)
        return (node.get("name") or "") if node else ""

    def app_id(self, window):
        node = self.view(window)
        return node.get("app_id") if node else None

    def client_rect(self, window):
        node = self.view(window)
        rect, content = node["rect"], node["window_rect"]
        return (rect["x"] + content["x"], rect["y"] + content["y"], content["width"], content["height"])

    def active_window(self):
        return next((window for window, node in self.views().items() if node.get("focused")), None)

    def _on(self, window, *command):
        self.run(["swaymsg", "[con_id=%d]" % window, *command])

    def close(self, window):
        """Asks the window to close, as its close button does (xdg_toplevel.close)."""
        self._on(window, "kill")

    def activate(self, window):
        self._on(window, "focus")
        wait_until(lambda: self.active_window() == window, timeout=5, what="the window to take focus")

    def resize(self, window, width, height):
        self._on(window, "resize", "set", "width", "%d px" % width, "height", "%d px" % height)

    def fullscreen(self, window, on=True):
        self._on(window, "fullscreen", "enable" if on else "disable")

    def is_fullscreen(self, window):
        node = self.view(window)
        return bool(node and node.get("fullscreen_mode"))

    def hide(self, window):
        """Switches to an empty workspace, so that the window is no longer shown
        and the compositor stops asking it for frames."""
        self.run(["swaymsg", "workspace", "tormalune-elsewhere"])

    def is_hidden(self, window):
        node = self.view(window)
        return bool(node) and not node.get("visible")

    def show(self, window):
        self.run(["swaymsg", "workspace", "back_and_forth"])

    # Input.

    def keys(self, *keys, delay=60):
        """Keys by xdotool's names ("space", "Right", "shift+Tab"), typed one
        after another, `delay` milliseconds apart.

        wtype gives each key a keymap of one level: a modifier reaches the
        client as a modifier but does not pick another symbol, so "shift+b"
        arrives as b with Shift held (X gives B), and "shift+Tab" as Tab with
        Shift (X gives ISO_Left_Tab, Qt's Backtab). Toolkits treat both the
        same way; type capitals with type_text."""
        arguments = []
        for index, key in enumerate(keys):
            *modifiers, name = key.split("+")
            if index:
                arguments += ["-s", str(delay)]
            modifiers = [MODIFIERS[modifier.lower()] for modifier in modifiers]
            for modifier in modifiers:
                arguments += ["-M", modifier]
            arguments += ["-k", name]
            for modifier in reversed(modifiers):
                arguments += ["-m", modifier]
        self.run(["wtype", *arguments])

    def type_text(self, text):
        self.run(["wtype", "-d", "30", "--", text])

    def pointer_move(self, x, y):
        self.run([os.path.join(TOOLS, "wl-input"), "move", str(x), str(y)])

    def click(self, x, y, button="left"):
        self.run([os.path.join(TOOLS, "wl-input"), "move", str(x), str(y), "click", button])

    def frame_count_command(self, window, seconds):
        """wlroots' screen copy, waiting for damage each time, counts the
        output's frames: on this output `window` is the only thing drawn."""
        return self.command([os.path.join(TOOLS, "wl-frame-count"), str(seconds)])

    # Pixels.

    def region(self, x, y, width, height):
        """Raw RGB bytes of a screen region, as the display captures it."""
        return self.device_region(x, y, width, height)[2]

    def device_region(self, x, y, width, height):
        """(width, height, RGB bytes) of a region at the output's own
        resolution: `scale` times the layout's size."""
        result = self.run(["grim", "-t", "ppm", "-g", "%d,%d %dx%d" % (x, y, width, height), "-"])
        return parse_ppm(result.stdout)

    def screenshot(self, path):
        """A PNG of the whole screen, for a person to look at."""
        with tempfile.TemporaryDirectory() as directory:
            self.account.own(directory)
            shot = os.path.join(directory, "screen.png")
            self.run(["grim", shot])
            shutil.copyfile(shot, path)


def missing_programs_and_dbus(programs):
    """Which of `programs` are missing, and python3-dbus if the rig has none."""
    missing = [program for program in programs if not shutil.which(program)]
    try:
        import dbus  # noqa: F401
    except ImportError:
        missing.append("python3-dbus")
    return missing


class ReportedWindowsDisplay(WaylandDisplay):
    """A compositor that describes its windows to the rig on request
    (KWin's scripts, GNOME Shell's Eval), on a session bus of the display's
    own: views() maps each window's id to its pid, name, app_id, and whether
    it is active, full screen or minimised."""

    def _start_session_bus(self, log, env):
        """dbus-daemon for the compositor and the rig, logging to `log`;
        `bus_address` names it."""
        self.bus_socket = os.path.join(self.runtime, "bus")
        config = os.path.join(self.runtime, "session.conf")
        with open(config, "w") as handle:
            handle.write(SESSION_BUS_CONFIG.format(socket=self.bus_socket))
        self.account.own(config)
        self.bus_address = "unix:path=" + self.bus_socket
        self._bus = None
        self.processes.append(subprocess.Popen(
            self.account.wrap(["dbus-daemon", "--nofork", "--config-file=" + config]), env=env,
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd=self.home))
        wait_until(lambda: os.path.exists(self.bus_socket), timeout=10, what="the display's session bus")

    def _bus_interface(self, name, path, interface):
        import dbus
        if self._bus is None:
            self._bus = dbus.bus.BusConnection(self.bus_address)
        # No introspection: a compositor's objects appear one by one as it starts.
        return dbus.Interface(self._bus.get_object(name, path, introspect=False), interface)

    def stop(self):
        self._bus = None
        super().stop()

    def views(self):
        raise NotImplementedError

    def windows_of(self, pid):
        return [window for window, view in self.views().items() if view["pid"] == pid and not view["minimized"]]

    def windows_titled(self, title):
        return [window for window, view in self.views().items() if view["name"] == title]

    def title(self, window):
        view = self.view(window)
        return view["name"] if view else ""

    def app_id(self, window):
        view = self.view(window)
        return view["app_id"] if view else None

    def active_window(self):
        return next((window for window, view in self.views().items() if view["active"]), None)

    def is_fullscreen(self, window):
        view = self.view(window)
        return bool(view and view["fullscreen"])

    def is_hidden(self, window):
        view = self.view(window)
        return bool(view) and view["minimized"]


def parse_ppm(data):
    """(width, height, RGB bytes) of a binary PPM with a maximum of 255."""
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position + 1:position + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError("truncated PPM")
    return width, height, pixels
