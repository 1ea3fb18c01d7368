"""The whole video plays, to its last frame, whatever the clip's encoding and
however its server sends it.

Each clip is FFmpeg's test pattern with a marker square in the corner whose
colour tells the second, turning END_MARK for the last quarter second. The
player keeps the last frame on screen at the end, so that one pixel shows
whether the end was reached and, if not, which second playback stopped in.
The clips are played from the start: a reader slower than the network is
what fills the stream's buffers, and a lost end showed only then.
"""

import os

from doubles import hostileserver as hs
from rig.harness import (FIXTURES, DisplayTestCase, certificate, colour_near, fixtures_made_alone, wait_for_value,
                         wait_until)

import clips  # noqa: E402 (on the path once harness is imported)

SECONDS = 12

# Encodings users meet: x264's own default preset and others, its own GOP and
# fixed ones, without sound, with the index at the end.
ENCODINGS = {
    "medium.mp4": dict(preset="medium"),
    "veryfast.mp4": dict(preset="veryfast", gop=30),
    "slow-long-gop.mp4": dict(preset="slow", gop=250),
    "ultrafast-short-gop.mp4": dict(preset="ultrafast", gop=12),
    "silent.mp4": dict(preset="medium", audio=False),
    "index-at-end.mp4": dict(preset="medium", faststart=False),
}


def end_marked_clip(name):
    with fixtures_made_alone():
        return clips.make_end_marked_clip(os.path.join(FIXTURES, "ending", name), seconds=SECONDS,
                                          **ENCODINGS[name])


class PlaysToTheEndTest(DisplayTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.clips = {name: end_marked_clip(name) for name in ENCODINGS}
        certificate_file, key = certificate()
        cls.python = hs.HostileServer(certificate_file, key).__enter__()
        for name, path in cls.clips.items():
            for delivery in (hs.RANGES, hs.WHOLE, hs.CHUNKED, hs.UNTIL_CLOSE):
                cls.python.routes["/%s/%s" % (delivery.replace(" ", "-"), name)] = hs.file(path, delivery=delivery)
        # nginx serves them too, from its own tree.
        www = os.path.join(FIXTURES, "www", "ending")
        with fixtures_made_alone():
            os.makedirs(www, exist_ok=True)
            for name, path in cls.clips.items():
                if not os.path.exists(os.path.join(www, name)):
                    os.link(path, os.path.join(www, name))

    @classmethod
    def tearDownClass(cls):
        cls.python.__exit__(None, None, None)
        super().tearDownClass()

    def marker(self, window):
        """The marker's pixel: the second shown, "end", or None."""
        x, y, _, _ = self.display.client_rect(window)
        pixel = self.display.pixel(x + 20, y + 50 + 20)
        if colour_near(pixel, clips.END_MARK, 40):
            return "end"
        # The default tolerance: the greys drawn before the first frame lie
        # within 40 of some second's colour.
        return clips.nearest_second(pixel, SECONDS)

    def expect_last_frame(self, address):
        helper = self.launch('{"url": "%s", "time": 0}' % address)
        window = self.player_window(helper)
        seen = []

        def at_the_end():
            seen.append(self.marker(window))
            return seen[-1] == "end"

        try:
            wait_until(at_the_end, timeout=SECONDS + 20, interval=0.05, what="the last frame")
        except AssertionError:
            shown = [second for second in seen if second is not None]
            self.fail("playback stopped before the end: the last second shown was %s" % (shown[-1:] or "none"))
        self.close_and_expect_clean_exit(helper, window)

    def test_every_encoding_plays_to_its_last_frame_from_a_media_server(self):
        for name in ENCODINGS:
            with self.subTest(name):
                self.expect_last_frame(self.server.url("ending/" + name))

    def test_servers_that_send_the_body_their_own_way(self):
        for delivery in (hs.RANGES, hs.WHOLE, hs.CHUNKED, hs.UNTIL_CLOSE):
            for name in ("medium.mp4", "silent.mp4"):
                with self.subTest(delivery=delivery, clip=name):
                    self.expect_last_frame(self.python.url("%s/%s" % (delivery.replace(" ", "-"), name)))

    def test_the_start_position_is_reached_on_servers_without_ranges(self):
        # The engine cannot seek in such a stream: it reads on to the start.
        for delivery in (hs.WHOLE, hs.CHUNKED, hs.UNTIL_CLOSE):
            with self.subTest(delivery):
                helper = self.launch('{"url": "%s", "time": 7}' % self.python.url(
                    "%s/medium.mp4" % delivery.replace(" ", "-")))
                window = self.player_window(helper)
                first = wait_for_value(lambda: self.marker(window), timeout=20, interval=0.02, what="a frame")
                self.assertIn(first, (7, 8), delivery)
                self.close_and_expect_clean_exit(helper, window)
