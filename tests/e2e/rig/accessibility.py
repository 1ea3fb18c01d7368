"""The accessibility tree as a screen reader reads it, for the end-to-end tests.

AccessibilityBus starts, for one test class, what a desktop session provides:
a private D-Bus session bus, the AT-SPI bus launcher on it (which starts the
accessibility bus) and the AT-SPI registry, all as the display's account (on
Wayland as root, an unprivileged user), and a reader (atspi_reader.py) that
talks to them as a screen reader does. Helpers join through env():
DBUS_SESSION_BUS_ADDRESS and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.

The session bus has no service files, so nothing is started on demand: every
process here is started, and stopped, by AccessibilityBus. It never uses the
developer's own session bus, and needs no dbus-x11 (whose autolaunch would
leave daemons behind).

    bus = AccessibilityBus(display).start()
    app = bus.application(pid=helper.pid)
    button = app.find(role="push button", name="AirPlay video")
    "focusable" in button.states; button.do_action("Press")
    mark = bus.event_mark(); ...; bus.wait_for_event("object:state-changed:focused", since=mark, detail1=1)
"""

import collections
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

from rig.harness import cannot_run, stop_processes, wait_for_value, wait_until

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_reader.py")

SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <!-- The bus's own user connects anyway; the reader may run as root. -->
    <allow user="root"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

Value = collections.namedtuple("Value", "current minimum maximum increment text")


class AccessibilityError(AssertionError):
    """The reader could not answer (the object went away, no such action...)."""


def missing_programs():
    missing = [path for path in (LAUNCHER, REGISTRY) if not os.access(path, os.X_OK)]
    missing += [program for program in ("dbus-daemon", "dbus-send") if not shutil.which(program)]
    probe = subprocess.run([sys.executable, "-c", "import gi; gi.require_version('Atspi', '2.0');"
                            "from gi.repository import Atspi"], capture_output=True)
    if probe.returncode != 0:
        missing.append("libatspi's Python bindings (python3-pyatspi)")
    return missing


class Event:
    """One AT-SPI event as the reader received it."""

    def __init__(self, bus, record):
        self.type = record["type"]
        self.source = Accessible(bus, record["source"]) if record["source"] is not None else None
        self.name, self.role = record["name"], record["role"]
        self.detail1, self.detail2 = record["detail1"], record["detail2"]
        data = record["data"]
        self.data = Accessible(bus, data["handle"]) if isinstance(data, dict) else data
        self.time = record["time"]

    def __repr__(self):
        return "<%s %s %r %d %d %r>" % (self.type, self.role, self.name, self.detail1, self.detail2, self.data)


class Accessible:
    """An object in the tree. Every property is read afresh from the application."""

    def __init__(self, bus, handle):
        self.bus, self.handle = bus, handle

    def __eq__(self, other):
        return isinstance(other, Accessible) and other.bus is self.bus and other.handle == self.handle

    def __hash__(self):
        return hash(self.handle)

    def __repr__(self):
        try:
            return "<%s %r>" % (self.role, self.name)
        except AccessibilityError:
            return "<accessible %d, gone>" % self.handle

    def _call(self, op, **args):
        return self.bus.call(op, item=self.handle, **args)

    def info(self):
        """name, role, description, states, child_count, interfaces, pid, id, attributes: one reading."""
        return self._call("info")

    @property
    def name(self):
        return self.info()["name"]

    @property
    def role(self):
        """AT-SPI's role name: "push button", "slider", "label", "frame", "text"..."""
        return self.info()["role"]

    @property
    def description(self):
        return self.info()["description"]

    @property
    def states(self):
        """State names: "showing", "visible", "focused", "focusable", "busy", "has-popup"..."""
        return frozenset(self.info()["states"])

    @property
    def interfaces(self):
        return frozenset(self.info()["interfaces"])

    @property
    def attributes(self):
        return self.info()["attributes"]

    def children(self):
        return [Accessible(self.bus, handle) for handle in self._call("children")]

    def parent(self):
        handle = self._call("parent")
        return Accessible(self.bus, handle) if handle is not None else None

    def find_all(self, role=None, name=None, states=(), limit=None):
        """Descendants (and self) with this role and name; `name` may be a compiled pattern."""
        pattern = name.pattern if isinstance(name, re.Pattern) else None
        handles = self.bus.call("find", root=self.handle, role=role, name=None if pattern else name, pattern=pattern,
                                states=list(states) or None, limit=limit)
        return [Accessible(self.bus, handle) for handle in handles]

    def focused_name(self):
        """The name of the last of its descendants, in reading order, that
        has the keyboard focus; None when none has."""
        found = [item for item in self.find_all(states=("focused",)) if item != self]
        return found[-1].name if found else None

    def find(self, role=None, name=None, states=(), timeout=10.0):
        """The first such descendant, once there is one."""
        return wait_for_value(lambda: next(iter(self.find_all(role, name, states, limit=1)), None), timeout=timeout,
                              what="an accessible %s named %r under %r" % (role, name, self))

    def text(self):
        """All of its text (Text interface), or None without one."""
        return self._call("text")

    def set_text(self, text):
        return self._call("set_text", value=text)

    def value(self):
        """Value(current, minimum, maximum, increment, text), or None without a Value interface."""
        answer = self._call("value")
        return Value(**answer) if answer is not None else None

    def set_value(self, value):
        return self._call("set_value", value=float(value))

    def actions(self):
        return self._call("actions")

    def do_action(self, name):
        return self._call("do_action", name=name)

    def relations(self):
        """{"labelled-by": [Accessible], ...}"""
        return {kind: [Accessible(self.bus, handle) for handle in targets]
                for kind, targets in self._call("relations").items()}

    def labelled_by(self):
        return self.relations().get("labelled-by", [])

    def extents(self, coords="screen"):
        """(x, y, width, height); on Wayland only "window" coordinates mean anything."""
        return tuple(self._call("extents", coords=coords))

    def grab_focus(self):
        return self._call("grab_focus")


class AccessibilityBus:
    """A session bus with the AT-SPI buses on it, and a reader of the tree."""

    def __init__(self, display):
        self.display = display
        self.account = display.account
        self.processes = []
        self.reader = None
        self.directory = None
        self.lock = threading.Lock()
        self.startup_seconds = None

    def start(self):
        missing = missing_programs()
        if missing:
            cannot_run("the accessibility rig needs " + ", ".join(missing))
        started = time.monotonic()
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        self.startup_seconds = time.monotonic() - started
        return self

    def _start(self):
        # Its XDG_RUNTIME_DIR, where the launcher puts the accessibility bus.
        self.directory = self.account.private_directory("tormalune-a11y-")
        socket = os.path.join(self.directory, "bus")
        config = os.path.join(self.directory, "session.conf")
        with open(config, "w") as handle:
            handle.write(SESSION_BUS_CONFIG.format(socket=socket))
        self.account.own(config)
        self.address = "unix:path=" + socket
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.directory,
                "XDG_RUNTIME_DIR": self.directory, "DBUS_SESSION_BUS_ADDRESS": self.address,
                # Settings stay in memory: nothing is written to a dconf database.
                "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}
        self.log = open(os.path.join(self.directory, "buses.log"), "wb")

        def spawn(argv, **kwargs):
            process = subprocess.Popen(self.account.wrap(argv), env=base, stdin=subprocess.DEVNULL, stdout=self.log,
                                       stderr=self.log, cwd=self.directory, **kwargs)
            self.processes.append(process)
            return process

        spawn(["dbus-daemon", "--nofork", "--config-file=" + config])
        wait_until(lambda: os.path.exists(socket) and self._send("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                 "org.freedesktop.DBus.GetId"),
                   timeout=10, what="the private session bus")
        spawn([LAUNCHER, "--launch-immediately", "--a11y=1"])
        reply = wait_for_value(lambda: self._send("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"),
                               timeout=10, what="the accessibility bus")
        self.a11y_address = reply.split('"')[1]
        spawn([REGISTRY])
        wait_until(lambda: "true" in (self._send("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus.NameHasOwner",
                                                 "string:org.a11y.atspi.Registry", bus=self.a11y_address) or ""),
                   timeout=10, what="the AT-SPI registry")
        reader_env = {key: value for key, value in os.environ.items() if key not in ("AT_SPI_BUS_ADDRESS", "DISPLAY")}
        reader_env.update(DBUS_SESSION_BUS_ADDRESS=self.address, GSETTINGS_BACKEND="memory")
        self.reader = subprocess.Popen([sys.executable, READER], env=reader_env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=self.log, cwd=self.directory)
        line = self.reader.stdout.readline()
        if json.loads(line or "{}").get("ready") is not True:
            raise RuntimeError("the AT-SPI reader did not start: %r" % line)

    def _send(self, destination, path, method, *arguments, bus=None):
        """dbus-send's reply, or None while there is none."""
        result = subprocess.run(self.account.wrap(["dbus-send", "--bus=" + (bus or self.address), "--print-reply",
                                                   "--dest=" + destination, path, method, *arguments]),
                                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def stop(self):
        if self.reader:
            self.reader.stdin.close()
            try:
                self.reader.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.reader.kill()
                self.reader.wait()
            self.reader.stdout.close()
            self.reader = None
        # The launcher's own accessibility bus daemon goes with it; anything
        # left among their children is ended too.
        children = _descendants([process.pid for process in self.processes])
        stop_processes(self.processes)
        for pid in children:
            _signal(pid, signal.SIGTERM)
        try:
            wait_until(lambda: not any(map(_alive, children)), timeout=5, what="the buses' children to end")
        except AssertionError:
            for pid in filter(_alive, children):
                _signal(pid, signal.SIGKILL)
        self.processes = []
        if getattr(self, "log", None):
            self.log.close()
        if self.directory:
            shutil.rmtree(self.directory, ignore_errors=True)
            self.directory = None

    def env(self):
        """What a helper needs to join: the session bus, and Qt's bridge switched on."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def call(self, op, **args):
        with self.lock:
            if not self.reader:
                raise AccessibilityError("the accessibility rig is not running")
            self.reader.stdin.write((json.dumps({"op": op, "args": args}) + "\n").encode())
            self.reader.stdin.flush()
            line = self.reader.stdout.readline()
        if not line:
            raise AccessibilityError("the AT-SPI reader has gone (log: %s)" % self.log.name)
        reply = json.loads(line)
        if "error" in reply:
            raise AccessibilityError(reply["error"])
        return reply["result"]

    # Applications.

    def applications(self):
        """[(Accessible, name, pid)] of every application on the bus."""
        return [(Accessible(self, entry["handle"]), entry["name"], entry["pid"]) for entry in self.call("applications")]

    def application(self, pid=None, name=None, timeout=15.0):
        """The application with this pid (or name), once it has joined the bus."""
        def match():
            return next((application for application, app_name, app_pid in self.applications()
                         if (pid is None or app_pid == pid) and (name is None or app_name == name)), None)

        return wait_for_value(match, timeout=timeout, what="application pid=%s name=%s on the accessibility bus"
                              % (pid, name))

    # Events.

    def event_mark(self):
        """A point in the event stream, for since=."""
        return len(self.call("events", since=0))

    def events(self, since=0, kind=""):
        """Events since `since`, those whose type starts with `kind`."""
        return [Event(self, record) for record in self.call("events", since=since)
                if record["type"].startswith(kind)]

    def wait_for_event(self, kind, since=0, timeout=10.0, source=None, name=None, role=None, detail1=None,
                       predicate=None):
        """The first event since `since` whose type starts with `kind` (e.g.
        "object:state-changed:focused") and that matches the rest."""
        def match():
            for event in self.events(since, kind):
                if source is not None and event.source != source:
                    continue
                if name is not None and event.name != name:
                    continue
                if role is not None and event.role != role:
                    continue
                if detail1 is not None and event.detail1 != detail1:
                    continue
                if predicate is not None and not predicate(event):
                    continue
                return event
            return None

        return wait_for_value(match, timeout=timeout, what="the event %s (name=%r role=%r detail1=%r)"
                              % (kind, name, role, detail1))


def _descendants(pids):
    """Every process below `pids`, found through /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as handle:
                    parents[int(entry)] = int(handle.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
    found, frontier = [], list(pids)
    while frontier:
        parent = frontier.pop()
        for pid, ppid in parents.items():
            if ppid == parent and pid not in found:
                found.append(pid)
                frontier.append(pid)
    return found


def _signal(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


def _alive(pid):
    """Running, not merely a zombie (an orphan's may wait long for its reaper)."""
    try:
        with open("/proc/%d/stat" % pid) as handle:
            return handle.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
