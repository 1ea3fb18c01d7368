"""The player on weston, the reference Wayland compositor, with no input
devices at all: a compositor that announces no seat (weston's headless
backend; a kiosk; a screen that only shows) must still get the whole window,
playing, and a clean end."""

import signal

from harness import BAND_COLOUR, HINT_COLOUR, TITLE, DisplayTestCase, colour_near, wait_for_value, wait_until


class SeatlessWestonTest(DisplayTestCase):

    display_kinds = ("weston",)
    display_kind_reason = "it needs a compositor with no seat"

    def test_plays_from_the_start_position_and_ends_on_termination(self):
        helper = self.launch(self.request(time_value=5.2))
        window = self.player_window(helper)
        self.assertEqual(self.display.title(window), TITLE)
        self.assertEqual(self.display.app_id(window), "tormalune-airplay")
        x, y, width, height = self.display.client_rect(window)
        self.assertEqual((width, height), (900, 560))

        first = wait_for_value(lambda: self.second_on_screen(window), timeout=15, interval=0.02, what="a video frame")
        self.assertIn(first, (5, 6))
        wait_until(lambda: (self.second_on_screen(window) or 0) >= first + 2, timeout=10, what="playback to advance")

        # The band with its hint (a text item, which is what needed a seat) and the picker.
        band = self.display.region(x, y, width, 50)

        def pixel(px, py):
            start = (py * width + px) * 3
            return tuple(band[start:start + 3])

        self.assertTrue(colour_near(pixel(450, 3), BAND_COLOUR, 3))
        self.assertTrue(any(colour_near(pixel(px, py), HINT_COLOUR, 24) for px in range(16, 276) for py in range(12, 36)),
                        "the hint is drawn")
        self.assertTrue(any(colour_near(pixel(px, py), (240, 240, 240), 30) for px in range(842, 886)
                            for py in range(6, 44)), "the picker is drawn")

        helper.process.send_signal(signal.SIGTERM)
        self.assertEqual(helper.wait(timeout=10), 0)
        self.assertEqual(helper.output, b"")
