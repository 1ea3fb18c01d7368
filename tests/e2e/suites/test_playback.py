"""An accepted request: the window, the video at the start position, closing."""

import os
import shutil
import signal
import socket
import tempfile
import unittest

from rig.harness import (BAND_COLOUR, CLIP_SECONDS, HINT_COLOUR, TITLE, DisplayTestCase, QuickProbe, colour_near,
                         holds_for, make_display, wait_for_value, wait_until)


class PlaybackTest(DisplayTestCase):

    def first_second_shown(self, window, timeout=15):
        """The first second of the clip that appears in the video area."""
        return wait_for_value(lambda: self.second_on_screen(window), timeout=timeout, interval=0.02,
                              what="a video frame")

    def test_window_opens_in_front_and_plays_from_the_start_position(self):
        # Another application is active when the helper starts.
        other = QuickProbe(self.display)
        self.addCleanup(other.stop)
        other_window = wait_until(lambda: self.display.windows_of(other.pid), what="the other window")[0]
        self.display.activate(other_window)
        wait_until(lambda: self.display.active_window() == other_window, what="the other application to be active")

        helper = self.launch(self.request(time_value=5.2))
        window = self.player_window(helper)
        self.assertEqual(self.display.title(window), TITLE)
        x, y, width, height = self.display.client_rect(window)
        self.assertEqual((width, height), (900, 560))
        self.expect_placed_as_new_windows_are((x, y, width, height))
        wait_until(lambda: self.display.active_window() == window, what="the player window to become active")

        self.assertIn(self.first_second_shown(window), (5, 6))
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 7, timeout=10, what="playback to advance")

        # The band above the video, its hint and the route picker.
        self.assertTrue(colour_near(self.display.pixel(x + 450, y + 3), BAND_COLOUR, 3))
        self.assertTrue(colour_near(self.display.pixel(x + 830, y + 25), BAND_COLOUR, 3))
        self.assertTrue(self.display.region_has(x + 16, y + 12, 260, 24, HINT_COLOUR, 24), "the hint is drawn")
        self.assertTrue(self.display.region_has(x + 842, y + 6, 44, 38, (240, 240, 240), 30), "the picker is drawn")

        fetches = [line for line in self.server.requests() if '"GET /colours.mp4 ' in line]
        self.assertTrue(fetches, "the server saw the fetch")
        self.assertTrue(all(" 200 " in line or " 206 " in line for line in fetches), fetches)
        self.close_and_expect_clean_exit(helper, window)

    def test_negative_time_plays_from_the_beginning(self):
        helper = self.launch(self.request(time_value=-5))
        window = self.player_window(helper)
        self.assertIn(self.first_second_shown(window), (0, 1))
        self.close_and_expect_clean_exit(helper, window)

    def test_keyboard_pauses_seeks_and_resumes(self):
        helper = self.launch(self.request(time_value=2))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 3, what="playback")
        self.display.activate(window)
        self.display.keys("space")
        # Paused: the picture stops changing.
        paused_at = wait_for_value(lambda: self.second_on_screen(window), what="a frame")
        self.assertTrue(holds_for(lambda: self.second_on_screen(window) == paused_at, 1.5), "stays paused")
        # The right arrow seeks five seconds ahead, still paused.
        self.display.keys("Right")
        wait_until(lambda: (self.second_on_screen(window) or 0) >= paused_at + 4, what="the seek")
        seeked_to = self.second_on_screen(window)
        self.display.keys("space")
        wait_until(lambda: (self.second_on_screen(window) or 0) > seeked_to, what="playback to resume")
        self.close_and_expect_clean_exit(helper, window)

    def test_playback_goes_on_while_the_window_is_hidden(self):
        # Minimised, or left on another workspace: the display stops asking
        # the window for frames. The sound plays on, as in any player, and
        # the picture must pick it up again when the window is back.
        helper = self.launch(self.request(time_value=2))
        window = self.player_window(helper)
        self.expect_playback_to_go_on_while_hidden(window)
        # The keyboard still reaches the player.
        self.display.activate(window)
        self.display.keys("space")
        paused_at = wait_for_value(lambda: self.second_on_screen(window), what="a frame")
        self.assertTrue(holds_for(lambda: self.second_on_screen(window) == paused_at, 1.5), "pauses")
        self.close_and_expect_clean_exit(helper, window)

    def test_a_resized_window_keeps_its_layout_after_full_screen(self):
        # Where the toolkit draws the title bar (GNOME), leaving full screen
        # for the first time after the user had resized the window once left
        # its content shrunk into a corner, about one window in eight; twelve
        # windows show it.
        for attempt in range(12):
            with self.subTest(attempt=attempt):
                helper = self.launch(self.request(time_value=1))
                window = self.player_window(helper)
                wait_until(lambda: self.second_on_screen(window) is not None, what="playback")
                self.display.resize(window, 1100, 640)
                wait_until(lambda: self.display.client_rect(window)[2:] == (1100, 640), what="the resize")
                self.expect_laid_out_at_its_size(window)
                # Played on a while, as a person watches before going full screen.
                x, y, width, height = self.display.client_rect(window)
                wait_until(lambda: not self.display.region_has(x + 300, y + height - 40, 300, 24, (240, 240, 240), 20),
                           timeout=10, what="the control bar to hide")
                self.display.activate(window)
                self.display.keys("f")
                wait_until(lambda: self.display.is_fullscreen(window), what="full screen")
                # The band gone, as a person sees it. (Reading the screen here,
                # as test_letterbox does, is also what made the fault show most
                # often.)
                def band_gone():
                    full_x, full_y, full_width, _ = self.display.client_rect(window)
                    row = self.display.region(full_x, full_y + 25, full_width, 1)
                    return not colour_near(tuple(row[450 * 3:450 * 3 + 3]), BAND_COLOUR, 3)

                wait_until(band_gone, what="the video over the whole screen")
                self.display.keys("Escape")
                wait_until(lambda: not self.display.is_fullscreen(window), what="leaving full screen")
                self.expect_laid_out_at_its_size(window)
                self.close_and_expect_clean_exit(helper, window)

    def test_end_of_media_keeps_the_last_frame(self):
        helper = self.launch(self.request(time_value=CLIP_SECONDS - 1.5))
        window = self.player_window(helper)
        wait_until(lambda: self.second_on_screen(window) == CLIP_SECONDS - 1, what="the last second")
        # After the end the window stays, showing the last frame.
        self.assertTrue(holds_for(lambda: helper.alive() and self.second_on_screen(window) == CLIP_SECONDS - 1, 2.5))
        self.close_and_expect_clean_exit(helper, window)

    def test_start_past_the_end_opens_the_window_and_stays(self):
        helper = self.launch(self.request(time_value=1e300))
        window = self.player_window(helper)
        x, y, width, height = self.display.client_rect(window)
        cx, cy = self.video_centre(window)

        def last_frame_or_glyph():
            if self.second_on_screen(window) == CLIP_SECONDS - 1:
                return True
            return self.display.region_has(cx - 40, cy - 40, 80, 80, (150, 150, 150), 12)

        wait_until(last_frame_or_glyph, timeout=15, what="the last frame or the failure glyph")
        self.assertTrue(holds_for(helper.alive, 1.5), "the helper stays")
        self.close_and_expect_clean_exit(helper, window)

    def test_media_that_cannot_load_shows_the_failure_glyph(self):
        helper = self.launch(self.request(path="missing.mp4", time_value=0))
        window = self.player_window(helper)
        cx, cy = self.video_centre(window)
        wait_until(lambda: self.display.region_has(cx - 40, cy - 40, 80, 80, (150, 150, 150), 12),
                   what="the failure glyph")
        self.assertTrue(any('"GET /missing.mp4 ' in line and " 404 " in line for line in self.server.requests()))
        self.assertTrue(holds_for(helper.alive, 1.5), "the window stays open")
        self.close_and_expect_clean_exit(helper, window)

    def test_termination_from_outside_ends_cleanly(self):
        helper = self.launch(self.request(time_value=1))
        window = self.player_window(helper)
        wait_until(lambda: self.second_on_screen(window) is not None, what="playback")
        helper.process.send_signal(signal.SIGTERM)
        self.assertEqual(helper.wait(timeout=10), 0)
        self.assertEqual(helper.output, b"")

    def test_resizing_keeps_the_band_and_pins_the_picker(self):
        helper = self.launch(self.request(time_value=1))
        window = self.player_window(helper)
        self.display.resize(window, 1100, 700)
        wait_until(lambda: self.display.client_rect(window)[2:] == (1100, 700), what="the resize")
        self.expect_laid_out_at_its_size(window)
        wait_until(lambda: self.second_on_screen(window) is not None, what="video in the resized view")
        self.close_and_expect_clean_exit(helper, window)


class TilingTest(DisplayTestCase):
    """sway as its users run it, tiling: the window does not get the size it
    asks for but the tile the compositor gives it, the whole output at first
    and half of it once another window opens beside it."""

    display_kinds = ("wayland",)
    display_kind_reason = "sway tiles; the other displays place windows at the size they ask for"

    @classmethod
    def make_test_display(cls):
        display = make_display()
        display.tiling = True
        return display

    def test_the_window_lays_itself_out_in_the_tile_it_is_given(self):
        helper = self.launch(self.request(time_value=3))
        window = self.player_window(helper)
        wait_until(lambda: self.display.client_rect(window) == (0, 0, self.display.width, self.display.height),
                   what="the window to fill the output")
        self.expect_laid_out_at_its_size(window)
        first = wait_for_value(lambda: self.second_on_screen(window), timeout=15, what="a video frame")
        self.assertIn(first, (3, 4))

        other = QuickProbe(self.display)
        self.addCleanup(other.stop)
        wait_until(lambda: self.display.client_rect(window)[2] <= self.display.width // 2 + 1,
                   what="the tile to be split with the other window")
        self.expect_laid_out_at_its_size(window)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= first + 2, timeout=10,
                   what="playback to go on in the narrower tile")
        self.close_and_expect_clean_exit(helper, window)


class WindowBuffersTest(DisplayTestCase):
    """On Wayland with Mesa's software GL, each buffer the window draws into is
    a shared-memory file of the window's size (1.9 MiB at 900x560), which Mesa
    keeps until that size changes. The window swaps between two; one more made
    in a race stays for the whole playback."""

    display_kinds = ("wayland",)
    display_kind_reason = ("sway keeps the buffer it shows while it waits for a configure's ack, "
                           "which is what the race needs")

    def window_buffers(self, helper):
        with open("/proc/%d/maps" % helper.pid) as maps:
            return sum(1 for line in maps if "memfd:mesa-shared" in line)

    def test_the_window_maps_with_two_buffers_and_keeps_no_more_than_mpv(self):
        helper = self.launch(self.request(time_value=2))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 4, what="playback")
        self.assertEqual(self.window_buffers(helper), 2, "after the map")

        for _ in range(3):
            other = QuickProbe(self.display)
            self.addCleanup(other.stop)   # should a wait below fail; stopping twice does nothing
            other_window = wait_until(lambda: self.display.windows_of(other.pid), what="the other window")[0]
            wait_until(lambda: self.display.active_window() == other_window, what="the other window to be active")
            other.stop()
            wait_until(lambda: self.display.active_window() == window, what="the player to be active again")
        shown = self.second_on_screen(window) or 0
        wait_until(lambda: (self.second_on_screen(window) or 0) >= shown + 2, what="playback to go on")
        # A change of focus that reaches the window while it draws a frame
        # makes that frame go out before the ack, and the next one needs a
        # third buffer: mpv's window has three after the same steps. Not more.
        self.assertLessEqual(self.window_buffers(helper), 3, "after focus went away and came back")
        self.close_and_expect_clean_exit(helper, window)


class WaylandUnreachableTest(DisplayTestCase):
    """A desktop that names a Wayland display nobody answers on: the helper
    still opens its window, on X11."""

    display_kinds = ("x11",)
    display_kind_reason = "the fallback is to X11"

    def test_a_dead_wayland_display_falls_back_to_x11(self):
        directory = tempfile.mkdtemp(prefix="tormalune-wayland-")
        self.addCleanup(shutil.rmtree, directory)
        # What a crashed compositor leaves: the socket file, with no one listening.
        stale = os.path.join(directory, "wayland-stale")
        left_behind = socket.socket(socket.AF_UNIX)
        left_behind.bind(stale)
        left_behind.close()
        for name, wayland_display in (("no socket", "tormalune-no-such-display"), ("stale socket", stale)):
            with self.subTest(name):
                env = self.display.env(WAYLAND_DISPLAY=wayland_display, XDG_SESSION_TYPE="wayland",
                                       XDG_RUNTIME_DIR=directory)
                helper = self.launch(self.request(time_value=2), env=env)
                window = self.player_window(helper)
                self.assertEqual(self.display.title(window), TITLE)
                wait_until(lambda: (self.second_on_screen(window) or 0) >= 3, what="playback on X11")
                self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
