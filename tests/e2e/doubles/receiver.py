"""An AirPlay receiver double on loopback, announced on a private Avahi daemon.

The double speaks AirPlay's video protocol over HTTP (POST /play, /rate,
/scrub, /stop; GET /playback-info, /scrub), records every request it gets,
keeps a playback position that advances while it "plays", and can misbehave:
refuse with a status, answer slowly, ask for a password (HTTP Digest), answer
in a receiver's quirky ways (bare LF line ends, no Content-Length), or vanish.
It also takes the manners of receivers written by others (hapreceiver's
MANNERS: a required `uuid`, bodyless answers, a scrub that plays).

AvahiEnvironment runs a D-Bus system bus of its own and an avahi-daemon
confined to the loopback interface (allow-interfaces=lo), so nothing is
announced on a real network.
"""

import hashlib
import os
import plistlib
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse

from doubles.hapreceiver import check_manners, close_listener
from rig.harness import stop_processes, wait_until

# The manners of hapreceiver.MANNERS that apply to a receiver without pairing.
TAKEN_MANNERS = ("uuid_required", "bodyless_answers", "scrub_plays")

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

AVAHI_CONFIG = """[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
"""


class AvahiEnvironment:
    """A private system bus and an Avahi daemon that sees only loopback."""

    def __init__(self):
        self.directory = tempfile.mkdtemp(prefix="tormalune-avahi-")
        # The bus's socket is for every user: on Wayland the helper runs as the
        # display's own account (see rig/wayland.py).
        os.chmod(self.directory, 0o755)
        self.socket = os.path.join(self.directory, "system_bus_socket")
        self.processes = []

    @property
    def bus_address(self):
        return "unix:path=" + self.socket

    def env(self, base):
        env = dict(base)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = self.bus_address
        return env

    def start(self):
        bus_config = os.path.join(self.directory, "bus.conf")
        with open(bus_config, "w") as handle:
            handle.write(BUS_CONFIG.format(socket=self.socket))
        avahi_config = os.path.join(self.directory, "avahi-daemon.conf")
        with open(avahi_config, "w") as handle:
            handle.write(AVAHI_CONFIG)
        bus = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + bus_config],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(bus)
        wait_until(lambda: os.path.exists(self.socket), what="the private system bus")
        self.log = os.path.join(self.directory, "avahi.log")
        # The daemon's pid file and socket live under /run/avahi-daemon: a
        # private mount there keeps it clear of a system daemon, if any.
        script = ("mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon && "
                  "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f \"$1\"")
        with open(self.log, "w") as log:
            daemon = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                       avahi_config], env=self.env(os.environ), stdout=log, stderr=log)
        self.processes.append(daemon)
        wait_until(lambda: "Server startup complete" in open(self.log).read() or daemon.poll() is not None,
                   timeout=15, what="the Avahi daemon")
        if daemon.poll() is not None:
            raise RuntimeError("avahi-daemon failed: " + open(self.log).read())
        return self

    def publish(self, name, port, txt):
        """Announces an AirPlay receiver; returns the announcing process."""
        records = ["%s=%s" % (key, value) for key, value in txt.items()]
        process = subprocess.Popen(["avahi-publish", "-s", name, "_airplay._tcp", str(port)] + records,
                                   env=self.env(os.environ), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True)
        wait_until(lambda: "Established" in _peek(process), timeout=10, what="the announcement of " + name)
        # Avahi renames an announcement whose name another responder on lo
        # already holds ("Name #2"); a test would then pick the other one.
        established = re.search(r"Established under name '(.*)'", _peek(process))
        if established and established.group(1) != name:
            process.terminate()
            raise RuntimeError("%r is already announced on loopback by another responder (a second Avahi daemon "
                               "on lo?); ours became %r" % (name, established.group(1)))
        return process

    def stop(self):
        stop_processes(self.processes)
        shutil.rmtree(self.directory, ignore_errors=True)


_peeked = {}


def _peek(process):
    """What a process has printed so far, without blocking."""
    import select
    text = _peeked.get(process.pid, "")
    while select.select([process.stdout], [], [], 0)[0]:
        line = process.stdout.readline()
        if not line:
            break
        text += line
    _peeked[process.pid] = text
    return text


VIDEO_TXT = {"features": "0x5A7FFFF7,0x1E", "flags": "0x44", "model": "AppleTV3,2",
             "deviceid": "58:55:CA:1A:E2:88", "srcvers": "220.68"}


class ReceiverDouble:
    """HTTP on 127.0.0.1; see the module's description."""

    def __init__(self, duration=20.0, password=None, refuse=None, delay=0.0, quirky=False, xml=False,
                 challenge_paths=None, rotate_nonce=False, stale=False, manners=()):
        """With a `password`, requests must answer a Digest challenge: every
        request, or those whose path (without the query) is one of
        `challenge_paths`.
        `rotate_nonce` issues a new nonce after each accepted request, as some
        receivers do; an answer to the old one is then challenged again, with
        `stale=true` when `stale` is set.
        `manners`: names from TAKEN_MANNERS."""
        self.manners = check_manners(manners, TAKEN_MANNERS)
        self.duration = duration
        self.password = password
        self.challenge_paths = challenge_paths
        self.rotate_nonce = rotate_nonce
        self.stale = stale
        self.old_nonces = set()
        self.refuse = refuse
        self.delay = delay
        self.quirky = quirky
        self.xml = xml
        self.requests = []
        self.lock = threading.Lock()
        self.location = None
        self.rate = 0.0
        self._position = 0.0
        self._since = time.monotonic()
        self.nonce = "4c1e07a2b5d83e9f"
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.connections = []
        self.alive = True
        threading.Thread(target=self._accept, daemon=True).start()

    # What the double plays.

    def position(self):
        with self.lock:
            return self._position_now()

    def _position_now(self):
        elapsed = time.monotonic() - self._since
        return min(self.duration, self._position + elapsed * self.rate)

    def _set(self, position=None, rate=None):
        current = self._position_now()
        self._position = current if position is None else position
        self._since = time.monotonic()
        if rate is not None:
            self.rate = rate

    def requests_to(self, method, path_prefix):
        with self.lock:
            return [request for request in self.requests
                    if request["method"] == method and request["path"].startswith(path_prefix)]

    def vanish(self):
        """Stops answering at once: connections closed, port closed."""
        self.alive = False
        close_listener(self.listener)
        for connection in self.connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
                connection.close()
            except OSError:
                pass

    # HTTP.

    def _accept(self):
        listener = self.listener
        while self.alive:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            if not self.alive:
                connection.close()
                return
            self.connections.append(connection)
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        buffer = b""
        try:
            while self.alive:
                while b"\r\n\r\n" not in buffer:
                    chunk = connection.recv(65536)
                    if not chunk:
                        return
                    buffer += chunk
                head, buffer = buffer.split(b"\r\n\r\n", 1)
                lines = head.decode("latin-1").split("\r\n")
                method, target, protocol = lines[0].split(" ", 2)
                headers = {}
                for line in lines[1:]:
                    key, _, value = line.partition(":")
                    headers[key.strip().lower()] = value.strip()
                length = int(headers.get("content-length", "0"))
                while len(buffer) < length:
                    chunk = connection.recv(65536)
                    if not chunk:
                        return
                    buffer += chunk
                body, buffer = buffer[:length], buffer[length:]
                if self.delay:
                    time.sleep(self.delay)
                if not self.alive:
                    return
                keep = self._answer(connection, method, target, headers, body, protocol)
                if not keep:
                    connection.close()
                    return
        except OSError:
            return

    def _challenged(self, path):
        return self.password is not None and (
            self.challenge_paths is None or path in self.challenge_paths)

    def _verdict(self, method, target, headers):
        """"ok", "stale" (the right password for a nonce we no longer take)
        or "refused"."""
        authorization = headers.get("authorization", "")
        fields = dict(re.findall(r'(\w+)="?([^",]*)"?', authorization))
        if not authorization.lower().startswith("digest") or fields.get("username") != "AirPlay":
            return "refused"
        nonce = fields.get("nonce", "")
        first = hashlib.md5(("AirPlay:AirPlay:" + self.password).encode()).hexdigest()
        second = hashlib.md5((method + ":" + fields.get("uri", "")).encode()).hexdigest()
        expected = hashlib.md5((first + ":" + nonce + ":" + second).encode()).hexdigest()
        if fields.get("response") != expected or fields.get("uri") != target:
            return "refused"
        if nonce == self.nonce:
            return "ok"
        return "stale" if nonce in self.old_nonces else "refused"

    def _answer(self, connection, method, target, headers, body, protocol="HTTP/1.1"):
        path, _, query = target.partition("?")
        parameters = urllib.parse.parse_qs(query)
        record = {"method": method, "path": target, "protocol": protocol, "headers": headers, "body": body,
                  "time": time.monotonic(), "authorized": False, "status": None}
        with self.lock:
            self.requests.append(record)
        if self._challenged(path):
            with self.lock:
                verdict = self._verdict(method, target, headers)
                record["verdict"] = verdict
                if verdict == "ok" and self.rotate_nonce:
                    self.old_nonces.add(self.nonce)
                    self.nonce = os.urandom(8).hex()
                nonce = self.nonce
            if verdict != "ok":
                challenge = 'WWW-Authenticate: Digest realm="AirPlay", nonce="%s"' % nonce
                if verdict == "stale" and self.stale:
                    challenge += ", stale=true"
                return self._respond(connection, record, 401, b"", extra=[challenge])
            record["authorized"] = True
        if self.refuse and path == "/play":
            return self._respond(connection, record, self.refuse, b"")
        with self.lock:
            if method == "POST" and path == "/play":
                request = plistlib.loads(body)
                record["plist"] = request
                if "uuid_required" in self.manners and not request.get("uuid"):
                    return self._respond(connection, record, 400, b"")
                self.location = request.get("Content-Location")
                self._set(position=float(request.get("Start-Position-Seconds", 0.0)), rate=1.0)
                return self._respond(connection, record, 200, b"")
            if method == "POST" and path == "/rate":
                self._set(rate=float(parameters.get("value", ["0"])[0]))
                return self._respond(connection, record, 200, b"")
            if method == "POST" and path == "/scrub":
                self._set(position=float(parameters.get("position", ["0"])[0]),
                          rate=1.0 if "scrub_plays" in self.manners else None)
                return self._respond(connection, record, 200, b"")
            if method == "GET" and path == "/scrub":
                text = "duration: %f\nposition: %f\n" % (self.duration, self._position_now())
                return self._respond(connection, record, 200, text.encode(), content_type="text/parameters")
            if method == "POST" and path == "/stop":
                self.location = None
                self._set(rate=0.0)
                return self._respond(connection, record, 200, b"")
            if method == "GET" and path == "/playback-info":
                info = {"duration": self.duration, "position": self._position_now(), "rate": self.rate,
                        "readyToPlay": self.location is not None, "playbackBufferEmpty": False,
                        "playbackBufferFull": True, "playbackLikelyToKeepUp": True}
                if self.xml:
                    payload, content_type = plistlib.dumps(info, fmt=plistlib.FMT_XML), "text/x-apple-plist+xml"
                else:
                    payload, content_type = plistlib.dumps(info, fmt=plistlib.FMT_BINARY), \
                        "application/x-apple-binary-plist"
                return self._respond(connection, record, 200, payload, content_type=content_type)
        return self._respond(connection, record, 404, b"")

    def _respond(self, connection, record, status, body, content_type=None, extra=()):
        record["status"] = status
        reason = {200: "OK", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden", 404: "Not Found",
                  453: "Not Enough Bandwidth", 500: "Internal Server Error"}.get(status, "Status")
        if "bodyless_answers" in self.manners and not body and not self.quirky:
            # The status line and a Server header, nothing more; the connection is kept.
            lines = ["HTTP/1.1 %d %s" % (status, reason), "Server: AirTunes/220.68"] + list(extra)
            connection.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
            return True
        lines = ["HTTP/1.1 %d %s" % (status, reason), "Date: %s" % time.strftime("%a, %d %b %Y %H:%M:%S GMT")]
        if content_type:
            lines.append("Content-Type: " + content_type)
        lines.extend(extra)
        if self.quirky:
            # Bare LF line ends, and no length: the body ends with the connection.
            lines.append("Connection: close")
            connection.sendall(("\n".join(lines) + "\n\n").encode() + body)
            return False
        lines.append("Content-Length: %d" % len(body))
        connection.sendall(("\r\n".join(lines) + "\r\n\r\n").encode() + body)
        return True
