"""Servers on loopback for the https-only tests.

`HostileServer` speaks HTTPS with the trusted test certificate and answers
each path as a table says: a file (with byte ranges, as a media server does),
a text (a playlist, a manifest), a redirect, or a redirect that comes only
once the player asks for a range. `RecordingServer` speaks plain HTTP and
records every connection and request it gets; it serves the clip for any path,
so that a player that reached it would play, and the test would see that.
"""

import http.server
import os
import re
import socket
import ssl
import threading
import time


class Route:
    """What one path answers. Build with the helpers below."""

    def __init__(self, kind, **fields):
        self.kind = kind
        self.__dict__.update(fields)
        self.hits = 0


# How a file's body is sent, as servers other than nginx send it.
RANGES = "ranges"            # byte ranges, with a length (as a media server does)
WHOLE = "whole"              # always the whole file, with its length, no ranges
CHUNKED = "chunked"          # the whole file in chunks, no length, no ranges
UNTIL_CLOSE = "until close"  # no length, no chunks: the body ends when the connection does


def file(path, content_type="video/mp4", delivery=RANGES):
    return Route("file", path=path, content_type=content_type, delivery=delivery)


def text(body, content_type):
    return Route("text", body=body.encode() if isinstance(body, str) else body, content_type=content_type)


def redirect(location, status=302):
    return Route("redirect", location=location, status=status)


def file_then_redirect(path, location, content_type="video/mp4"):
    """The file for a request from the start, a redirect for any later range."""
    return Route("file_then_redirect", path=path, location=location, content_type=content_type)


def first_then_redirect(path, location, content_type):
    """The file for the first request only, a redirect for every later one."""
    return Route("first_then_redirect", path=path, location=location, content_type=content_type)


def redirect_tree(base):
    """Every path under the route redirects to `base` plus the rest of the path."""
    return Route("redirect_tree", base=base)


def cut_once(path, after, content_type="video/mp4"):
    """The file, with ranges; the first answer breaks off after `after` bytes."""
    return Route("cut_once", path=path, after=after, content_type=content_type)


def cut_once_without_ranges(path, after, content_type="video/mp4"):
    """The first answer: the whole file, taking no ranges, broken off after
    `after` bytes (the player cannot ask for the rest); every later one: the
    file with ranges, as a server back on its feet."""
    return Route("cut_once_without_ranges", path=path, after=after, content_type=content_type)


def status(code, body=b"no", after=0.0):
    """An error answer with a short body, `after` seconds late."""
    return Route("status", code=code, body=body, after=after)


def directory(root):
    """Every file under `root`, by its relative path (for HLS and DASH)."""
    return Route("directory", root=root)


_RANGE = re.compile(r"bytes=(\d*)-(\d*)$")


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self._answer(head=True)

    def do_GET(self):
        self._answer(head=False)

    def _answer(self, head):
        owner = self.server.owner
        owner.requests.append("%s %s %s" % (self.command, self.path, self.headers.get("Range", "-")))
        path = self.path.split("?", 1)[0]
        route, rest = owner.route(path)
        if route is None:
            return self._send(404, b"not here", "text/plain", head)
        route.hits += 1
        if route.kind == "redirect":
            return self._redirect(route.location)
        if route.kind == "text":
            return self._send(200, route.body, route.content_type, head)
        if route.kind == "status":
            time.sleep(route.after)
            return self._send(route.code, route.body, "text/plain", head)
        if route.kind == "cut_once_without_ranges" and route.hits == 1:
            with open(route.path, "rb") as body:
                return self._send_whole(body.read(), route.content_type, head, WHOLE, cut=route.after)
        if route.kind == "directory":
            target = os.path.normpath(os.path.join(route.root, rest))
            if not target.startswith(os.path.abspath(route.root)) or not os.path.isfile(target):
                return self._send(404, b"not here", "text/plain", head)
            return self._send_file(target, _type_of(target), head)
        if route.kind == "redirect_tree":
            return self._redirect(route.base + rest)
        if route.kind == "first_then_redirect" and route.hits > 1:
            return self._redirect(route.location)
        if route.kind == "file_then_redirect":
            asked = self.headers.get("Range")
            if asked and not asked.startswith("bytes=0-"):
                return self._redirect(route.location)
        cut = route.after if route.kind == "cut_once" and route.hits == 1 else None
        return self._send_file(route.path, route.content_type, head, cut, getattr(route, "delivery", RANGES))

    def _redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _send(self, status, body, content_type, head):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self._write(body)

    def _send_file(self, path, content_type, head, cut=None, delivery=RANGES):
        with open(path, "rb") as handle:
            data = handle.read()
        if delivery != RANGES:
            return self._send_whole(data, content_type, head, delivery)
        start, end = 0, len(data) - 1
        asked = _RANGE.match(self.headers.get("Range", "").strip())
        if asked and (asked.group(1) or asked.group(2)):
            if asked.group(1):
                start = int(asked.group(1))
                if asked.group(2):
                    end = min(int(asked.group(2)), end)
            else:
                start = max(0, len(data) - int(asked.group(2)))
            if start > end:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))
        else:
            self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        if not head and cut is not None:
            self._write(data[start:start + cut])
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif not head:
            self._write(data[start:end + 1])

    def _send_whole(self, data, content_type, head, delivery, cut=None):
        """The whole file whatever was asked, framed as `delivery` says;
        broken off after `cut` bytes if given."""
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        if delivery == WHOLE:
            self.send_header("Content-Length", str(len(data)))
        elif delivery == CHUNKED:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if head:
            return
        if cut is not None:
            self._write(data[:cut])
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if delivery != CHUNKED:
            return self._write(data)
        for start in range(0, len(data), 32768):
            piece = data[start:start + 32768]
            self._write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self._write(b"0\r\n\r\n")

    def _write(self, body):
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def _type_of(path):
    for suffix, content_type in ((".m3u8", "application/vnd.apple.mpegurl"), (".mpd", "application/dash+xml"),
                                 (".ts", "video/mp2t"), (".m4s", "video/iso.segment"), (".mp4", "video/mp4")):
        if path.endswith(suffix):
            return content_type
    return "application/octet-stream"


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, owner, context):
        self.owner = owner
        self.context = context
        super().__init__(("127.0.0.1", 0), _Handler)

    def get_request(self):
        connection, address = self.socket.accept()
        self.owner.connections += 1
        if self.context is not None:
            # The handshake happens in the handler's thread, on first read.
            connection = self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        pass


class _Base:
    scheme = None

    def __init__(self, context):
        self.requests = []
        self.connections = 0
        self.routes = {}
        self._server = _Server(self, context)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05},
                                        daemon=True)

    def url(self, path):
        return "%s://localhost:%d/%s" % (self.scheme, self.port, path.lstrip("/"))

    def route(self, path):
        """The route for `path`, and the rest of the path under a directory route."""
        if path in self.routes:
            return self.routes[path], ""
        for prefix, route in self.routes.items():
            if route.kind in ("directory", "redirect_tree") and path.startswith(prefix.rstrip("/") + "/"):
                return route, path[len(prefix.rstrip("/")) + 1:]
        return None, ""

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=5)


class HostileServer(_Base):
    """HTTPS on 127.0.0.1 with the trusted certificate; `routes` maps paths to Routes."""

    scheme = "https"

    def __init__(self, certificate, key):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        super().__init__(context)


class RecordingServer(_Base):
    """Plain HTTP on 127.0.0.1: records everything, serves `clip` for any path."""

    scheme = "http"

    def __init__(self, clip):
        super().__init__(None)
        self.clip = clip

    def route(self, path):
        return file(self.clip), ""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
