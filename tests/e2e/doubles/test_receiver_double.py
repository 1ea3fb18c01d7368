"""The legacy receiver double's password options, checked with HTTP Digest
computed here: which paths it challenges, and how it changes nonces; and the
manners of receivers written by others, read from the wire."""

import hashlib
import http.client
import plistlib
import re
import socket
import unittest

from doubles.receiver import ReceiverDouble


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class Client:
    def __init__(self, double):
        self.connection = http.client.HTTPConnection("127.0.0.1", double.port, timeout=5)
        self.nonce = None

    def request(self, method, path, password=None, body=b""):
        headers = {}
        if password is not None and self.nonce is not None:
            response = md5("%s:%s:%s" % (md5("AirPlay:AirPlay:" + password), self.nonce, md5(method + ":" + path)))
            headers["Authorization"] = ('Digest username="AirPlay", realm="AirPlay", nonce="%s", uri="%s", '
                                        'response="%s"' % (self.nonce, path, response))
        self.connection.request(method, path, body=body, headers=headers)
        answer = self.connection.getresponse()
        answer.read()
        challenge = answer.getheader("WWW-Authenticate") or ""
        found = re.search(r'nonce="([^"]+)"', challenge)
        if found:
            self.nonce = found.group(1)
        return answer.status, challenge


PLAY = plistlib.dumps({"Content-Location": "https://127.0.0.1/a.mp4", "Start-Position-Seconds": 1.0},
                      fmt=plistlib.FMT_BINARY)


class DigestOptionsTest(unittest.TestCase):

    def double(self, **options):
        double = ReceiverDouble(**options)
        self.addCleanup(double.vanish)
        return double

    def client(self, double):
        client = Client(double)
        self.addCleanup(client.connection.close)
        return client

    def test_every_request_is_challenged_by_default(self):
        client = self.client(self.double(password="pw"))
        self.assertEqual(client.request("GET", "/playback-info")[0], 401)
        self.assertEqual(client.request("GET", "/playback-info", "wrong")[0], 401)
        self.assertEqual(client.request("GET", "/playback-info", "pw")[0], 200)

    def test_only_the_named_paths_are_challenged(self):
        double = self.double(password="pw", challenge_paths=["/play"])
        client = self.client(double)
        self.assertEqual(client.request("GET", "/playback-info")[0], 200)
        self.assertEqual(client.request("POST", "/play", body=PLAY)[0], 401)
        self.assertEqual(client.request("POST", "/play", "pw", PLAY)[0], 200)
        self.assertEqual([r["status"] for r in double.requests], [200, 401, 200])
        self.assertEqual([r["authorized"] for r in double.requests], [False, False, True])

    def test_rotating_nonces_challenge_the_old_one_again_marked_stale_on_request(self):
        for stale in (False, True):
            with self.subTest(stale=stale):
                client = self.client(self.double(password="pw", rotate_nonce=True, stale=stale))
                client.request("GET", "/playback-info")
                first = client.nonce
                self.assertEqual(client.request("GET", "/playback-info", "pw")[0], 200)
                # The answer was right, for a nonce no longer taken.
                client.nonce = first
                status, challenge = client.request("GET", "/playback-info", "pw")
                self.assertEqual(status, 401)
                self.assertNotEqual(client.nonce, first)
                self.assertEqual("stale=true" in challenge, stale)
                self.assertEqual(client.request("GET", "/playback-info", "pw")[0], 200)
                # A wrong password is never stale.
                client.nonce = first
                self.assertNotIn("stale", client.request("GET", "/playback-info", "wrong")[1])


def raw_exchange(sock, method, path, body=b""):
    """One request on `sock`; the answer's head as sent, and its body (by its
    Content-Length, none without one)."""
    sock.sendall(("%s %s HTTP/1.1\r\nContent-Length: %d\r\nX-Apple-Session-ID: 2E0C7A1B-9D3F-4B6E-8A5C-"
                  "1F0E2D3C4B5A\r\n\r\n" % (method, path, len(body))).encode() + body)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    found = re.search(rb"(?im)^content-length: *(\d+)", head)
    length = int(found.group(1)) if found else 0
    while len(rest) < length:
        rest += sock.recv(65536)
    return head.decode(), rest[:length]


class MannersTest(unittest.TestCase):

    def double(self, **options):
        double = ReceiverDouble(**options)
        self.addCleanup(double.vanish)
        return double

    def connect(self, double):
        sock = socket.create_connection(("127.0.0.1", double.port), timeout=5)
        self.addCleanup(sock.close)
        return sock

    def test_a_play_without_a_uuid_is_refused_only_where_one_is_required(self):
        with_uuid = plistlib.dumps({"Content-Location": "https://127.0.0.1/a.mp4", "uuid": "2E0C7A1B"},
                                   fmt=plistlib.FMT_BINARY)
        for manners, statuses in (((), [200, 200]), (("uuid_required",), [400, 200])):
            with self.subTest(manners=manners):
                sock = self.connect(self.double(manners=manners))
                answers = [raw_exchange(sock, "POST", "/play", body)[0].split(" ")[1] for body in (PLAY, with_uuid)]
                self.assertEqual([int(status) for status in answers], statuses)

    def test_bodyless_answers_are_a_status_line_and_a_server_header_on_a_kept_connection(self):
        double = self.double(manners=["bodyless_answers"])
        sock = self.connect(double)
        head, body = raw_exchange(sock, "POST", "/rate?value=0")
        self.assertEqual(head, "HTTP/1.1 200 OK\r\nServer: AirTunes/220.68")
        self.assertEqual(body, b"")
        # The same connection goes on, and answers with bodies keep their length.
        head, body = raw_exchange(sock, "GET", "/playback-info")
        self.assertRegex(head, r"(?i)content-length: %d" % len(body))
        self.assertIn("duration", plistlib.loads(body))
        # By default every answer says its length.
        head, _ = raw_exchange(self.connect(self.double()), "POST", "/rate?value=0")
        self.assertIn("Content-Length: 0", head)

    def test_a_scrub_plays_where_that_is_the_receivers_manner(self):
        for manners, rate in (((), 0.0), (("scrub_plays",), 1.0)):
            with self.subTest(manners=manners):
                double = self.double(manners=manners)
                sock = self.connect(double)
                raw_exchange(sock, "POST", "/play", PLAY)
                raw_exchange(sock, "POST", "/rate?value=0")
                raw_exchange(sock, "POST", "/scrub?position=4")
                self.assertEqual(double.rate, rate)
                self.assertGreaterEqual(double.position(), 4.0)

    def test_manners_it_does_not_know_or_take_are_refused(self):
        for manners in (["no_such_manner"], ["pairing_over_rtsp_only"]):
            with self.subTest(manners=manners), self.assertRaises(ValueError):
                ReceiverDouble(manners=manners)


if __name__ == "__main__":
    unittest.main()
