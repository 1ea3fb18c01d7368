"""The bars beside a video that is not the shape of its place.

The player fills its frame with the window's colour before the video goes
in, and paints black only the bars beside the video. Seen from outside, the
bars must meet the video and the band with no line of the wrong colour in
between: windowed, after a resize, filling the screen and back, for a clip
narrower and one wider than its place. And the band keeps its colour from the
first frame on, while the fill changes hands.
"""

import time

from rig.harness import BAND_COLOUR, DisplayTestCase, colour_clip, colour_near, wait_until

BLACK = (0, 0, 0)
BAND_POINTS = 50

# name, width, height: narrower than the place (bars at the sides) and wider
# (bars above and below).
CLIPS = [("narrow-480x360.mp4", 480, 360), ("wide-640x200.mp4", 640, 200)]


def runs(pixels):
    """`pixels` as runs of kinds: [(kind, length)], kind "black", "band" or "video"."""
    found = []
    for pixel in pixels:
        kind = ("black" if colour_near(pixel, BLACK, 3) else "band" if colour_near(pixel, BAND_COLOUR, 3)
                else "video")
        if found and found[-1][0] == kind:
            found[-1][1] += 1
        else:
            found.append([kind, 1])
    return [tuple(run) for run in found]


def bars_then_video(line, bar):
    """Whether `line` is a black bar of about `bar` pixels, the video, and
    another such bar, with nothing else anywhere (no bars: the video alone)."""
    found = runs(line)
    if bar < 1:
        return [kind for kind, _ in found] == ["video"]
    return ([kind for kind, _ in found] == ["black", "video", "black"] and abs(found[0][1] - bar) <= 1 and
            abs(found[2][1] - bar) <= 1)


class LetterboxTest(DisplayTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for name, width, height in CLIPS:
            colour_clip(name, size="%dx%d" % (width, height))

    def drawn_right(self, window, clip, band):
        """Whether the window shows the band (if `band`) down to its last row,
        and the bars black up to the video, along the lines through the
        video's centre, in one picture of the window."""
        x, y, width, height = self.display.client_rect(window)
        pixels = self.display.region(x, y, width, height)

        def at(px, py):
            index = (py * width + px) * 3
            return tuple(pixels[index:index + 3])

        top = BAND_POINTS if band else 0
        place_width, place_height = width, height - top
        _, clip_width, clip_height = clip
        scale = min(place_width / clip_width, place_height / clip_height)
        side_bar = (place_width - clip_width * scale) / 2
        end_bar = (place_height - clip_height * scale) / 2
        middle_x, middle_y = width // 2, top + place_height // 2
        return ((not band or all(colour_near(at(middle_x, row), BAND_COLOUR, 3) for row in range(top))) and
                bars_then_video([at(column, middle_y) for column in range(width)], side_bar) and
                bars_then_video([at(middle_x, row) for row in range(top, height)], end_bar))

    def check(self, window, clip, band, what):
        # The floating controls cover part of the video until they hide.
        wait_until(lambda: self.drawn_right(window, clip, band), timeout=15, what="%s: band, bars and video" % what)

    def test_bars_meet_the_video_and_the_band_windowed_resized_and_filling_the_screen(self):
        for clip in CLIPS:
            with self.subTest(clip=clip[0]):
                helper = self.launch(self.request(path=clip[0], time_value=2))
                window = self.player_window(helper)
                self.check(window, clip, True, "windowed")
                self.display.resize(window, 1100, 640)
                wait_until(lambda: self.display.client_rect(window)[2:] == (1100, 640), what="the resize")
                self.check(window, clip, True, "resized")
                self.display.activate(window)
                self.display.keys("f")
                wait_until(lambda: self.display.is_fullscreen(window), what="full screen")
                self.check(window, clip, False, "filling the screen")
                self.display.keys("Escape")
                wait_until(lambda: not self.display.is_fullscreen(window), what="leaving full screen")
                self.check(window, clip, True, "back in the window")
                self.close_and_expect_clean_exit(helper, window)

    def test_the_band_keeps_its_colour_from_its_first_frame_while_the_video_starts(self):
        helper = self.launch(self.request(time_value=3))
        window = self.player_window(helper)
        x, y, _, _ = self.display.client_rect(window)
        wait_until(lambda: colour_near(self.display.pixel(x + 450, y + 48), BAND_COLOUR, 3), what="the band")
        # Through loading, the first frame and the first seconds of playing,
        # as often as the display can be read.
        seen = []
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            seen.append(self.display.pixel(x + 450, y + 48))
        self.assertTrue(all(colour_near(pixel, BAND_COLOUR, 3) for pixel in seen),
                        [pixel for pixel in seen if not colour_near(pixel, BAND_COLOUR, 3)][:5])
        self.assertIsNotNone(self.second_on_screen(window), "the video plays below")
        self.close_and_expect_clean_exit(helper, window)
