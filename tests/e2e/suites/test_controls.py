"""The floating controls as a person sees them: they come with the pointer
and with the keyboard, follow playback while up, and go when idle without
leaving their picture behind on the video.

The bar is 640 by 44 points, centred, 14 points above the bottom of the
900 by 560 window (window coordinates below).
"""

import unittest

from rig.harness import CLIP_SECONDS, DisplayTestCase, colour_near, wait_until
import clips  # after harness, which puts the scripts on the path

# Bar background, clear of its buttons, text and the slider's track.
BAR_POINT = (450, 505)
# Where the pointer rests on the bar: its top edge, away from every sample.
ON_BAR = (700, 505)
# Over the video, away from the bar and from the video's centre.
OVER_VIDEO = (250, 180)
# The elapsed time, at the bar's left.
ELAPSED = (178, 512, 56, 24)


class ControlsTest(DisplayTestCase):

    def window_origin(self, window):
        x, y, _, _ = self.display.client_rect(window)
        return x, y

    def bar_state(self, window):
        """"shown", "hidden" (the video where the bar was) or None (neither:
        a ghost, or the video changing its second between the two reads)."""
        x, y = self.window_origin(window)
        video = self.display.pixel(*self.video_centre(window))
        at_bar = self.display.pixel(x + BAR_POINT[0], y + BAR_POINT[1])
        if video is None or at_bar is None:
            return None
        second = clips.nearest_second(video, CLIP_SECONDS)
        if second is not None and colour_near(at_bar, video, 12):
            return "hidden"
        # The bar is nearly opaque and dark: a video colour shows through only a little.
        if all(channel < 70 for channel in at_bar) and not colour_near(at_bar, video, 30):
            return "shown"
        return None

    def wait_for_bar(self, window, state, what, timeout=10):
        wait_until(lambda: self.bar_state(window) == state, timeout=timeout, interval=0.1, what=what)

    def elapsed_text(self, window):
        """Where the elapsed time's light text lies: the bar lets a little of
        the video through, so its other pixels change with the video."""
        x, y = self.window_origin(window)
        data = self.display.region(x + ELAPSED[0], y + ELAPSED[1], ELAPSED[2], ELAPSED[3])
        return frozenset(index for index in range(0, len(data) - 2, 3) if min(data[index:index + 3]) > 160)

    def move_pointer(self, window, point):
        x, y = self.window_origin(window)
        self.display.pointer_move(x + point[0], y + point[1])

    def test_the_controls_come_with_the_pointer_and_the_keyboard_and_leave_no_trace(self):
        helper = self.launch(self.request(time_value=1))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 2, timeout=15, what="playback")
        # Nothing moves: the controls go, and the video is drawn where they were.
        self.display.pointer_move(0, 0)
        self.wait_for_bar(window, "hidden", "the controls to go with nothing left of them")

        # The pointer over the video brings them.
        self.move_pointer(window, OVER_VIDEO)
        self.wait_for_bar(window, "shown", "the controls to come with the pointer", timeout=5)
        # Resting on the bar keeps them, and they follow playback meanwhile.
        self.move_pointer(window, ON_BAR)
        elapsed = self.elapsed_text(window)
        self.assertTrue(elapsed, "the elapsed time is drawn")
        # A digit that changes moves many pixels; the video behind moves one or two at the glyphs' edges.
        wait_until(lambda: len(self.elapsed_text(window) ^ elapsed) >= 5, timeout=5, what="the elapsed time to move on")
        self.assertEqual(self.bar_state(window), "shown")

        # Left over the video, the pointer still: they go again, without a trace.
        self.move_pointer(window, OVER_VIDEO)
        self.wait_for_bar(window, "hidden", "the controls to go once the pointer is idle")
        # Still none when the video's colour changes under where they were.
        shown_second = self.second_on_screen(window)
        wait_until(lambda: (self.second_on_screen(window) or 0) > (shown_second or 0), what="the next second")
        self.wait_for_bar(window, "hidden", "the video to be drawn where the controls were", timeout=3)

        # A key brings them too (Up: the volume, already full).
        self.display.activate(window)
        self.display.keys("Up")
        self.wait_for_bar(window, "shown", "the controls to come with a key", timeout=5)
        self.wait_for_bar(window, "hidden", "the controls to go after the key")
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
