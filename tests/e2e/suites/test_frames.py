"""How often the window draws, counted from outside it.

Every frame draws the whole window again, the video included; with software
GL that is most of what playing costs. So the window draws when the video
has a new frame or something on it changes for a person, and not because
something unseen animates. Counted from outside: on X11 from the server's
damage reports, one per frame a software GL swap puts into the window; on
Wayland from the compositor's frames that have damage, the window being all
its output shows.
"""

import unittest

from doubles import faultserver
from rig.harness import DisplayTestCase, certificate, wait_until

# The test clip's frame rate.
VIDEO_FPS = 30
# The loading indicator's steps a second.
INDICATOR_STEPS = 10


def most_in_one_second(frames):
    """The most frames in any one second of `frames` (times, in order)."""
    return max((sum(1 for other in frames[index:] if other < frame + 1.0) for index, frame in enumerate(frames)),
               default=0)


class FramesTest(DisplayTestCase):

    def test_playing_draws_a_frame_for_each_video_frame_from_the_first_one(self):
        helper = self.launch(self.request(time_value=4))
        window = self.player_window(helper)
        # From the window's first moment: loading, the first frame, playing.
        frames = self.display.frames_drawn(window, 3)
        self.assertGreater(len(frames), 2 * VIDEO_FPS, "the video is drawn as it plays")
        # The video's own frames, and a few more for the indicator's last
        # steps and the labels; not two more for each of them.
        self.assertLessEqual(most_in_one_second(frames), VIDEO_FPS + 8, frames)
        self.close_and_expect_clean_exit(helper, window)

    def test_without_a_hardware_decoder_the_video_plays_as_it_does_in_software(self):
        # Hardware decoding is asked for wherever the helper plays. Here no
        # GPU answers: Mesa's software GL has no dma-buf import, so libmpv's
        # VA-API interop refuses before VA-API is opened; and VA-API's driver
        # is named after one that is not installed, as on a machine whose
        # driver is missing. On X11 also through EGL, the path a machine with
        # a GPU takes (X11GlChoice). Each way the frames come as in software,
        # from the first one, and no failure is shown.
        cases = [("no VA-API driver", {"LIBVA_DRIVER_NAME": "tormalune-missing"})]
        if self.display.kind == "x11":
            cases.append(("EGL on X11, no VA-API driver",
                          {"LIBVA_DRIVER_NAME": "tormalune-missing", "QT_XCB_GL_INTEGRATION": "xcb_egl"}))
        for name, env in cases:
            with self.subTest(name):
                helper = self.launch(self.request(time_value=4), env=self.display.env(**env))
                window = self.player_window(helper)
                frames = self.display.frames_drawn(window, 3)
                self.assertGreater(len(frames), 2 * VIDEO_FPS, "the video is drawn as it plays")
                self.assertLessEqual(most_in_one_second(frames), VIDEO_FPS + 8, frames)
                second = self.second_on_screen(window)
                self.assertIsNotNone(second, "a frame of the video is on the screen, not the failure glyph")
                self.assertGreaterEqual(second, 5)
                self.close_and_expect_clean_exit(helper, window)

    def test_a_paused_window_stops_drawing(self):
        helper = self.launch(self.request(time_value=2))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 3, what="playback")
        self.display.activate(window)
        self.display.keys("space")
        # The controls come up and stay while paused; once they are up,
        # nothing on the window changes, so nothing is drawn.
        wait_until(lambda: not self.display.frames_drawn(window, 1), timeout=10, interval=0,
                   what="the paused window to stop drawing")
        self.close_and_expect_clean_exit(helper, window)

    def test_loading_draws_only_the_indicators_steps(self):
        cert, key = certificate()
        # Takes the connection and never answers: loading for good.
        with faultserver.FaultServer("silent", cert, key) as server:
            helper = self.launch('{"url": "%s", "time": 0}' % server.url("slow.mp4"))
            window = self.player_window(helper)
            frames = self.display.frames_drawn(window, 2.5)
            # Past the window's first few frames, as it is mapped and shown.
            frames = [frame for frame in frames if frame >= frames[0] + 0.5]
            self.assertGreaterEqual(len(frames), INDICATOR_STEPS, "the indicator turns")
            self.assertLessEqual(most_in_one_second(frames), INDICATOR_STEPS + 3, frames)
            self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
