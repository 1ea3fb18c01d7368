"""The legacy receiver double's password options, checked with HTTP Digest
computed here: which paths it challenges, and how it changes nonces."""

import hashlib
import http.client
import plistlib
import re
import unittest

from receiver import ReceiverDouble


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


if __name__ == "__main__":
    unittest.main()
