"""Drives the real helper the way a parent and a person do.

A display (a virtual X display, Xvfb with openbox, or a headless Wayland
compositor, sway: see wayland.py), a real HTTPS media server on loopback
(nginx, certificate from mkcert's locally trusted CA), optionally the
accessibility buses a screen reader reads (accessibility.py), and the built
helper started as a child process that is fed one request on standard input.
Every wait has a deadline; nothing sleeps for a fixed time.

Which display a test runs on is chosen by TORMALUNE_E2E_DISPLAY ("x11", the
default, "wayland", "weston": a headless weston with no input devices, for
what only shows, see weston.py, "kwin": Plasma's compositor, headless and
with no input either, see kwin.py, or "gnome": GNOME Shell, headless, with
input, see gnome.py); CTest registers each file once per display it runs on.
"""

import contextlib
import fcntl
import importlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

# The repository, three folders up from this file (tests/e2e/rig).
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import clips  # noqa: E402
import mediaserver  # noqa: E402
from rig.accounts import Account  # noqa: E402

BUILD = os.environ.get("TORMALUNE_BUILD_DIR", os.path.join(ROOT, "build"))
DISPLAY_KIND = os.environ.get("TORMALUNE_E2E_DISPLAY", "x11")
IN_CI = os.environ.get("CI", "").lower() in ("1", "true", "yes")
# The build tree's helper, unless another copy (the installed package's) is named.
HELPER = os.environ.get("TORMALUNE_HELPER", os.path.join(BUILD, "tormalune-airplay"))
# A system root (not "/") in which HELPER is installed and run, through chroot.
HELPER_ROOT = os.environ.get("TORMALUNE_HELPER_ROOT", "/")
# HELPER as this process sees it.
HELPER_HERE = HELPER if HELPER_ROOT == "/" else os.path.join(HELPER_ROOT, HELPER.lstrip("/"))
PROBE = os.path.join(BUILD, "tests", "tools", "quick-probe")
FRAME_COUNT = os.path.join(BUILD, "tests", "tools", "frame-count")
FIXTURES = os.path.join(BUILD, "fixtures")
WWW = os.path.join(FIXTURES, "www")
TITLE = "Tormalune \u00b7 AirPlay"
BAND_COLOUR = (0, 32, 48)
HINT_COLOUR = (0, 209, 224)
CLIP_SECONDS = 20


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned.
    `what` names the condition in the failure, or is called for its name
    then, to tell what was seen at the end."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what() if callable(what) else what))
        time.sleep(interval)


def wait_for_value(function, timeout=10.0, interval=0.05, what="a value"):
    """Polls `function` until it returns something other than None."""
    found = []

    def present():
        value = function()
        if value is not None:
            found.append(value)
            return True
        return False

    wait_until(present, timeout=timeout, interval=interval, what=what)
    return found[-1]


def holds_for(predicate, duration, interval=0.1):
    """True if `predicate` stays true for `duration` seconds."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not predicate():
            return False
        time.sleep(interval)
    return True


def stop_processes(processes):
    """Terminates the processes, last started first; kills those that linger."""
    for process in reversed(processes):
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def colour_near(actual, expected, tolerance=6):
    return actual is not None and all(abs(a - b) <= tolerance for a, b in zip(actual, expected))


@contextlib.contextmanager
def fixtures_made_alone():
    """Held while media fixtures are made: the X11 and Wayland runs of a test go
    side by side, and one must not read (or write into) a fixture the other is
    still making. Not re-entrant: take it around the making only."""
    os.makedirs(FIXTURES, exist_ok=True)
    with open(os.path.join(FIXTURES, ".making"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


def colour_clip(name="colours.mp4", seconds=CLIP_SECONDS, size="640x360"):
    with fixtures_made_alone():
        return clips.make_colour_clip(os.path.join(WWW, name), seconds=seconds, size=size)


def cannot_run(reason):
    """Stops a test class that cannot run here: an error in CI, which must run
    everything, and an explicit skip elsewhere."""
    if IN_CI:
        raise RuntimeError("cannot run in CI: " + reason)
    raise unittest.SkipTest(reason)


def certificate():
    directory = os.path.join(BUILD, "tls")
    cert, key = os.path.join(directory, "cert.pem"), os.path.join(directory, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        raise unittest.SkipTest("no certificate in %s: run scripts/test.sh, which makes it" % directory)
    return cert, key


class Screen:
    """What every display offers the tests, whatever draws it.

    Windows are opaque ids. Rectangles, pixels and pointer positions are in
    one coordinate space: the X screen's, or the compositor's layout.
    """

    kind = None
    scale = 1
    # Whether a new window lands in the middle of the screen: on X11 the
    # helper puts it there; on Wayland only the compositor places windows.
    centres_new_windows = True

    def __init__(self, width=1600, height=1000):
        self.width, self.height = width, height
        self.processes = []
        # The display server itself (Xvfb, or the compositor), once started.
        self.server = None
        # Added to every client's environment (the accessibility buses, say).
        self.extra_env = {}

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def output(self, command):
        return self.run(command).stdout.decode()

    def pixel(self, x, y):
        data = self.region(x, y, 1, 1)
        return tuple(data[:3]) if len(data) >= 3 else None

    def region_has(self, x, y, width, height, colour, tolerance=30):
        data = self.region(x, y, width, height)
        return any(colour_near(tuple(data[index:index + 3]), colour, tolerance) for index in range(0, len(data) - 2, 3))

    def frames_drawn(self, window, seconds):
        """When each frame drawn into `window` over the next `seconds` came
        (monotonic seconds), as the display's frame counter reports them
        after its "ready". Reports less than 2 ms apart are one frame: an
        image larger than a request is put in parts."""
        counter = subprocess.Popen(self.frame_count_command(window, seconds), env=self.env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        output, _ = counter.communicate(timeout=seconds + 10)
        if counter.returncode != 0:
            raise RuntimeError("the frame counter could not watch the window")
        frames = []
        for line in output.decode().split()[1:]:
            moment = float(line)
            if not frames or moment - frames[-1] >= 0.002:
                frames.append(moment)
        return frames

    def end_server(self):
        """Kills the display server at once, as a crash or the end of the
        session does: no goodbye to its clients, only a closed connection."""
        self.server.kill()
        self.server.wait()

    def is_running(self):
        """Whether the display server has been started and is still there."""
        return self.server is not None and self.server.poll() is None

    def require_running(self):
        """Fails, saying so, when a client is about to be started on a
        display that is stopped, never started or has lost its server."""
        if not self.is_running():
            state = ("is not running (not started yet, or stopped)" if self.server is None else
                     "lost its server (exit status %s)" % self.server.returncode)
            raise RuntimeError("the %s display %s: start() it before starting clients on it" % (self.kind, state))

    def watch_windows(self):
        """A WindowWatch: `with display.watch_windows() as watch: ...`, then
        watch.appeared holds every window that was managed meanwhile, even for
        an instant."""
        return WindowWatch(self)


class VirtualDisplay(Screen):
    """Xvfb on a free display number, with openbox managing its windows."""

    kind = "x11"

    def __init__(self, width=1600, height=1000):
        super().__init__(width, height)
        self.account = Account()
        self.name = None
        self.startup_seconds = None

    def start(self):
        started = time.monotonic()
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (self.width, self.height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(server)
        self.server = server
        number = b""
        with os.fdopen(read_end, "rb") as reader:
            while not number.endswith(b"\n"):
                chunk = reader.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(manager)
        wait_until(lambda: self.run(["wmctrl", "-m"], check=False).returncode == 0, what="the window manager")
        self.startup_seconds = time.monotonic() - started
        return self

    def stop(self):
        stop_processes(self.processes)
        self.processes = []
        self.server = None
        self.name = None

    def env(self, **extra):
        if self.name is None:
            self.require_running()
        env = {key: value for key, value in os.environ.items()
               if key not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DISPLAY", "XDG_SESSION_TYPE", "SWAYSOCK")}
        env["DISPLAY"] = self.name
        env.update(self.extra_env)
        env.update(extra)
        return env

    def command(self, argv):
        """`argv` as a client of this display runs it (as is: the tests' own user)."""
        return list(argv)

    def stage(self, path):
        """`path` where the display's clients can run it: here, where it is."""
        return path

    def run(self, command, check=True):
        return subprocess.run(command, env=self.env(), stdin=subprocess.DEVNULL, capture_output=True, check=check)

    # Windows.

    def client_windows(self):
        """The windows the window manager manages, by id."""
        text = self.run(["xprop", "-root", "_NET_CLIENT_LIST"], check=False).stdout.decode()
        if "#" not in text:
            return set()
        return {int(part.strip(), 16) for part in text.split("#", 1)[1].split(",") if part.strip()}

    def windows_of(self, pid):
        """Visible, managed windows of process `pid`."""
        found = []
        for window in self.client_windows():
            text = self.run(["xprop", "-id", str(window), "_NET_WM_PID"], check=False).stdout.decode()
            if text.strip().endswith("= %d" % pid) and self.geometry(window).get("Map State") == "IsViewable":
                found.append(window)
        return found

    def windows_titled(self, title):
        return [window for window in self.client_windows() if self.title(window) == title]

    def title(self, window):
        return self.run(["xdotool", "getwindowname", str(window)], check=False).stdout.decode().rstrip("\n")

    def geometry(self, window):
        """xwininfo's fields of the client window: absolute position and size."""
        result = self.run(["xwininfo", "-id", str(window)], check=False)
        fields = {}
        for line in result.stdout.decode().splitlines():
            if ":" in line:
                key, value = line.strip().split(":", 1)
                fields[key.strip()] = value.strip()
        return fields

    def client_rect(self, window):
        fields = self.geometry(window)
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def active_window(self):
        result = self.run(["xdotool", "getactivewindow"], check=False)
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    def close(self, window):
        """Asks the window manager to close the window, as its close button does."""
        self.run(["wmctrl", "-i", "-c", hex(window)])

    def window_watch_command(self):
        return ["xprop", "-root", "-spy", "_NET_CLIENT_LIST"]

    @staticmethod
    def windows_in_watch_line(line):
        if "#" not in line:
            return set()
        return {int(part.strip(), 16) for part in line.split("#", 1)[1].split(",") if part.strip()}

    def app_id(self, window):
        """The instance name of WM_CLASS, which Qt sets as Wayland's app_id is set."""
        text = self.run(["xprop", "-id", str(window), "WM_CLASS"], check=False).stdout.decode()
        return text.split('"')[1] if text.count('"') >= 2 else None

    def activate(self, window):
        self.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)

    def resize(self, window, width, height):
        self.run(["xdotool", "windowsize", "--sync", str(window), str(width), str(height)], check=False)

    def fullscreen(self, window, on=True):
        self.run(["wmctrl", "-i", "-r", hex(window), "-b", ("add" if on else "remove") + ",fullscreen"])

    def is_fullscreen(self, window):
        return "_NET_WM_STATE_FULLSCREEN" in self.run(["xprop", "-id", str(window), "_NET_WM_STATE"],
                                                       check=False).stdout.decode()

    def hide(self, window):
        """Minimises the window, as its title bar's button does."""
        self.run(["xdotool", "windowminimize", "--sync", str(window)], check=False)

    def is_hidden(self, window):
        return "IsUnMapped" in self.geometry(window).get("Map State", "")

    def show(self, window):
        self.activate(window)

    # Input.

    def keys(self, *keys, delay=60):
        """Keys by xdotool's names, `delay` milliseconds apart."""
        self.run(["xdotool", "key", "--delay", str(delay)] + list(keys))

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "30", "--", text])

    def pointer_move(self, x, y):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def click(self, x, y, button="left"):
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(X_BUTTONS[button])])

    # Pixels.

    def region(self, x, y, width, height):
        """Raw RGB bytes of a screen region."""
        return self.run(["import", "-silent", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                         "-depth", "8", "rgb:-"]).stdout

    def device_region(self, x, y, width, height):
        """(width, height, RGB bytes) of a region at the screen's own
        resolution: on an X screen, its pixels as they are."""
        return width, height, self.region(x, y, width, height)

    def screenshot(self, path):
        """A PNG of the whole screen, for a person to look at."""
        self.run(["import", "-silent", "-window", "root", path])

    # Frames.

    def frame_count_command(self, window, seconds):
        """What counts the frames drawn into `window` over `seconds`: the X
        server's damage reports (tests/tools/frame-count)."""
        return [FRAME_COUNT, str(window), str(seconds)]


X_BUTTONS = {"left": 1, "middle": 2, "right": 3}


class WindowWatch:
    """Follows the display's window list from a process of the display's own
    (xprop -spy, swaymsg subscribe) and keeps what appeared in it."""

    def __init__(self, display):
        self.display = display
        self.appeared = set()
        self.process = None
        self.ready = threading.Event()

    def __enter__(self):
        self.before = self.display.client_windows()
        self.process = subprocess.Popen(self.display.command(self.display.window_watch_command()),
                                        env=self.display.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # The first line says the watch is on: nothing that appears later is missed.
        wait_until(self.ready.is_set, timeout=10, what="the window watch")
        return self

    def _read(self):
        for line in self.process.stdout:
            self.appeared |= self.display.windows_in_watch_line(line.decode()) - self.before
            self.ready.set()

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()
        self.reader.join(timeout=5)
        self.process.stdout.close()


# The Wayland displays: module, class, name, and whether it takes an output scale.
COMPOSITORS = {
    "wayland": ("rig.wayland", "WaylandDisplay", "Wayland", True),
    "weston": ("rig.weston", "WestonDisplay", "weston", False),
    "kwin": ("rig.kwin", "KWinDisplay", "KWin", True),
    "gnome": ("rig.gnome", "GnomeDisplay", "GNOME", False),
}


def make_display(kind=None, width=1600, height=1000, scale=1):
    """A display of the kind the test run asks for (TORMALUNE_E2E_DISPLAY), not
    yet started. `scale` (Wayland only) is the output's scale: `width` and
    `height` stay its size in the layout's coordinates."""
    kind = kind or DISPLAY_KIND
    if kind == "x11":
        if scale != 1:
            raise ValueError("an X screen has no scale of its own")
        return VirtualDisplay(width, height)
    if kind in COMPOSITORS:
        module_name, class_name, name, scales = COMPOSITORS[kind]
        module = importlib.import_module(module_name)
        missing = module.missing_programs()
        if missing:
            cannot_run("a %s display needs %s" % (name, ", ".join(missing)))
        if scale != 1 and not scales:
            raise ValueError("the %s display has one scale" % name)
        display_class = getattr(module, class_name)
        return display_class(width, height, scale=scale) if scales else display_class(width, height)
    raise ValueError("unknown display kind %r (TORMALUNE_E2E_DISPLAY)" % kind)


class Helper:
    """The helper as a parent starts it: one request on standard input."""

    def __init__(self, display_env, arguments=(), stdin=subprocess.PIPE, wrapper=(), command=None, pass_fds=()):
        # A session of its own, so that anything it leaves behind can be found.
        # `command` is how the display runs the helper (as its own user, say).
        command = command or [HELPER, *arguments]
        chroot = ("chroot", HELPER_ROOT) if HELPER_ROOT != "/" else ()
        # `pass_fds`: descriptors a careless parent leaves open in the child.
        self.process = subprocess.Popen([*wrapper, *chroot, *command], stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=display_env, start_new_session=True,
                                        pass_fds=pass_fds)
        self.pid = self.process.pid
        self.stdout, self.stderr = bytearray(), bytearray()
        self.readers = [threading.Thread(target=self._collect, args=(self.process.stdout, self.stdout), daemon=True),
                        threading.Thread(target=self._collect, args=(self.process.stderr, self.stderr), daemon=True)]
        for reader in self.readers:
            reader.start()
        self.status = None
        self.rusage = None

    @staticmethod
    def _collect(stream, into):
        with stream:
            while True:
                chunk = stream.read1(65536)
                if not chunk:
                    return
                into.extend(chunk)

    def send(self, request, close=True):
        if isinstance(request, str):
            request = request.encode()
        if request:
            try:
                self.process.stdin.write(request)
                self.process.stdin.flush()
            except BrokenPipeError:
                pass
        if close:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        return self

    def alive(self):
        return self.status is None and self._reap(block=False) is None

    def _reap(self, block):
        if self.status is not None:
            return self.status
        pid, status, usage = os.wait4(self.pid, 0 if block else os.WNOHANG)
        if pid == 0:
            return None
        self.status = os.waitstatus_to_exitcode(status)
        self.rusage = usage
        self.process.returncode = self.status
        return self.status

    def wait(self, timeout=10.0):
        """Exit code (negative for a signal); fails the test on timeout."""
        wait_until(lambda: not self.alive(), timeout=timeout, interval=0.02, what="the helper to exit")
        for reader in self.readers:
            reader.join(timeout=5)
        return self.status

    def kill(self):
        if self.alive():
            self.process.kill()
            self.wait()

    @property
    def output(self):
        return bytes(self.stdout) + bytes(self.stderr)


class QuickProbe:
    """tests/tools/quick-probe, a small Qt Quick window, run as the display
    runs its clients, and the lines it reports (keys, clicks, text)."""

    def __init__(self, display, **env):
        self.process = subprocess.Popen(display.command([PROBE]), env=display.env(**env), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.pid = self.process.pid
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def wait_for(self, pattern, timeout=10.0):
        """The first match of `pattern` in a line reported so far or later."""
        expression = re.compile(pattern)
        return wait_for_value(lambda: next((match for match in map(expression.fullmatch, self.lines) if match), None),
                              timeout=timeout, what="quick-probe to report %r (it reported %r)" % (pattern, self.lines))

    def last(self, prefix):
        """The last line reported that starts with `prefix`, or None."""
        return next((line for line in reversed(self.lines) if line.startswith(prefix)), None)

    def stop(self):
        stop_processes([self.process])
        self.reader.join(timeout=5)
        self.process.stdout.close()


def processes_in_sessions(sessions):
    """Processes still alive in any of the given session ids."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as handle:
                fields = handle.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) in sessions and fields[0] != "Z":
            found.append(int(entry))
    return found


class DisplayTestCase(unittest.TestCase):
    """A display (and, with `serves_media`, a media server) for the whole class.

    The display is the one the run asks for (TORMALUNE_E2E_DISPLAY); a class
    that can only run on some names them in `display_kinds` and is skipped,
    with its reason, on the others. With `accessibility`, the class also gets
    a private session bus with the AT-SPI buses on it (`cls.accessibility_bus`,
    see accessibility.py), and every helper it launches joins them.
    """

    serves_media = True
    server_extra = ""
    display_kinds = ("x11", "wayland", "gnome")
    display_kind_reason = ""
    accessibility = False

    @classmethod
    def setUpClass(cls):
        if DISPLAY_KIND not in cls.display_kinds:
            raise unittest.SkipTest("runs on %s only%s" % (" and ".join(cls.display_kinds),
                                                          ": " + cls.display_kind_reason if cls.display_kind_reason
                                                          else ""))
        if not os.path.exists(HELPER_HERE):
            cannot_run("the helper is not built: " + HELPER)
        cls.display = cls.make_test_display()
        cls.server = None
        cls.state = None
        cls.accessibility_bus = None
        cls.display.start()
        try:
            if cls.accessibility:
                from rig import accessibility
                cls.accessibility_bus = accessibility.AccessibilityBus(cls.display).start()
                cls.display.extra_env.update(cls.accessibility_bus.env())
            if cls.serves_media:
                cert, key = certificate()
                colour_clip()
                cls.state = tempfile.mkdtemp(prefix="tormalune-nginx-")
                cls.server = mediaserver.MediaServer(WWW, cert, key, cls.state, extra=cls.server_extra).start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def make_test_display(cls):
        """The display for the class; a class that needs another size or scale says so here."""
        return make_display()

    @classmethod
    def tearDownClass(cls):
        if cls.server:
            cls.server.stop()
        if cls.state:
            shutil.rmtree(cls.state, ignore_errors=True)
        if cls.accessibility_bus:
            cls.accessibility_bus.stop()
        cls.display.stop()

    def setUp(self):
        self.helpers = []

    def tearDown(self):
        self._keep_screenshot_of_failure()
        for helper in self.helpers:
            helper.kill()

    def failed(self):
        """Whether this test (or one of its subtests) has failed so far."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return result is not None and any(getattr(test, "test_case", test) is self
                                          for test, _ in result.failures + result.errors)

    def failure_record(self, extension):
        """Where to keep something of this test's failure (`extension`: ".png",
        say), for the person reading the log: build/e2e-failures/<class>.<test><extension>."""
        directory = os.path.join(BUILD, "e2e-failures")
        os.makedirs(directory, exist_ok=True)
        return os.path.join(directory, self.id().rsplit(".", 2)[-2] + "." + self._testMethodName + extension)

    def _keep_screenshot_of_failure(self):
        """What the screen showed when a test failed, for the person reading the log."""
        if not self.failed() or getattr(self, "display", None) is None:
            return
        path = self.failure_record(".png")
        self.display.screenshot(path)
        print("screenshot of the failure: " + path)

    def launch(self, request, arguments=(), close=True, env=None, wrapper=(), pass_fds=()):
        """The helper, started as the display runs its clients, fed `request`."""
        self.display.require_running()
        helper = Helper(env or self.display.env(), wrapper=wrapper, command=self.display.command([HELPER, *arguments]),
                        pass_fds=pass_fds)
        self.helpers.append(helper)
        return helper.send(request, close=close)

    def request(self, path="colours.mp4", time_value=0):
        return '{"url": "%s", "time": %s}' % (self.server.url(path), time_value)

    def announced(self, mark):
        """What the helpers' windows said since `mark` (an event mark of the
        accessibility bus) as a screen reader hears it: their notices as they
        show, and what each video says while it has the focus, since a notice
        whose words the focused video says already stays away. A video's
        description is "<media>, <state>": both the whole and the state."""
        from rig.accessibility import AccessibilityError
        said = [event.name for event in self.accessibility_bus.events(mark, "object:state-changed:showing")
                if event.role == "notification" and event.detail1 == 1]
        for helper in self.helpers:
            if not helper.alive():
                continue
            try:
                frame = self.accessibility_bus.application(pid=helper.pid, timeout=1).find(role="frame", name=TITLE)
                video = frame.find(role="animation", name="Video", timeout=1)
                if "focused" in video.states:
                    description = video.description
                    said += [description] + description.split(", ", 1)[1:]
            except AccessibilityError:
                continue
        return said

    def player_window(self, helper, timeout=15.0):
        """The one window of `helper` (a Helper or a Popen)."""
        windows = wait_until(lambda: self.display.windows_of(helper.pid), timeout=timeout, what="the player window")
        self.assertEqual(len(windows), 1, "one window")
        return windows[0]

    def video_centre(self, window):
        x, y, width, height = self.display.client_rect(window)
        return x + width // 2, y + 50 + (height - 50) // 2

    def second_on_screen(self, window):
        """Which second of the colour clip the video shows, or None."""
        return clips.nearest_second(self.display.pixel(*self.video_centre(window)), CLIP_SECONDS)

    def close_and_expect_clean_exit(self, helper, window):
        self.display.close(window)
        self.assertEqual(helper.wait(timeout=10), 0)
        self.assertEqual(helper.output, b"")

    def expect_laid_out_at_its_size(self, window):
        """The window drawn at whatever size it has now: the band 50 points
        high across it, the video below, the picker 14 points in from the
        right edge. The window system knows a new size before the window has
        drawn at it, so this waits for the drawing."""

        def laid_out():
            x, y, width, _ = self.display.client_rect(window)
            right = x + width - 100
            return (colour_near(self.display.pixel(right, y + 45), BAND_COLOUR, 3),
                    not colour_near(self.display.pixel(right, y + 60), BAND_COLOUR, 3),
                    self.display.region_has(x + width - 58, y + 6, 44, 38, (240, 240, 240), 30))

        try:
            wait_until(lambda: all(laid_out()), what="the window drawn at its size")
        except AssertionError:
            self.assertEqual(laid_out(), (True, True, True), "band, video below it, picker at the right edge")

    def expect_placed_as_new_windows_are(self, rect):
        """Where the display puts a new window: centred (X11: the helper does
        it; sway: the rig's floating rule), or wherever the compositor
        chooses, but wholly on the screen."""
        x, y, width, height = rect
        if self.display.centres_new_windows:
            # Give or take the window manager's frame.
            self.assertLess(abs(x + width / 2 - self.display.width / 2), 30)
            self.assertLess(abs(y + height / 2 - self.display.height / 2), 40)
        else:
            self.assertTrue(0 <= x and x + width <= self.display.width and 0 <= y and
                            y + height <= self.display.height, rect)

    def expect_whole_window_playing(self, window, start_second):
        """The window as it opens: its title, app_id and size, the video from
        `start_second` (or the next) and moving on, and the band with its
        hint and the picker drawn."""
        self.assertEqual(self.display.title(window), TITLE)
        self.assertEqual(self.display.app_id(window), "tormalune-airplay")
        x, y, width, height = self.display.client_rect(window)
        self.assertEqual((width, height), (900, 560))

        first = wait_for_value(lambda: self.second_on_screen(window), timeout=15, interval=0.02, what="a video frame")
        self.assertIn(first, (start_second, start_second + 1))
        wait_until(lambda: (self.second_on_screen(window) or 0) >= first + 2, timeout=10, what="playback to advance")

        band = self.display.region(x, y, width, 50)

        def pixel(px, py):
            start = (py * width + px) * 3
            return tuple(band[start:start + 3])

        self.assertTrue(colour_near(pixel(450, 3), BAND_COLOUR, 3), "the band")
        self.assertTrue(any(colour_near(pixel(px, py), HINT_COLOUR, 24) for px in range(16, 276) for py in range(12, 36)),
                        "the hint is drawn")
        self.assertTrue(any(colour_near(pixel(px, py), (240, 240, 240), 30) for px in range(842, 886)
                            for py in range(6, 44)), "the picker is drawn")

    def expect_playback_to_go_on_while_hidden(self, window, what="hidden", hide=None):
        """Hides the window (through the display, or by calling `hide`) for
        four seconds and shows it again: the first new picture must be at
        least three seconds past the one seen before (paused meanwhile it
        would be two, playing four), and the video must move on."""
        last_seen = wait_for_value(lambda: self.second_on_screen(window), what="a video frame")
        if hide:
            hide()
        else:
            self.display.hide(window)
        wait_until(lambda: self.display.is_hidden(window), what="the window to be " + what)
        self.assertTrue(holds_for(lambda: self.display.is_hidden(window), 4), "the window stays " + what)
        self.display.show(window)
        wait_until(lambda: not self.display.is_hidden(window), what="the window to be shown again")

        def new_second():
            second = self.second_on_screen(window)
            return second if second is not None and second > last_seen + 1 else None

        back = wait_for_value(new_second, timeout=15, interval=0.02, what="a new frame after coming back")
        self.assertGreaterEqual(back, last_seen + 3, "playback went on while the window was " + what)
        wait_until(lambda: (self.second_on_screen(window) or 0) > back, timeout=10, what="the video to move again")
