"""HTTPS servers on loopback that misbehave on purpose, for fault tests.

nginx serves the well-behaved cases; these cover what it will not do: cut a
connection halfway, never answer, present a certificate nobody trusts.
"""

import os
import socket
import ssl
import subprocess
import threading
import time


class FaultServer:
    """Serves one behaviour on 127.0.0.1:port and records request lines.

    Behaviours: "cut" sends the first `cut_after` bytes of `body_path` under a
    full Content-Length and closes; "silent" accepts connections and never
    answers, not even the TLS handshake; "garbage" serves bytes that are not
    media; "serve" serves `body_path` whole (with an untrusted certificate,
    say); "late" answers `delay` seconds after the request; "stall" sends the
    first `cut_after` bytes, holds the rest back for `delay` seconds, then
    sends it. `resumed` records when a stalled body went on.
    """

    def __init__(self, behaviour, certificate, key, body_path=None, cut_after=200_000, delay=4.0):
        self.behaviour = behaviour
        self.body_path = body_path
        self.cut_after = cut_after
        self.delay = delay
        self.resumed = None
        self.requests = []
        self.connections = 0
        self._held = []
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(certificate, key)
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(16)
        self.port = self._listener.getsockname()[1]
        self._stopping = False
        self._thread = threading.Thread(target=self._serve, daemon=True)

    def url(self, path):
        return "https://localhost:%d/%s" % (self.port, path.lstrip("/"))

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stopping = True
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
        except OSError:
            pass
        self._thread.join(timeout=5)
        self._listener.close()
        for held in self._held:
            held.close()

    def _serve(self):
        while not self._stopping:
            connection, _ = self._listener.accept()
            if self._stopping:
                connection.close()
                return
            self.connections += 1
            if self.behaviour == "silent":
                self._held.append(connection)
                continue
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        try:
            with self._context.wrap_socket(connection, server_side=True) as tls:
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = tls.recv(4096)
                    if not chunk:
                        return
                    request += chunk
                self.requests.append(request.split(b"\r\n", 1)[0].decode(errors="replace"))
                if self.behaviour == "late":
                    time.sleep(self.delay)  # the fault itself: an answer that comes late
                if self.behaviour == "garbage":
                    body = os.urandom(2_000_000)
                else:
                    with open(self.body_path, "rb") as handle:
                        body = handle.read()
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: %d\r\n"
                            b"Accept-Ranges: none\r\nConnection: close\r\n\r\n" % len(body))
                if self.behaviour == "cut":
                    tls.sendall(body[:self.cut_after])
                    connection.shutdown(socket.SHUT_RDWR)
                    return
                if self.behaviour == "stall":
                    tls.sendall(body[:self.cut_after])
                    time.sleep(self.delay)  # the fault itself: the data stops coming for a while
                    self.resumed = time.monotonic()
                    tls.sendall(body[self.cut_after:])
                    return
                tls.sendall(body)
        except (OSError, ssl.SSLError):
            return


def self_signed_certificate(directory):
    """A certificate for localhost that no trust store knows."""
    certificate, key = os.path.join(directory, "untrusted.pem"), os.path.join(directory, "untrusted-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", certificate],
                   check=True, capture_output=True)
    return certificate, key
