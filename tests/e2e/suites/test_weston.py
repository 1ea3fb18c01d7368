"""The player on weston, the reference Wayland compositor, with no input
devices at all: a compositor that announces no seat (weston's headless
backend; a kiosk; a screen that only shows) must still get the whole window,
playing, and a clean end."""

import signal

from rig.harness import DisplayTestCase


class SeatlessWestonTest(DisplayTestCase):

    display_kinds = ("weston",)
    display_kind_reason = "it needs a compositor with no seat"

    def test_plays_from_the_start_position_and_ends_on_termination(self):
        helper = self.launch(self.request(time_value=5.2))
        window = self.player_window(helper)
        # The band holds the hint, a text item: what needed a seat.
        self.expect_whole_window_playing(window, 5)

        helper.process.send_signal(signal.SIGTERM)
        self.assertEqual(helper.wait(timeout=10), 0)
        self.assertEqual(helper.output, b"")
