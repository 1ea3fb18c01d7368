"""A real HTTPS media server on loopback: nginx with a locally trusted certificate.

Used by the demo and by the end-to-end tests. Each server is its own nginx
instance in its own directory, listening on 127.0.0.1 only, with an access log
that tests read to see what the player fetched.

    python3 scripts/mediaserver.py ROOT CERT KEY   # serves until interrupted
"""

import os
import signal
import socket
import subprocess
import sys
import time

ACCESS_LOG_FORMAT = '$remote_addr "$request" $status $body_bytes_sent "$http_range" "$http_user_agent"'


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class MediaServer:
    """nginx serving `root` over HTTPS on 127.0.0.1:port.

    `extra` is added inside the server block (for locations that misbehave on
    purpose in tests).
    """

    def __init__(self, root, certificate, key, state_dir, port=None, extra=""):
        self.root = os.path.abspath(root)
        self.state_dir = os.path.abspath(state_dir)
        self.port = port or free_port()
        self.certificate = os.path.abspath(certificate)
        self.key = os.path.abspath(key)
        self.extra = extra
        self.process = None

    @property
    def access_log(self):
        return os.path.join(self.state_dir, "access.log")

    def url(self, path):
        return "https://localhost:%d/%s" % (self.port, path.lstrip("/"))

    def _config(self):
        user = ""
        if os.geteuid() == 0:
            # Workers would otherwise run as nobody and could not read a root-only tree.
            user = "user root;"
        return """
{user}
worker_processes 1;
daemon off;
master_process on;
pid {state}/nginx.pid;
error_log {state}/error.log warn;
events {{ worker_connections 128; }}
http {{
    log_format media '{log_format}';
    access_log {state}/access.log media;
    client_body_temp_path {state}/body;
    proxy_temp_path {state}/proxy;
    fastcgi_temp_path {state}/fastcgi;
    uwsgi_temp_path {state}/uwsgi;
    scgi_temp_path {state}/scgi;
    types {{ video/mp4 mp4; application/vnd.apple.mpegurl m3u8; video/mp2t ts; text/plain txt; }}
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port} ssl;
        server_name localhost;
        ssl_certificate {certificate};
        ssl_certificate_key {key};
        root {root};
        {extra}
    }}
}}
""".format(user=user, state=self.state_dir, log_format=ACCESS_LOG_FORMAT, port=self.port,
           certificate=self.certificate, key=self.key, root=self.root, extra=self.extra)

    def start(self, timeout=10):
        os.makedirs(self.state_dir, exist_ok=True)
        config = os.path.join(self.state_dir, "nginx.conf")
        with open(config, "w") as handle:
            handle.write(self._config())
        open(self.access_log, "w").close()
        self.process = subprocess.Popen(
            ["nginx", "-c", config, "-p", self.state_dir, "-e", os.path.join(self.state_dir, "error.log")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("nginx exited: " + self._error_log())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return self
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("nginx did not listen on port %d" % self.port)

    def _error_log(self):
        try:
            with open(os.path.join(self.state_dir, "error.log")) as handle:
                return handle.read()
        except OSError:
            return ""

    def requests(self):
        """The access log's lines so far."""
        with open(self.access_log) as handle:
            return [line.rstrip("\n") for line in handle if line.strip()]

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def main():
    root, certificate, key = sys.argv[1:4]
    port = int(sys.argv[4]) if len(sys.argv) > 4 else None
    state = os.path.join(os.path.dirname(os.path.abspath(root)), "nginx")
    server = MediaServer(root, certificate, key, state, port=port).start()

    def stop(*_):
        # Only a signal here: waiting inside the handler would deadlock with
        # the wait below.
        try:
            os.kill(server.process.pid, signal.SIGQUIT)
        except ProcessLookupError:
            pass

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print(server.port, flush=True)
    server.process.wait()


if __name__ == "__main__":
    main()
