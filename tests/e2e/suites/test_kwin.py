"""The player on KWin, Plasma's compositor, as a native Wayland client.

KWin is not wlroots: it places windows its own way, offers server-side
decorations, announces fractional scaling, and minimises windows rather than
moving them to another workspace. With no input devices here (see
rig/kwin.py), what is checked is what shows: the whole window, playing from
the start position, its picture coming back after a minimise, its pixels at
an output scale of 2, and a clean end whenever KWin closes it.
"""

from rig.harness import DisplayTestCase
from suites import test_hidpi  # the module, not its classes: they would run here too


class KWinCase(DisplayTestCase):

    display_kinds = ("kwin",)
    display_kind_reason = "it needs Plasma's compositor"


class PlayerOnKWinTest(KWinCase):

    def test_plays_from_the_start_position_and_ends_when_kwin_closes_it(self):
        helper = self.launch(self.request(time_value=5.2))
        window = self.player_window(helper)
        self.expect_whole_window_playing(window, 5)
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
        self.expect_playback_to_go_on_while_hidden(window, what="minimised")
        self.close_and_expect_clean_exit(helper, window)


class KWinOutputScaleTest(test_hidpi.WaylandOutputScaleTest):
    """An output of scale 2 on KWin: the layout in points, the video in device pixels."""

    display_kinds = ("kwin",)
    display_kind_reason = KWinCase.display_kind_reason


if __name__ == "__main__":
    import unittest
    unittest.main()
