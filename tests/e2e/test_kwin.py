"""The player on KWin, Plasma's compositor, as a native Wayland client.

KWin is not wlroots: it places windows its own way, offers server-side
decorations, announces fractional scaling, and minimises windows rather than
moving them to another workspace. With no input devices here (see kwin.py),
what is checked is what shows: the whole window, playing from the start
position, its picture coming back after a minimise, its pixels at an output
scale of 2, and a clean end whenever KWin closes it.
"""

from harness import (BAND_COLOUR, HINT_COLOUR, TITLE, DisplayTestCase, colour_near, holds_for, make_display,
                     wait_for_value, wait_until)
from test_hidpi import DoubleDensityCase


class KWinCase(DisplayTestCase):

    display_kinds = ("kwin",)
    display_kind_reason = "it needs Plasma's compositor"


class PlayerOnKWinTest(KWinCase):

    def test_plays_from_the_start_position_and_ends_when_kwin_closes_it(self):
        helper = self.launch(self.request(time_value=5.2))
        window = self.player_window(helper)
        self.assertEqual(self.display.title(window), TITLE)
        self.assertEqual(self.display.app_id(window), "tormalune-airplay")
        x, y, width, height = self.display.client_rect(window)
        self.assertEqual((width, height), (900, 560))

        first = wait_for_value(lambda: self.second_on_screen(window), timeout=15, interval=0.02, what="a video frame")
        self.assertIn(first, (5, 6))
        wait_until(lambda: (self.second_on_screen(window) or 0) >= first + 2, timeout=10, what="playback to advance")

        band = self.display.region(x, y, width, 50)

        def pixel(px, py):
            start = (py * width + px) * 3
            return tuple(band[start:start + 3])

        self.assertTrue(colour_near(pixel(450, 3), BAND_COLOUR, 3), "the band")
        self.assertTrue(any(colour_near(pixel(px, py), HINT_COLOUR, 24) for px in range(16, 276) for py in range(12, 36)),
                        "the hint is drawn")
        self.assertTrue(any(colour_near(pixel(px, py), (240, 240, 240), 30) for px in range(842, 886)
                            for py in range(6, 44)), "the picker is drawn")
        self.close_and_expect_clean_exit(helper, window)

    def test_closed_as_soon_as_it_appears(self):
        # KWin asks the window to close before it has drawn any video: the
        # load is still going on.
        helper = self.launch(self.request(time_value=3))
        window = self.player_window(helper)
        self.close_and_expect_clean_exit(helper, window)

    def test_playback_goes_on_while_minimised(self):
        # A minimised window gets no frame callbacks from KWin. The sound
        # plays on, and the picture must pick it up again when it is back.
        helper = self.launch(self.request(time_value=2))
        window = self.player_window(helper)
        last_seen = wait_for_value(lambda: self.second_on_screen(window), what="a video frame")
        self.display.hide(window)
        wait_until(lambda: self.display.is_hidden(window), what="the window to be minimised")
        self.assertTrue(holds_for(lambda: self.display.is_hidden(window), 4), "the window stays minimised")
        self.display.show(window)
        wait_until(lambda: not self.display.is_hidden(window), what="the window to be back")

        def new_second():
            second = self.second_on_screen(window)
            return second if second is not None and second > last_seen + 1 else None

        back = wait_for_value(new_second, timeout=15, interval=0.02, what="a new frame after coming back")
        self.assertGreaterEqual(back, last_seen + 3, "playback went on while the window was minimised")
        wait_until(lambda: (self.second_on_screen(window) or 0) > back, timeout=10, what="the video to move again")
        self.close_and_expect_clean_exit(helper, window)


class KWinOutputScaleTest(KWinCase, DoubleDensityCase):
    """An output of scale 2 on KWin: the layout in points, the video in device pixels."""

    @classmethod
    def make_test_display(cls):
        return make_display(width=1400, height=900, scale=2)

    def test_layout_in_points_and_video_in_device_pixels(self):
        helper, window = self.launch_at_double_density()
        self.check_layout_and_video(helper, window)


if __name__ == "__main__":
    import unittest
    unittest.main()
