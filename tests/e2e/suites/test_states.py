"""The controls tell the truth in every state, and every key acts.

Failed: the glyph with one reason, a Retry button in play's place (Space and
Return press it), nothing playing behind the glyph; Retry tries again from
where playback was. Ended: Replay, and the tree says so. Quick presses of
the arrow keys all count; Home and End go to the ends. Subtitles stay above
the floating controls while they show.
"""

import os
import subprocess
import tempfile

from doubles import faultserver
from doubles import hostileserver as hs
from rig.harness import (CLIP_SECONDS, FIXTURES, TITLE, DisplayTestCase, certificate, colour_clip, colour_near,
                         fixtures_made_alone, holds_for, wait_for_value, wait_until)

import clips  # noqa: E402 (on the path once harness is imported)

FAILURE_GREY = (150, 150, 150)
LONG_SECONDS = 60
SUBTITLE_GREEN = (0, 255, 0)
# The floating bar: 640 by 44 points, centred, 14 above the window's foot.
BAR = (130, 502, 640, 44)

SUBTITLES = """[Script Info]
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, \
Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, \
MarginV, Encoding
Style: Default,DejaVu Sans,36,&H0000FF00,&H0000FF00,&H0000FF00,&H00000000,1,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.00,0:00:20.00,Default,,0,0,0,,MMMMMMMM
"""


def subtitled_clip():
    """The colour clip with a subtitle in full green for its whole length, on by default."""
    path = os.path.join(FIXTURES, "www", "subtitled.mkv")
    clip = colour_clip()
    with fixtures_made_alone():
        if not os.path.exists(path):
            with tempfile.TemporaryDirectory() as directory:
                ass = os.path.join(directory, "green.ass")
                with open(ass, "w") as handle:
                    handle.write(SUBTITLES)
                subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", clip,
                                "-i", ass, "-map", "0", "-map", "1", "-c", "copy", "-c:s", "ass",
                                "-disposition:s:0", "default", path + ".part.mkv"], check=True)
            os.replace(path + ".part.mkv", path)
    return path


class StateCase(DisplayTestCase):
    accessibility = True

    def launch_for(self, address, time_value):
        helper = self.launch('{"url": "%s", "time": %s}' % (address, time_value))
        window = self.player_window(helper)
        frame = self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)
        return helper, window, frame

    def glyph_shown(self, window):
        cx, cy = self.video_centre(window)
        return self.display.region_has(cx - 40, cy - 40, 80, 80, FAILURE_GREY, 12)

    def video(self, frame):
        return frame.find(role="animation", name="Video")

    def play_button(self, frame):
        return next((button for button in frame.find_all(role="push button")
                     if button.name in ("Play", "Pause", "Replay", "Retry")), None)

    def position(self, frame):
        return frame.find(role="slider", name="Playback position")


class FailureStateTest(StateCase):

    def expect_honest_failure(self, helper, window, frame, reason):
        wait_until(lambda: self.glyph_shown(window), timeout=25, what="the failure glyph")
        video = self.video(frame)
        wait_until(lambda: video.description.endswith(", " + reason), what="the reason (%r)" % video.description)
        wait_until(lambda: getattr(self.play_button(frame), "name", None) == "Retry",
                   what="Retry in play's place (it is %r)" % getattr(self.play_button(frame), "name", None))
        position = self.position(frame)
        self.assertNotIn("enabled", position.states, "no place on the bar to show or take")
        self.assertEqual(position.description, "")
        self.assertIsNone(self.second_on_screen(window), "nothing plays behind the glyph")

    def test_every_failure_offers_retry_and_nothing_plays_behind_the_glyph(self):
        cert, key = certificate()
        untrusted_directory = tempfile.mkdtemp(prefix="tormalune-untrusted-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", untrusted_directory]))
        untrusted = faultserver.self_signed_certificate(untrusted_directory)
        errors = hs.HostileServer(cert, key).__enter__()
        self.addCleanup(errors.__exit__, None, None, None)
        errors.routes["/broken.mp4"] = hs.status(500)
        clip = colour_clip()
        cases = [
            ("not found", lambda: self.server.url("nothing-here.mp4"), None, "The video was not found."),
            ("certificate not trusted", None, ("serve", untrusted), "The server\u2019s certificate is not trusted."),
            ("not a video", None, ("garbage", (cert, key)), "This is not a video."),
            ("server error", lambda: errors.url("broken.mp4"), None, "The server refused to send the video."),
            ("unreachable", lambda: "https://127.0.0.1:9/clip.mp4", None, "The server could not be reached."),
        ]
        for name, address, fault, reason in cases:
            with self.subTest(name):
                server = None
                if fault is not None:
                    behaviour, (certificate_file, key_file) = fault
                    server = faultserver.FaultServer(behaviour, certificate_file, key_file,
                                                     body_path=clip).__enter__()
                    self.addCleanup(server.__exit__, None, None, None)
                helper, window, frame = self.launch_for(server.url("colours.mp4") if server else address(), 3)
                self.expect_honest_failure(helper, window, frame, reason)
                self.display.activate(window)
                for key in ("space", "Return"):
                    self.display.keys(key)
                    # Tried again, and failed again: never a picture, never the start of the clip.
                    self.assertTrue(holds_for(lambda: self.second_on_screen(window) is None, 2),
                                    "%s played something behind the glyph" % key)
                wait_until(lambda: self.glyph_shown(window), timeout=25, what="the glyph again")
                self.close_and_expect_clean_exit(helper, window)

    def test_retry_after_a_lost_connection_goes_on_from_where_it_was(self):
        cert, key = certificate()
        clip = colour_clip()
        server = hs.HostileServer(cert, key).__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        # About eight seconds of the clip, then the connection breaks, and
        # the player cannot ask for the rest: this server took no ranges then.
        server.routes["/colours.mp4"] = hs.cut_once_without_ranges(clip, after=os.path.getsize(clip) * 8 // CLIP_SECONDS)
        helper, window, frame = self.launch_for(server.url("colours.mp4"), 2)
        last = []
        wait_until(lambda: last.append(self.second_on_screen(window)) or self.glyph_shown(window), timeout=30,
                   interval=0.05, what="the connection to break")
        reached = max(second for second in last if second is not None)
        self.expect_honest_failure(helper, window, frame, "The connection was lost.")
        self.assertTrue(holds_for(lambda: self.second_on_screen(window) is None, 1), "nothing plays meanwhile")
        retry = self.play_button(frame)
        self.assertTrue(retry.do_action("Press"))
        first = wait_for_value(lambda: self.second_on_screen(window), timeout=20, interval=0.02,
                               what="playback again")
        self.assertGreaterEqual(first, reached - 1, "from where it was, not from the start")
        wait_until(lambda: getattr(self.play_button(frame), "name", None) == "Pause",
                   what=lambda: "the button back to Pause (it is %r, the video %r)" % (
                       getattr(self.play_button(frame), "name", None), self.video(frame).description))
        self.assertFalse(self.glyph_shown(window))
        self.close_and_expect_clean_exit(helper, window)


class KeysAndEndTest(StateCase):

    def second_on_screen(self, window):
        return clips.nearest_second(self.display.pixel(*self.video_centre(window)), LONG_SECONDS)

    def test_quick_presses_all_count_and_home_and_end_go_to_the_ends(self):
        colour_clip("colours-60.mp4", seconds=LONG_SECONDS)
        helper, window, frame = self.launch_for(self.server.url("colours-60.mp4"), 3)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 3, timeout=15, what="playback")
        self.display.activate(window)
        self.display.keys("space")
        wait_until(lambda: getattr(self.play_button(frame), "name", None) == "Play", what="paused")
        paused_at = wait_for_value(lambda: self.second_on_screen(window), what="a frame")
        # Ten presses 30 ms apart: faster than a seek completes.
        self.display.keys(*["Right"] * 10, delay=30)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= paused_at + 49, timeout=15,
                   what="fifty seconds on (at %s)" % self.second_on_screen(window))
        self.assertLessEqual(self.second_on_screen(window), paused_at + 51)
        self.display.keys("Home")
        wait_until(lambda: self.second_on_screen(window) == 0, what="the start")
        # Playing, to the end: there it stays, its last frame kept.
        self.display.keys("space", "End")
        video = self.video(frame)
        wait_until(lambda: video.description == "colours-60.mp4, Ended", what="the end (%r)" % video.description)
        self.assertEqual(self.play_button(frame).name, "Replay")
        self.assertEqual(self.second_on_screen(window), LONG_SECONDS - 1, "the last frame kept")
        self.display.keys("space")
        wait_until(lambda: self.second_on_screen(window) in (0, 1), what="played again from the start")
        wait_until(lambda: getattr(self.play_button(frame), "name", None) == "Pause", what="playing")
        self.close_and_expect_clean_exit(helper, window)


class SubtitlesAboveControlsTest(DisplayTestCase):

    def green_rows(self, window):
        """The rows of the window (in points from its top) where the subtitle's green shows."""
        x, y, width, height = self.display.client_rect(window)
        data = self.display.region(x + BAR[0], y + 300, BAR[2], height - 300)
        rows = set()
        for index in range(0, len(data) - 2, 3):
            if colour_near(tuple(data[index:index + 3]), SUBTITLE_GREEN, 60):
                rows.add(300 + index // 3 // BAR[2])
        return rows

    def test_subtitles_stay_above_the_shown_controls_and_go_back_down(self):
        subtitled_clip()
        helper = self.launch(self.request(path="subtitled.mkv", time_value=2))
        window = self.player_window(helper)
        x, y, _, _ = self.display.client_rect(window)
        # The controls go when idle: the subtitle whole, at the foot.
        low = wait_until(lambda: (lambda rows: rows if rows and max(rows) >= BAR[1] else None)(self.green_rows(window)),
                         timeout=15, what="the subtitle at the foot, the controls hidden")
        self.display.pointer_move(x + 300, y + 200)
        self.display.pointer_move(x + 320, y + 210)
        # The controls show: the whole subtitle above them, none of it behind the bar.
        wait_until(lambda: (lambda rows: rows and max(rows) < BAR[1] and len(rows) >= len(low) - 2)(
            self.green_rows(window)), timeout=10,
            what=lambda: "the whole subtitle above the bar (rows %r, hidden %r)" % (
                sorted(self.green_rows(window))[-3:], sorted(low)[-3:]))
        # Idle again, they hide, and the subtitle goes back down.
        wait_until(lambda: max(self.green_rows(window) or [0]) >= BAR[1], timeout=10, what="the subtitle back down")
        self.close_and_expect_clean_exit(helper, window)


class WindowFitsTest(StateCase):
    """The window fits the screen it opens on, and its controls fit the window."""

    def test_at_a_scale_too_large_for_the_screen_it_opens_smaller_and_whole(self):
        # 900 by 560 points are 1800 by 1120 pixels at 2: more than this
        # 1600 by 1000 screen.
        helper = self.launch(self.request(time_value=2), env=self.display.env(QT_SCALE_FACTOR="2"))
        window = self.player_window(helper)
        x, y, width, height = self.display.client_rect(window)
        self.assertTrue(0 <= x and 0 <= y and x + width <= self.display.width and y + height <= self.display.height,
                        "wholly on the screen: %r" % ((x, y, width, height),))
        self.assertAlmostEqual(width / height, 900 / 560, delta=0.02, msg="the same shape")
        frame = self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)
        for name in ("AirPlay video", "Enter full screen"):
            control = frame.find(role="push button", name=name)
            wait_until(lambda: "showing" in control.states, what=name + " shown")
        self.close_and_expect_clean_exit(helper, window)

    def test_a_narrow_window_keeps_play_the_position_and_full_screen(self):
        helper, window, frame = self.launch_for(self.server.url("colours.mp4"), 2)
        self.display.resize(window, 320, 200)
        wait_until(lambda: self.display.client_rect(window)[2:] == (320, 200), what="the window at 320 by 200")
        x, y, width, height = self.display.client_rect(window)
        self.display.pointer_move(x + 100, y + 100)
        self.display.pointer_move(x + 110, y + 104)

        def shown(role, name):
            found = [item for item in frame.find_all(role=role, name=name) if "showing" in item.states]
            return found[0] if found else None

        wait_until(lambda: shown("slider", "Playback position") is not None, what="the position slider")
        for role, name in (("push button", "Pause"), ("slider", "Playback position"),
                           ("push button", "Enter full screen")):
            item = shown(role, name)
            self.assertIsNotNone(item, name + " stays")
            # Wayland gives windows no place on the screen: there the
            # window's own coordinates; on X11 the screen's (Qt 6.4 reports
            # "window" extents there with the window's place for a size).
            if self.display.kind == "x11":
                left, top, item_width, item_height = item.extents()
                left -= x
            else:
                left, top, item_width, item_height = item.extents("window")
            self.assertTrue(0 <= left and left + item_width <= width and item_width > 0,
                            "%s whole within the window: %r" % (name, (left, top, item_width, item_height)))
        self.assertIsNone(shown("slider", "Volume"), "the volume slider goes first")
        self.close_and_expect_clean_exit(helper, window)
