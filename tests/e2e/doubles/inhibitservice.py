"""Stand-ins for the desktop's inhibit services, on a private session bus of
their own: the XDG desktop portal's Inhibit (org.freedesktop.portal.Desktop)
or org.freedesktop.ScreenSaver, as GNOME's and KDE's sessions offer them.
They record each inhibition asked for and each end of one: released by the
caller (the portal's Request.Close, ScreenSaver's UnInhibit), or dropped as
the caller left the bus, with when it happened.

    with InhibitService(display, "portal") as service:
        helper = launch(..., env=dict(display.env(), DBUS_SESSION_BUS_ADDRESS=service.address))
        service.wait_for("inhibit")

Run as a program, it is the service itself: `python3 inhibitservice.py
portal|screensaver`, on the bus DBUS_SESSION_BUS_ADDRESS names, one JSON line
per event on standard output, the first {"ready": true}.
"""

import json
import os
import shutil
import subprocess
import sys
import threading
import time

KINDS = ("portal", "screensaver")


def serve(kind):
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    held = {}  # token -> the caller's unique name

    def report(event, **fields):
        print(json.dumps(dict(event=event, at=time.monotonic(), **fields)), flush=True)

    def caller_gone(name, old, new):
        if new == "":
            for token in [token for token, owner in held.items() if owner == old]:
                del held[token]
                report("dropped", token=str(token))

    bus.add_signal_receiver(caller_gone, signal_name="NameOwnerChanged", dbus_interface="org.freedesktop.DBus")

    class Request(dbus.service.Object):
        def __init__(self, path):
            super().__init__(bus, path)
            self.path = path

        @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
        def Close(self):
            if held.pop(self.path, None) is not None:
                report("release", token=self.path)
            self.remove_from_connection()

    class Portal(dbus.service.Object):
        count = 0

        @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o",
                             sender_keyword="sender")
        def Inhibit(self, window, flags, options, sender=None):
            Portal.count += 1
            path = "/org/freedesktop/portal/desktop/request/%s/t%d" % (sender[1:].replace(".", "_"), Portal.count)
            Request(path)
            held[path] = sender
            report("inhibit", token=path, flags=int(flags), reason=str(options.get("reason", "")),
                   window=str(window))
            return dbus.ObjectPath(path)

    class ScreenSaver(dbus.service.Object):
        count = 0

        @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u",
                             sender_keyword="sender")
        def Inhibit(self, application, reason, sender=None):
            ScreenSaver.count += 1
            held[ScreenSaver.count] = sender
            report("inhibit", token=str(ScreenSaver.count), application=str(application), reason=str(reason))
            return dbus.UInt32(ScreenSaver.count)

        @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
        def UnInhibit(self, cookie):
            if held.pop(int(cookie), None) is not None:
                report("release", token=str(int(cookie)))

    if kind == "portal":
        name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
        Portal(bus, "/org/freedesktop/portal/desktop")
    else:
        name = dbus.service.BusName("org.freedesktop.ScreenSaver", bus)
        ScreenSaver(bus, "/org/freedesktop/ScreenSaver")
    assert name
    report("ready")
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN, lambda *_: loop.quit() or False)
    loop.run()


class InhibitService:
    """A private session bus (run as the display's account) with one stand-in
    on it; `address` is for the helper's DBUS_SESSION_BUS_ADDRESS."""

    def __init__(self, display, kind):
        if kind not in KINDS:
            raise ValueError("kind is one of %s" % (KINDS,))
        self.display, self.kind = display, kind
        self.processes = []
        self.events = []
        self.lock = threading.Lock()

    def __enter__(self):
        from rig.accessibility import SESSION_BUS_CONFIG
        from rig.harness import wait_until
        account = self.display.account
        self.directory = account.private_directory("tormalune-inhibit-")
        socket = os.path.join(self.directory, "bus")
        config = os.path.join(self.directory, "session.conf")
        with open(config, "w") as handle:
            handle.write(SESSION_BUS_CONFIG.format(socket=socket))
        account.own(config)
        self.address = "unix:path=" + socket
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.directory}
        self.log = open(os.path.join(self.directory, "bus.log"), "wb")
        try:
            self.processes.append(subprocess.Popen(account.wrap(["dbus-daemon", "--nofork", "--config-file=" + config]),
                                                   env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                                   stderr=self.log, cwd=self.directory))
            wait_until(lambda: os.path.exists(socket), timeout=10, what="the private session bus")
            # The stand-in runs as root, which the bus lets in.
            self.service = subprocess.Popen([sys.executable, os.path.abspath(__file__), self.kind],
                                            env=dict(env, DBUS_SESSION_BUS_ADDRESS=self.address),
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log)
            self.processes.append(self.service)
            threading.Thread(target=self._read, daemon=True).start()
            wait_until(lambda: self.seen("ready"), timeout=10, what="the %s stand-in on the bus" % self.kind)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _read(self):
        for line in self.service.stdout:
            with self.lock:
                self.events.append(json.loads(line))

    def seen(self, event):
        with self.lock:
            return [entry for entry in self.events if entry["event"] == event]

    def held(self):
        """How many inhibitions are held now."""
        return len(self.seen("inhibit")) - len(self.seen("release")) - len(self.seen("dropped"))

    def __exit__(self, *_):
        from rig.harness import stop_processes
        if getattr(self, "service", None) and self.service.stdin:
            self.service.stdin.close()
        stop_processes(self.processes)
        self.processes = []
        self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)


if __name__ == "__main__":
    serve(sys.argv[1])
