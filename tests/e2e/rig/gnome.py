"""A headless GNOME Shell for the end-to-end tests: GNOME's own compositor
(mutter inside the shell) on its headless backend with a virtual monitor,
drawing in software, with its top bar, its window placement and its focus
rules, as a GNOME user has them.

GNOME offers no server-side decorations to Wayland clients, so Qt draws its
own title bar around the window. The shell has no scripting interface for
outsiders; its `Eval` call on D-Bus runs JavaScript inside the shell only
in "unsafe mode", which a small extension of the rig's turns on (the display
has a session bus of its own, which only the test's clients reach). Through
it the rig reads and moves windows and drives a virtual pointer and keyboard
of Clutter's, which reach clients exactly as a desk's devices do. Pixels come
from the shell's screenshot call on the same bus.

Runs as harness.Account.for_displays(): as root, an unprivileged system user.
"""

import itertools
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

from rig.harness import wait_until
from rig.wayland import ReportedWindowsDisplay, missing_programs_and_dbus, parse_ppm

PROGRAMS = ("gnome-shell", "dbus-daemon", "setpriv", "convert")

EXTENSION = "tormalune-rig@tests"
EXTENSION_METADATA = {"uuid": EXTENSION, "name": "Tormalune test rig",
                      "description": "Lets the test rig run code in the shell", "shell-version": ["43", "44"]}
# Besides unsafe mode, each window the shell creates is named in its log, at
# once: the rig's window watch reads that (see FOLLOW_LOG).
EXTENSION_CODE = """\
let created = 0;
function init() {}
function enable() {
    global.context.unsafe_mode = true;
    created = global.display.connect('window-created',
        (display, window) => log('tormalune-rig window-created ' + window.get_id()));
}
function disable() {
    global.display.disconnect(created);
    global.context.unsafe_mode = false;
}
"""
CREATED = re.compile(r"tormalune-rig window-created (\d+)")

# Follows a log from its end: "ready" once it is there, then every new line.
FOLLOW_LOG = """\
import sys, time
with open(sys.argv[1], errors="replace") as log:
    log.seek(0, 2)
    print("ready", flush=True)
    while True:
        line = log.readline()
        if line:
            print(line, end="", flush=True)
        else:
            time.sleep(0.02)
"""

# The shell's settings, in a key file of the display's own (GSETTINGS_BACKEND=keyfile).
# No hot corner: a test that moves the pointer out of the way, to (0, 0),
# would open the overview. No banners over the windows.
SETTINGS = """\
[org/gnome/shell]
enabled-extensions=['%s']
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/interface]
enable-animations=false
enable-hot-corners=false

[org/gnome/desktop/notifications]
show-banners=false
""" % EXTENSION

# Functions the rig's snippets share, defined once in the shell.
PRELUDE = """\
const Clutter = imports.gi.Clutter;
const GLib = imports.gi.GLib;
globalThis.tormaluneRig = {
    windows() {
        return global.get_window_actors().map(a => a.meta_window).filter(w => w.get_window_type() === 0);
    },
    find(id) { return this.windows().find(w => String(w.get_id()) === id); },
    describe(w) {
        const f = w.get_frame_rect(), b = w.get_buffer_rect();
        const actor = w.get_compositor_private();
        return {id: String(w.get_id()), pid: w.get_pid(), shown: !!actor && actor.mapped,
                name: w.get_title() || '', app_id: w.get_wm_class(),
                frame: [f.x, f.y, f.width, f.height], buffer: [b.x, b.y, b.width, b.height],
                active: w.has_focus(), fullscreen: w.is_fullscreen(), minimized: w.minimized};
    },
    now() { return GLib.get_monotonic_time(); },
    device(kind) {
        const seat = Clutter.get_default_backend().get_default_seat();
        this.devices = this.devices || {};
        if (!this.devices[kind])
            this.devices[kind] = seat.create_virtual_device(kind);
        return this.devices[kind];
    },
    keyboard() { return this.device(Clutter.InputDeviceType.KEYBOARD_DEVICE); },
    pointer() { return this.device(Clutter.InputDeviceType.POINTER_DEVICE); },
    counters: {},
    count(w, key) {
        // mutter reports damage once for each buffer a client commits.
        const actor = w.get_compositor_private(), times = [];
        const id = actor.connect('damaged', () => times.push(GLib.get_monotonic_time()));
        this.counters[key] = {actor, id, times};
    },
    stopCounting(key) {
        const counter = this.counters[key];
        delete this.counters[key];
        counter.actor.disconnect(counter.id);
        return counter.times;
    },
    keyval(name) {
        const value = Clutter['KEY_' + name];
        if (value === undefined)
            throw new Error('no key named ' + name);
        return value;
    },
};
true;
"""

# xdotool's modifier names, as keysyms.
MODIFIERS = {"shift": "Shift_L", "ctrl": "Control_L", "control": "Control_L", "alt": "Alt_L", "super": "Super_L",
             "logo": "Super_L", "altgr": "ISO_Level3_Shift"}
BUTTONS = {"left": 1, "middle": 2, "right": 3}

# Qt's own title bar and borders (its "bradient" decoration) around a window
# where the compositor draws none, at scale 1: left, top, right, bottom.
QT_DECORATION = (3, 30, 3, 3)


def missing_programs():
    return missing_programs_and_dbus(PROGRAMS)


class GnomeDisplay(ReportedWindowsDisplay):
    """gnome-shell --headless with a session bus of its own, run by an unprivileged account."""

    kind = "gnome"
    # mutter puts a new window where it overlaps the others least.
    centres_new_windows = False

    def start(self):
        self._make_runtime("tormalune-gnome-")
        self.log = os.path.join(self.runtime, "gnome-shell.log")
        self._counters = itertools.count()
        self._fullscreen_shown = {}
        self._install_extension()
        name = "wayland-gnome"
        env = self._base_env()
        env.update(GSETTINGS_BACKEND="keyfile", XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"), XDG_SESSION_TYPE="wayland",
                   XDG_CURRENT_DESKTOP="GNOME", NO_AT_BRIDGE="1")
        with open(self.log, "wb") as log:
            try:
                self._start_session_bus(log, env)
                # The bus stands in for the system bus too: with none, the
                # shell fails to start when it looks for logind; on this one
                # it finds no logind (nor polkit, nor a display manager) and
                # carries on.
                env.update(DBUS_SESSION_BUS_ADDRESS=self.bus_address, DBUS_SYSTEM_BUS_ADDRESS=self.bus_address)
                shell = subprocess.Popen(
                    self.account.wrap(["gnome-shell", "--headless", "--wayland", "--no-x11", "--wayland-display",
                                       name, "--virtual-monitor", "%dx%d" % (self.width, self.height)]),
                    env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd=self.home)
                self.processes.append(shell)
                self.server = shell
                wait_until(lambda: self._still_running(shell, "gnome-shell") and self._eval_ready(),
                           timeout=60, what="GNOME Shell's Eval (log: %s)" % self.log)
                self.socket = os.path.join(self.runtime, name)
                self._eval(PRELUDE)
                # A pointer and a keyboard are attached before any client
                # comes, as on a desk: a seat that gains its keyboard later
                # gives the focused window no keyboard focus until the focus
                # moves.
                self._eval("tormaluneRig.keyboard(); tormaluneRig.pointer(); true")
                # The shell starts in its overview; a user's first window leaves it.
                wait_until(lambda: self._eval("Main.layoutManager._startingUp === false"), timeout=30,
                           what="the shell's start")
                self._eval("Main.overview.hide(); true")
                wait_until(lambda: self._eval("!Main.overview.visible"), timeout=10, what="the overview to close")
            except BaseException:
                self.stop()
                raise
        return self

    def env(self, **extra):
        """A GNOME session's: Qt picks its GNOME theme by XDG_CURRENT_DESKTOP."""
        return super().env(**{"XDG_CURRENT_DESKTOP": "GNOME", **extra})

    def _install_extension(self):
        directory = os.path.join(self.home, ".local", "share", "gnome-shell", "extensions", EXTENSION)
        os.makedirs(directory)
        with open(os.path.join(directory, "metadata.json"), "w") as handle:
            json.dump(EXTENSION_METADATA, handle)
        with open(os.path.join(directory, "extension.js"), "w") as handle:
            handle.write(EXTENSION_CODE)
        settings = os.path.join(self.home, ".config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as handle:
            handle.write(SETTINGS)
        for parent, directories, files in os.walk(self.home):
            self.account.own(parent, *(os.path.join(parent, name) for name in directories + files))

    # The shell's session bus.

    def _shell(self, interface, path="/org/gnome/Shell"):
        return self._bus_interface("org.gnome.Shell", path, interface)

    def _eval_ready(self):
        import dbus
        try:
            return bool(self._shell("org.gnome.Shell").Eval("global.context.unsafe_mode")[0])
        except dbus.exceptions.DBusException:
            return False

    def _eval(self, code):
        """Runs `code` in the shell; the value of its last expression, through JSON."""
        ok, result = self._shell("org.gnome.Shell").Eval(code)
        if not ok:
            raise RuntimeError("GNOME Shell could not run %r: %s" % (code, result))
        return json.loads(result) if result else None

    # Windows.

    def views(self):
        """Every normal window, by mutter's window id."""
        return {view["id"]: view for view in self._eval("tormaluneRig.windows().map(w => tormaluneRig.describe(w))")}

    def windows_of(self, pid):
        # A window is counted once the shell shows it: placed, with a size
        # (mutter knows a new window's size at 0, 0 before it places it).
        return [window for window, view in self.views().items()
                if view["pid"] == pid and not view["minimized"] and view["shown"] and view["buffer"][2] > 0]

    def window_watch_command(self):
        # The system's Python, which the display's account can run.
        return ["/usr/bin/python3", "-c", FOLLOW_LOG, self.log]

    @staticmethod
    def windows_in_watch_line(line):
        match = CREATED.search(line)
        return {match.group(1)} if match else set()

    def client_rect(self, window):
        """The window's content: its buffer without the title bar and borders
        Qt draws around it. Qt tells the shell the decorated window's
        geometry, so the content is found as the part of the buffer that
        is not Qt's decoration (QT_DECORATION)."""
        view = self.view(window)
        x, y, width, height = view["buffer"]
        if view["fullscreen"]:
            return (x, y, width, height)
        left, top, right, bottom = QT_DECORATION
        return (x + left, y + top, width - left - right, height - top - bottom)

    def _on(self, window, statement):
        found = self._eval("(() => { const w = tormaluneRig.find(%s); if (!w) return false; %s; return true; })()"
                           % (json.dumps(window), statement))
        if not found:
            raise AssertionError("the shell has no window %s" % window)

    def close(self, window):
        """Asks the window to close, as its title bar's button does (xdg_toplevel.close)."""
        self._on(window, "w.delete(global.get_current_time())")

    def activate(self, window):
        self._on(window, "w.activate(global.get_current_time())")
        wait_until(lambda: self.active_window() == window, timeout=5, what="the window to take focus")

    def resize(self, window, width, height):
        """Resizes the content to `width` × `height`, as dragging the window's edge would."""
        left, top, right, bottom = QT_DECORATION
        self._on(window, "const f = w.get_frame_rect(); w.move_resize_frame(true, f.x, f.y, %d, %d)"
                 % (width + left + right, height + top + bottom))

    def fullscreen(self, window, on=True):
        self._on(window, "w.make_fullscreen()" if on else "w.unmake_fullscreen()")

    def is_fullscreen(self, window):
        """Whether the window fills the screen, as its picture shows. mutter
        flips the state before it places the new buffer, both ways: going
        full screen the last windowed buffer is still where it was, coming
        back the full-screen-sized buffer is already at the window's place,
        and a picture of either rectangle may reach past the screen. So the
        answer changes only once state and buffer agree: full screen with
        the buffer on the whole monitor, or windowed with a buffer of
        another size."""
        view = self.view(window)
        if not view:
            return False
        full_size = view["buffer"][2:] == [self.width, self.height]
        if view["fullscreen"] and full_size and view["buffer"][:2] == [0, 0]:
            self._fullscreen_shown[window] = True
        elif not view["fullscreen"] and not full_size:
            self._fullscreen_shown[window] = False
        return self._fullscreen_shown.get(window, False)

    def hide(self, window):
        """Minimises the window: the shell stops showing it and asking it for frames."""
        self._on(window, "w.minimize()")

    def show(self, window):
        self._on(window, "w.unminimize(); w.activate(global.get_current_time())")

    def overview_shown(self):
        """Whether the shell shows its overview (Activities) over the windows."""
        return self._eval("Main.overview.visible")

    # Input: Clutter's virtual devices, which the shell treats as a desk's.

    def keys(self, *keys, delay=None):
        """Keys by xdotool's names ("space", "Right", "shift+Tab"), typed one
        after another, as quickly as the shell takes them (`delay` is the
        other displays')."""
        for key in keys:
            *modifiers, name = key.split("+")
            names = [MODIFIERS[modifier.lower()] for modifier in modifiers] + [name]
            self._eval("(() => { const k = tormaluneRig.keyboard(); const names = %s;"
                       " for (const n of names) k.notify_keyval(tormaluneRig.now(), tormaluneRig.keyval(n),"
                       " imports.gi.Clutter.KeyState.PRESSED);"
                       " for (const n of names.reverse()) k.notify_keyval(tormaluneRig.now(), tormaluneRig.keyval(n),"
                       " imports.gi.Clutter.KeyState.RELEASED); return true; })()" % json.dumps(names))

    def type_text(self, text):
        for character in text:
            self._eval("(() => { const k = tormaluneRig.keyboard(); const v = imports.gi.Clutter.unicode_to_keysym(%d);"
                       " k.notify_keyval(tormaluneRig.now(), v, imports.gi.Clutter.KeyState.PRESSED);"
                       " k.notify_keyval(tormaluneRig.now(), v, imports.gi.Clutter.KeyState.RELEASED); return true; })()"
                       % ord(character))

    def pointer_move(self, x, y):
        self._eval("tormaluneRig.pointer().notify_absolute_motion(tormaluneRig.now(), %d, %d); true" % (x, y))

    def click(self, x, y, button="left"):
        self._eval("(() => { const p = tormaluneRig.pointer(); p.notify_absolute_motion(tormaluneRig.now(), %d, %d);"
                   " p.notify_button(tormaluneRig.now(), %d, imports.gi.Clutter.ButtonState.PRESSED);"
                   " p.notify_button(tormaluneRig.now(), %d, imports.gi.Clutter.ButtonState.RELEASED); return true; })()"
                   % (x, y, BUTTONS[button], BUTTONS[button]))

    def frames_drawn(self, window, seconds):
        """When each frame drawn into `window` over the next `seconds` came
        (monotonic seconds), from the shell's damage reports for it.
        Reports less than 2 ms apart are one frame, as on the other displays."""
        key = next(self._counters)
        self._on(window, "tormaluneRig.count(w, %d)" % key)
        time.sleep(seconds)  # the span counted, not a wait for something
        frames = []
        for moment in self._eval("tormaluneRig.stopCounting(%d)" % key):
            moment /= 1e6
            if not frames or moment - frames[-1] >= 0.002:
                frames.append(moment)
        return frames

    # Pixels.

    def _shoot(self, directory, x, y, width, height):
        self.account.own(directory)
        path = os.path.join(directory, "shot.png")
        ok, _ = self._shell("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot").ScreenshotArea(
            x, y, width, height, False, path)
        if not ok:
            raise AssertionError("GNOME Shell took no screenshot of %r" % ((x, y, width, height),))
        return path

    def device_region(self, x, y, width, height):
        """(width, height, RGB bytes) of a region of the screen; nothing for a
        region that reaches past it (the shell takes no such picture), as a
        window that is partly off the screen may be for a moment."""
        if x < 0 or y < 0 or x + width > self.width or y + height > self.height:
            return 0, 0, b""
        with tempfile.TemporaryDirectory(dir=self.runtime) as directory:
            converted = subprocess.run(["convert", self._shoot(directory, x, y, width, height), "ppm:-"],
                                       capture_output=True, check=True, timeout=10)
        return parse_ppm(converted.stdout)

    def screenshot(self, path):
        """A PNG of the whole screen, for a person to look at."""
        with tempfile.TemporaryDirectory(dir=self.runtime) as directory:
            shutil.copyfile(self._shoot(directory, 0, 0, self.width, self.height), path)

