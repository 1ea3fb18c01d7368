"""What a person sees and hears while the video loads, buffers, stalls or fails.

Small servers on loopback answer late, stall in the middle of the file, or
fail in the ways people meet: not found, a certificate nobody trusts, bytes
that are not a video, a connection that breaks. Each state is checked on
screen and through the accessibility tree, as a screen reader hears it.
"""

import os
import tempfile
import unittest

from doubles import faultserver
from rig.harness import CLIP_SECONDS, TITLE, DisplayTestCase, certificate, colour_clip, wait_for_value, wait_until

POSITION_FILL = (0, 209, 224)
INDICATOR = (0, 209, 224)
FAILURE_GREY = (150, 150, 150)


class LoadingTest(DisplayTestCase):
    accessibility = True

    def launch_for(self, address, time_value):
        helper = self.launch('{"url": "%s", "time": %s}' % (address, time_value))
        window = self.player_window(helper)
        frame = self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)
        return helper, window, frame

    def indicator_shown(self, window):
        cx, cy = self.video_centre(window)
        return self.display.region_has(cx - 30, cy - 30, 60, 60, INDICATOR, 20)

    def glyph_shown(self, window):
        cx, cy = self.video_centre(window)
        return self.display.region_has(cx - 40, cy - 40, 80, 80, FAILURE_GREY, 12)

    def video(self, frame):
        return frame.find(role="animation", name="Video")


    def test_a_late_answer_shows_the_indicator_and_the_start_then_the_first_frame_there(self):
        cert, key = certificate()
        with faultserver.FaultServer("late", cert, key, body_path=colour_clip(), delay=4) as server:
            helper, window, frame = self.launch_for(server.url("colours.mp4"), 5)
            video = self.video(frame)
            wait_until(lambda: self.indicator_shown(window), what="the loading indicator")
            self.assertIn("busy", video.states)
            self.assertEqual(video.description, "colours.mp4, Loading")
            # The controls tell the truth from the first moment: where it will
            # start, that it is about to play, and no duration yet.
            self.assertEqual(frame.find(role="label", name="Elapsed time").text(), "0:05")
            self.assertEqual(frame.find(role="label", name="Remaining time").text(), "")
            # No place on the bar yet: it is empty, never drawn full as at the end.
            x, y, _, _ = self.display.client_rect(window)
            self.assertFalse(self.display.region_has(x + 130, y + 502, 640, 44, POSITION_FILL, 20),
                             "the position slider drawn empty while the duration is unknown")
            play = frame.find(role="push button", name="Pause")
            self.assertEqual(play.description, "Loading")
            # Then the first frame, at the start position, and the indicator goes.
            first = wait_for_value(lambda: self.second_on_screen(window), timeout=20, interval=0.02,
                                   what="the first frame")
            self.assertIn(first, (5, 6))
            wait_until(lambda: not self.indicator_shown(window) and "busy" not in video.states,
                       what="the indicator to go once frames flow")
            self.assertEqual(play.description, "")
            self.close_and_expect_clean_exit(helper, window)

    def test_a_long_stall_shows_the_indicator_then_says_so_then_recovers(self):
        cert, key = certificate()
        clip = colour_clip()
        # About a second of video, then nothing for fourteen.
        first_part = os.path.getsize(clip) * 3 // CLIP_SECONDS
        with faultserver.FaultServer("stall", cert, key, body_path=clip, cut_after=first_part, delay=14) as server:
            mark = self.accessibility_bus.event_mark()
            helper, window, frame = self.launch_for(server.url("colours.mp4"), 0)
            video = self.video(frame)
            wait_until(lambda: "busy" in video.states and self.indicator_shown(window), timeout=15,
                       what="the indicator while the data is missing")
            # After ten seconds of waiting: a short message, on screen and read out.
            wait_until(lambda: any(message in ("Waiting for the network\u2026", "Still loading\u2026")
                                   for message in self.announced(mark)), timeout=14, what="the message")
            self.assertIsNone(server.resumed, "the message came while the server still held the data back")
            # The data comes again: playback goes on, the indicator goes.
            wait_until(lambda: server.resumed is not None, timeout=15, what="the server to go on")
            shown = wait_for_value(lambda: self.second_on_screen(window), timeout=15, what="frames again")
            wait_until(lambda: (self.second_on_screen(window) or 0) > shown, what="playback to go on")
            wait_until(lambda: "busy" not in video.states and not self.indicator_shown(window),
                       what="the indicator to go")
            # The words go with their cause.
            wait_until(lambda: not [alert for alert in frame.find_all(role="notification") if "showing" in alert.states],
                       timeout=1, what="the message to go once playback went on")
            self.close_and_expect_clean_exit(helper, window)

    def test_a_failure_shows_the_glyph_and_says_why_on_screen_and_aloud(self):
        cert, key = certificate()
        clip = colour_clip()
        untrusted_directory = tempfile.mkdtemp(prefix="tormalune-untrusted-")
        self.addCleanup(lambda: [os.remove(os.path.join(untrusted_directory, name))
                                 for name in os.listdir(untrusted_directory)] and os.rmdir(untrusted_directory))
        untrusted = faultserver.self_signed_certificate(untrusted_directory)
        cases = [
            ("not found", None, "The video was not found."),
            ("certificate not trusted", ("serve", untrusted, {}), "The server\u2019s certificate is not trusted."),
            ("not a video", ("garbage", (cert, key), {}), "This is not a video."),
            ("connection lost", ("cut", (cert, key), {"cut_after": os.path.getsize(clip) // 3}),
             "The connection was lost."),
        ]
        for name, fault, sentence in cases:
            with self.subTest(name):
                mark = self.accessibility_bus.event_mark()
                if fault is None:
                    address, server = self.server.url("nothing-here.mp4"), None
                else:
                    behaviour, (certificate_file, key_file), options = fault
                    server = faultserver.FaultServer(behaviour, certificate_file, key_file, body_path=clip,
                                                     **options).__enter__()
                    address = server.url("colours.mp4")
                try:
                    helper, window, frame = self.launch_for(address, 0)
                    video = self.video(frame)
                    wait_until(lambda: self.glyph_shown(window), timeout=25, what="the failure glyph")
                    wait_until(lambda: video.description == "colours.mp4, " + sentence
                               or video.description == "nothing-here.mp4, " + sentence,
                               what="the reason in the video's description (it says %r)" % video.description)
                    self.assertNotIn("busy", video.states)
                    wait_until(lambda: sentence in self.announced(mark), what="the reason read out")
                    self.close_and_expect_clean_exit(helper, window)
                finally:
                    if server is not None:
                        server.__exit__(None, None, None)


if __name__ == "__main__":
    unittest.main()
