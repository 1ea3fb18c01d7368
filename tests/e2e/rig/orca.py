"""What the screen reader says, for the end-to-end tests: Debian's Orca,
started against a display of the rig and its accessibility buses.

The accessibility tree (accessibility.py) tells what an application exposes;
whether a person hears it is Orca's decision: which events it follows, for
which roles, under which focus, and in what words. ScreenReader runs the real
Orca (43 on Debian 12), as the display's account, with a home, a settings
directory and a runtime directory of its own, on the class's private session
bus, and reads back what it said.

No speech server: Orca writes every utterance to its debug log as it hands
it to speech ("SPEECH OUTPUT: '...'"), whether or not a synthesiser is
there, and goes on presenting as it would with one. Speech Dispatcher is
kept away (SPEECHD_CMD names a program that refuses, SPEECHD_ADDRESS a socket
nobody listens on): otherwise Orca would start the desktop's own dispatcher,
which outlives the test and, on a developer's desk, talks. The dispatcher's
dummy module was tried and says nothing more: it needs an audio device (an
ALSA null device) to start at all, and the utterances Orca logs are the same.

    reader = ScreenReader(display, bus).start()
    mark = reader.mark()
    ... focus something ...
    reader.wait_for_speech("Probe field text.", since=mark)
    reader.spoken_since(mark)    # ["Probe field text."]
    reader.stop()                # no process and no file left

On X11 Orca uses the rig's X display. On Wayland (sway) Orca 43 still needs
an X display: as it loads its settings it reads the keyboard map through
xkbcomp on $DISPLAY (to rewrite Caps Lock in its laptop layout, and to put
the map back at exit), and without one it stops there (KeyError 'DISPLAY'). A sway desktop has Xwayland for that; the rig's sway runs none,
so Orca gets a bare Xvfb of its own in its place, for the keyboard map
only: Orca then hears Qt's windows on sway as on X11 (focus, window
activation, keys forwarded by Qt's bridge). Elsewhere (weston, KWin, GNOME
Shell) it has not been tried, and start() says so.
"""

import collections
import os
import re
import shutil
import signal
import subprocess
import time

from rig.accessibility import _alive, _descendants, _signal
from rig.harness import cannot_run, processes_in_sessions, stop_processes, wait_for_value, wait_until

ORCA = "/usr/bin/orca"

# Displays where the rig has not been shown to hear Qt's windows.
UNTRIED = {
    "weston": "weston's headless display has no seat, and Orca follows the keyboard's focus",
    "kwin": "the KWin display has no input, and Orca follows the keyboard's focus",
    "gnome": "not tried on the headless GNOME Shell yet",
}

# Orca's own entry point with one change: it refuses to start while another
# process called "orca" runs as the same user (parallel test classes, or the
# developer's own screen reader), and its --replace would kill that one.
# The debug log is made line-buffered: the rig reads it while Orca runs, and
# Orca never flushes it.
LAUNCHER = r"""
import sys
orca, log = sys.argv[1], sys.argv[2]
sys.argv = [orca] + sys.argv[3:]
namespace = {"__name__": "orca_for_the_rig", "__file__": orca}
with open(orca) as source:
    exec(compile(source.read(), orca, "exec"), namespace)
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(log, "w", buffering=1)
namespace["otherOrcas"] = lambda: []
sys.exit(namespace["main"]())
"""

# A record of Orca's debug log starts with its time; lines of the same
# record that follow are indented by 18 spaces.
RECORD = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d{6}) - (.*)$")
# speech._speak: the text, a voice other than the default, the voice's
# settings; speakKeyEvent and speakCharacter put a space before the settings.
UTTERANCE = re.compile(r"^SPEECH OUTPUT: '(?P<text>.*)'(?P<echo> )?(?: voice=(?P<voice>[^\s{]+))?(?P<acss>\{.*\})$",
                       re.DOTALL)
INTERRUPT = "DEFAULT: Interrupting presentation"
READY = "ORCA: Starting registry"
# orca.setLocusOfFocus: what Orca follows from now on, "[role | name]".
FOCUS = re.compile(r"^ORCA: Changing locusOfFocus from .* to \[(?P<role>[^|\]]*) \| (?P<name>[^\]]*)\]\. Notify: ")

Utterance = collections.namedtuple("Utterance", "text seconds interrupting echo voice")
Utterance.__doc__ = """One thing Orca said.

text: the words, as Orca handed them to speech. seconds: when, in seconds
of the day (the log's clock). interrupting: Orca stopped whatever it was
saying first (its presentationInterrupt); otherwise the words wait their
turn behind what was said before. echo: an echo of a typed key or
character, not something an application said. voice: the voice Orca chose
when not its default one ("system" for its own messages, "uppercase", ...).
"""


def missing_programs(kind):
    missing = [] if os.access(ORCA, os.X_OK) else ["Orca (orca)"]
    if not shutil.which("xkbcomp"):
        missing.append("xkbcomp (x11-xkb-utils), which Orca runs on the X display as it starts")
    if kind != "x11" and not shutil.which("Xvfb"):
        missing.append("Xvfb, for the X display Orca needs beside Wayland")
    return missing


def interpreter():
    """The Python Orca is written for: its own first line."""
    with open(ORCA) as handle:
        first = handle.readline()
    return first[2:].strip().split()[0] if first.startswith("#!") else "/usr/bin/python3"


class ScreenReader:
    """Orca on `display`, listening on `bus` (an accessibility.AccessibilityBus)."""

    def __init__(self, display, bus):
        self.display, self.bus = display, bus
        self.account = display.account
        self.process = None
        self.directory = None
        self.keymap_server = None
        self.startup_seconds = None
        self._utterances = []
        self._foci = []
        self._started = False
        self._interrupted = False
        self._offset = 0
        self._partial = b""
        self._record = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        kind = self.display.kind
        if kind in UNTRIED:
            cannot_run("the screen reader rig runs on X11 and sway only; on %s: %s" % (kind, UNTRIED[kind]))
        missing = missing_programs(kind)
        if missing:
            cannot_run("the screen reader rig needs " + ", ".join(missing))
        return self._start()

    def _start(self):
        started = time.monotonic()
        try:
            self._launch()
            wait_until(lambda: self._ready(), timeout=30, what=lambda: "Orca to start (log: %s)" % self.log)
        except BaseException:
            self.stop()
            raise
        self.startup_seconds = time.monotonic() - started
        return self

    def _launch(self):
        self.directory = self.account.private_directory("tormalune-orca-")
        home = os.path.join(self.directory, "home")
        paths = {name: os.path.join(home, sub) for name, sub in
                 (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"), ("XDG_CACHE_HOME", ".cache"))}
        prefs = os.path.join(self.directory, "orca")
        for path in (home, *paths.values(), prefs):
            os.makedirs(path, exist_ok=True)
        self.account.own(*self._directories_below(self.directory))
        self.log = os.path.join(self.directory, "debug.out")
        env = self.display.env(**self.bus.env())
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        if "DISPLAY" not in env:
            env["DISPLAY"] = self._start_keymap_server()
        if "WAYLAND_DISPLAY" not in env:
            # A runtime directory of its own (the one a Wayland display names
            # holds the compositor's socket, and is that display's own already).
            env["XDG_RUNTIME_DIR"] = self.directory
        env.update(paths, HOME=home,
                   # Settings stay in memory: nothing is written to a dconf database.
                   GSETTINGS_BACKEND="memory",
                   # No speech server is started, and none of the desktop's is reached.
                   SPEECHD_CMD="/bin/false",
                   SPEECHD_ADDRESS="unix_socket:" + os.path.join(self.directory, "no-speech-server"))
        with open(os.path.join(self.directory, "orca.out"), "wb") as output:
            self.process = subprocess.Popen(
                self.display.command([interpreter(), "-c", LAUNCHER, ORCA, self.log, "--user-prefs", prefs]),
                env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=output, cwd=home, start_new_session=True)

    def _start_keymap_server(self):
        """An X display where Orca keeps its keyboard map, as it would on Xwayland."""
        read_end, write_end = os.pipe()
        self.keymap_server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                                               "-nolisten", "tcp"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as reader:
            number = reader.readline().decode().strip()
        if not number:
            raise RuntimeError("Xvfb did not start, for Orca's keyboard map")
        return ":" + number

    @staticmethod
    def _directories_below(top):
        found = []
        for root, directories, _ in os.walk(top):
            found.extend(os.path.join(root, name) for name in directories)
        return found

    def _ready(self):
        if self.process.poll() is not None:
            with open(os.path.join(self.directory, "orca.out"), errors="replace") as output:
                raise RuntimeError("Orca exited with %s: %s" % (self.process.returncode, output.read()[-2000:]))
        return self._read() and self._started

    def stop(self):
        """Ends Orca as a logout does (SIGTERM: it says goodbye), then
        whatever it started, and removes its files."""
        if self.process is not None:
            # Its children, and anything that left them but not Orca's session.
            session = self.process.pid
            children = _descendants([self.process.pid])
            stop_processes([self.process])
            children += [pid for pid in processes_in_sessions({session}) if pid not in children]
            for pid in children:
                _signal(pid, signal.SIGTERM)
            try:
                wait_until(lambda: not any(map(_alive, children)), timeout=5, what="Orca's children to end")
            except AssertionError:
                for pid in filter(_alive, children):
                    _signal(pid, signal.SIGKILL)
            self.process = None
        if self.keymap_server is not None:
            stop_processes([self.keymap_server])
            self.keymap_server = None
        if self.directory:
            shutil.rmtree(self.directory, ignore_errors=True)
            self.directory = None

    # What it said.

    def mark(self):
        """A point in what Orca has said, for since=."""
        self._read()
        return len(self._utterances)

    def utterances_since(self, mark=0):
        """[Utterance] since `mark`, in the order said."""
        self._read()
        return self._utterances[mark:]

    def focus_mark(self):
        """A point in what Orca has followed, for wait_for_focus's since=."""
        self._read()
        return len(self._foci)

    def followed_since(self, mark=0):
        """[(role, name)] of what Orca took as the focus since `mark`, in order."""
        self._read()
        return self._foci[mark:]

    def wait_for_focus(self, since=0, timeout=10.0):
        """(role, name) of the first object Orca took as the focus since
        `since`: what it follows, and speaks changes of."""
        def taken():
            self._read()
            return self._foci[since] if len(self._foci) > since else None

        return wait_for_value(taken, timeout=timeout, what=lambda: "Orca to follow a new focus (it follows %r)" % (
            self._foci[-1:] or None,))

    def spoken_since(self, mark=0, echoes=False):
        """The words Orca said since `mark`; typed keys' echoes only with `echoes`."""
        return [utterance.text for utterance in self.utterances_since(mark) if echoes or not utterance.echo]

    def wait_for_speech(self, expected, since=0, timeout=10.0):
        """The first Utterance since `since` that is `expected` (the whole
        utterance, exactly), matches it (a compiled pattern, searched), or
        satisfies it (a function of the text)."""
        if isinstance(expected, re.Pattern):
            matches = lambda text: expected.search(text) is not None  # noqa: E731
        elif callable(expected):
            matches = expected
        else:
            matches = lambda text: text == expected  # noqa: E731
        return wait_for_value(
            lambda: next((utterance for utterance in self.utterances_since(since) if matches(utterance.text)), None),
            timeout=timeout, what=lambda: "Orca to say %r (it said %r)" % (
                getattr(expected, "pattern", expected), self.spoken_since(since, echoes=True)))

    def _read(self):
        """Takes in what the log has gained; True once there is a log."""
        if self.directory is None or not os.path.exists(self.log):
            return False
        with open(self.log, "rb") as handle:
            handle.seek(self._offset)
            chunk = handle.read()
        self._offset += len(chunk)
        lines = (self._partial + chunk).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            self._line(line.decode("utf-8", errors="replace"))
        return True

    def _line(self, line):
        record = RECORD.match(line)
        if record:
            self._end_record()
            hours, minutes, seconds, text = record.groups()
            if text == INTERRUPT:
                self._interrupted = True
            elif text.startswith(READY):
                self._started = True
            elif FOCUS.match(text):
                focus = FOCUS.match(text)
                self._foci.append((focus["role"], focus["name"]))
            else:
                self._record = [int(hours) * 3600 + int(minutes) * 60 + float(seconds), text]
        elif self._record is not None and line.startswith(" " * 18):
            self._record[1] += "\n" + line[18:]
        else:
            self._end_record()
        if self._record and self._record[1].startswith("SPEECH OUTPUT: ") and UTTERANCE.match(self._record[1]):
            self._end_record()

    def _end_record(self):
        if self._record is None:
            return
        seconds, text = self._record
        self._record = None
        said = UTTERANCE.match(text)
        if said:
            echo = bool(said["echo"])
            # A key's echo is its name and its locking state's, which is mostly empty.
            text = said["text"].rstrip() if echo else said["text"]
            self._utterances.append(Utterance(text, seconds, self._interrupted, echo, said["voice"]))
            self._interrupted = False


class ListenedTo:
    """For a DisplayTestCase (put first among its bases): the class's display
    has Orca listening, as `cls.reader`, on its accessibility buses; a failed
    test keeps Orca's log beside its screenshot (what it heard, followed and
    said, event by event)."""

    accessibility = True
    display_kinds = ("x11", "wayland")
    display_kind_reason = "Orca has been tried on X11 and sway only (see rig/orca.py)"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.reader = ScreenReader(cls.display, cls.accessibility_bus).start()
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.reader.stop()
        super().tearDownClass()

    def tearDown(self):
        if self.failed():
            path = self.failure_record(".orca.log")
            shutil.copy(self.reader.log, path)
            print("Orca's log of the failure: " + path)
        super().tearDown()
