"""The player on GNOME, where most Linux users meet it, as a native Wayland client.

GNOME Shell draws no decorations for Wayland clients, so the title bar and
its buttons are Qt's own, drawn into the window's buffer; a person closes,
maximises and minimises the player there. The shell's overview (the
Activities view, or the Super key) shows every window as a small picture
and asks them for frames in its own way. The other end-to-end suites run on
this display as well (see tests/e2e/CMakeLists.txt); here is what only GNOME
has.
"""

import unittest

from rig.gnome import QT_DECORATION
from rig.harness import BAND_COLOUR, DisplayTestCase, colour_near, wait_until

# The centres of the buttons in Qt's title bar, from the window's top right
# corner (its frame, decoration included): close, maximise, minimise.
CLOSE_BUTTON = (-17, 15)
MAXIMISE_BUTTON = (-40, 15)
MINIMISE_BUTTON = (-63, 15)


class GnomeCase(DisplayTestCase):

    display_kinds = ("gnome",)
    display_kind_reason = "it needs GNOME Shell"

    def title_bar_button(self, window, button):
        x, y, width, _ = self.display.client_rect(window)
        left, top, right, _ = QT_DECORATION
        return x + width + right + button[0], y - top + button[1]


class PlayerOnGnomeTest(GnomeCase):

    def test_the_close_button_of_its_title_bar_ends_it_cleanly(self):
        helper = self.launch(self.request(time_value=5.2))
        window = self.player_window(helper)
        self.expect_whole_window_playing(window, 5)
        self.display.click(*self.title_bar_button(window, CLOSE_BUTTON))
        self.assertEqual(helper.wait(timeout=10), 0)
        self.assertEqual(helper.output, b"")

    def test_maximised_from_its_title_bar_keeps_the_band_and_plays_on(self):
        helper = self.launch(self.request(time_value=2))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 3, what="playback")
        self.display.click(*self.title_bar_button(window, MAXIMISE_BUTTON))
        # The whole screen below the shell's top bar, less Qt's frame.
        wait_until(lambda: self.display.client_rect(window)[2] > 1500, what="the window to fill the screen's width")
        x, y, width, height = self.display.client_rect(window)
        self.assertGreater(height, 800)
        wait_until(lambda: colour_near(self.display.pixel(x + width // 2, y + 3), BAND_COLOUR, 3),
                   what="the band across the wider window")
        # The picker stays pinned to the right end of the band.
        self.assertTrue(self.display.region_has(x + width - 58, y + 6, 44, 38, (240, 240, 240), 30),
                        "the picker at the band's right end")
        seen = self.second_on_screen(window)
        wait_until(lambda: (self.second_on_screen(window) or 0) > seen, what="the video to play on, maximised")
        self.close_and_expect_clean_exit(helper, window)

    def test_minimised_from_its_title_bar_and_back_it_catches_up(self):
        helper = self.launch(self.request(time_value=2))
        window = self.player_window(helper)
        self.expect_playback_to_go_on_while_hidden(
            window, what="minimised", hide=lambda: self.display.click(*self.title_bar_button(window, MINIMISE_BUTTON)))
        self.close_and_expect_clean_exit(helper, window)

    def test_after_the_overview_it_plays_on(self):
        # Super opens the overview, with every window in small; Escape goes back.
        helper = self.launch(self.request(time_value=2))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 3, what="playback")
        self.display.keys("Super_L")
        wait_until(self.display.overview_shown, what="the overview")
        self.display.keys("Escape")
        wait_until(lambda: not self.display.overview_shown(), what="the overview to close")
        before = self.second_on_screen(window)
        wait_until(lambda: (self.second_on_screen(window) or 0) > before, what="the video to play on")
        self.assertEqual(self.display.active_window(), window)
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
