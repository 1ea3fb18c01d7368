"""At a device pixel ratio of 2: the layout keeps its points, the video its pixels.

Twice: with Qt's own scale factor (QT_SCALE_FACTOR=2, on X11 and Wayland),
and on a Wayland output of scale 2. The clip is as wide as the video area in
device pixels, 1800, made of one-pixel columns, alternately black and white:
drawn at full resolution they stay apart; drawn at half and stretched they
would pair up or blur to grey.
"""

import os
import subprocess
import unittest

from rig.harness import (BAND_COLOUR, DISPLAY_KIND, WWW, DisplayTestCase, colour_near, fixtures_made_alone,
                         make_display, wait_until)
import clips  # after harness, which puts the scripts on the path

STRIPES_WIDTH, STRIPES_HEIGHT = 1800, 1012


def stripes_clip():
    path = os.path.join(WWW, "stripes-1800.mp4")
    with fixtures_made_alone():
        if os.path.exists(path):
            return path
        temporary = clips.temporary_name_for(path)
        # Lossless, so that the columns reach the player as they were made.
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "nullsrc=s=%dx%d:r=30,geq=lum='mod(X,2)*255':cb=128:cr=128" % (STRIPES_WIDTH, STRIPES_HEIGHT),
                        "-t", "30", "-c:v", "libx264", "-qp", "0", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                        "-movflags", "+faststart", temporary], check=True)
        os.replace(temporary, path)
    return path


class DoubleDensityCase(DisplayTestCase):
    """Shared by the two ways of doubling: `ratio` device pixels per point."""

    ratio = 2
    extra_env = {}

    def launch_at_double_density(self):
        stripes_clip()
        helper = self.launch(self.request(path="stripes-1800.mp4", time_value=1),
                             env=self.display.env(**self.extra_env))
        return helper, self.player_window(helper)

    def device(self, window):
        """The window's content at device resolution: (width, height, pixels)."""
        return self.display.device_region(*self.display.client_rect(window))

    def check_layout_and_video(self, helper, window, close=True):
        r = self.ratio

        def drawn():
            """(size, band at 25 and 48 points, video columns apart) as drawn now."""
            width, height, pixels = self.device(window)

            def green(x, y):
                return pixels[(y * width + x) * 3 + 1]

            def at(x, y):
                index = (y * width + x) * 3
                return tuple(pixels[index:index + 3])

            if width != 900 * r:
                return (width, height), False, False
            band = colour_near(at(450 * r, 25 * r), BAND_COLOUR, 3) and colour_near(at(450 * r, 48 * r), BAND_COLOUR, 3)
            # The video, 255 points down: every column apart from its neighbours.
            row = (50 + 255) * r
            values = [green(x, row) for x in range(300 * r, 300 * r + 200)]
            apart = all(abs(values[i] - values[i + 1]) > 120 for i in range(len(values) - 1))
            return (width, height), band, apart

        expected = ((900 * r, 560 * r), True, True)
        try:
            wait_until(lambda: drawn() == expected, timeout=20, what="the window drawn at %d pixels per point" % r)
        except AssertionError:
            self.assertEqual(drawn(), expected, "(device size, the band 50 points high, one-pixel video columns)")
        if close:
            self.close_and_expect_clean_exit(helper, window)


class QtScaleFactorTest(DoubleDensityCase):
    extra_env = {"QT_SCALE_FACTOR": "2"}
    # On GNOME the rig finds the content inside Qt's own title bar by that
    # bar's size at scale 1 (rig/gnome.py); Qt's scaling is the same everywhere.
    display_kinds = ("x11", "wayland")

    @classmethod
    def make_test_display(cls):
        return make_display(width=2400, height=1600)

    def test_layout_in_points_and_video_in_device_pixels(self):
        helper, window = self.launch_at_double_density()
        self.check_layout_and_video(helper, window)


class WaylandOutputScaleTest(DoubleDensityCase):

    display_kinds = ("wayland",)
    display_kind_reason = "an output scale is Wayland's"

    @classmethod
    def make_test_display(cls):
        return make_display(width=1400, height=900, scale=2)

    def test_layout_in_points_and_video_in_device_pixels(self):
        helper, window = self.launch_at_double_density()
        self.check_layout_and_video(helper, window)


class WaylandOutputsOfTwoScalesTest(DoubleDensityCase):
    """A laptop's panel at scale 1 and an external monitor at scale 2 beside
    it: the window moved to the monitor is drawn again at the monitor's
    density, its video at full device resolution, and at the panel's once
    moved back."""

    display_kinds = ("wayland",)
    display_kind_reason = "an output scale is Wayland's"

    def test_moved_between_outputs_it_draws_at_each_ones_density(self):
        panel = self.display.outputs()[0]["name"]
        monitor = self.display.add_output(1400, 900, scale=2)
        self.display.focus_output(panel)
        helper, window = self.launch_at_double_density()
        self.assertEqual(self.display.output_of(window), panel)

        def at_the_panels_density():
            x, y, _, _ = self.display.client_rect(window)
            device_width, device_height, _ = self.device(window)
            return ((device_width, device_height) == (900, 560) and
                    colour_near(self.display.pixel(x + 450, y + 25), BAND_COLOUR, 3))

        wait_until(at_the_panels_density, timeout=20, what="the window drawn on the panel")
        self.display.move_to_output(window, monitor)
        wait_until(lambda: self.display.output_of(window) == monitor, what="the window on the monitor")
        self.check_layout_and_video(helper, window, close=False)
        self.display.move_to_output(window, panel)
        wait_until(lambda: self.display.output_of(window) == panel, what="the window back on the panel")
        wait_until(at_the_panels_density, timeout=20, what="the window drawn on the panel again")
        self.close_and_expect_clean_exit(helper, window)


@unittest.skipUnless(DISPLAY_KIND == "wayland", "an output scale is Wayland's")
class WaylandFractionalScaleTest(DisplayTestCase):
    """An output at 150 %, as many Plasma and GNOME desktops are set. Qt 6.4
    has no fractional scaling of its own: it draws at 2 and the compositor
    scales the window down, so the video cannot keep its pixels here. What
    must hold is the window: its size in points, the band, the video playing
    from the start position, and the floating controls over it."""

    @classmethod
    def make_test_display(cls):
        return make_display(width=1600, height=1000, scale=1.5)

    def test_window_in_points_plays_and_shows_its_controls(self):
        helper = self.launch(self.request(time_value=3))
        window = self.player_window(helper)
        x, y, width, height = self.display.client_rect(window)
        self.assertEqual((width, height), (900, 560))
        self.assertEqual(self.display.device_region(x, y, width, height)[:2], (1350, 840))

        first = wait_until(lambda: self.second_on_screen(window), timeout=15, what="a video frame")
        self.assertIn(first, (3, 4))
        wait_until(lambda: (self.second_on_screen(window) or 0) >= first + 2, timeout=10, what="playback to advance")
        self.assertTrue(colour_near(self.display.pixel(x + 450, y + 25), BAND_COLOUR, 3), "the band")

        # The control bar, up for the first seconds, goes; the pointer over
        # the video brings it back over the video's lower edge.
        bar = (x + 300, y + height - 40, 300, 24)
        wait_until(lambda: not self.display.region_has(*bar, (240, 240, 240), tolerance=20), timeout=10,
                   what="the control bar to hide")
        self.display.pointer_move(x + width // 2, y + height // 2)
        self.display.pointer_move(x + width // 2 + 20, y + height // 2 + 10)
        wait_until(lambda: self.display.region_has(*bar, (240, 240, 240), tolerance=20), timeout=5,
                   what="the control bar")
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
