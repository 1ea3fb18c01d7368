"""Audio, subtitles and speed, chosen as a person does: by pointer, keyboard
and screen reader, from the floating controls' two menu buttons, and seen and
heard: the subtitles are white over a plain grey picture, each audio track is
a tone of its own (heard on a null sink of the test's own sound server), and
the colour clip shows one colour a second, so a speed halves or doubles the
time between two changes of colour.

The default choice follows the locale the helper is started in (LANG).
"""

import os
import re
import time
import unittest

from rig.harness import DISPLAY_KIND, TITLE, WWW, DisplayTestCase, colour_clip, fixtures_made_alone, holds_for, wait_until
from rig.sound import SoundServer
import clips  # after harness, which puts the scripts on the path

TRACKS = "Audio and subtitles"
SPEED = "Playback speed"
TONES = (clips.ENGLISH_TONE, clips.FRENCH_TONE)
# Where the pointer rests: the bar's top edge, clear of its buttons, so the
# controls stay up and no tooltip shows.
ON_BAR = (450, 504)
LONG_CLIP_SECONDS = 40


class TracksTest(DisplayTestCase):
    accessibility = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sound = None
        try:
            with fixtures_made_alone():
                clips.make_tracks_clip(os.path.join(WWW, "tracks.mp4"))
                clips.make_tracks_hls(os.path.join(WWW, "tracks-hls"))
            colour_clip("colours-long.mp4", seconds=LONG_CLIP_SECONDS)
            cls.sound = SoundServer(cls.display.account).start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "sound", None):
            cls.sound.stop()
        super().tearDownClass()

    # The helper, its window and its tree.

    def open(self, path, language, time_value=1):
        environment = self.display.env(LANG=language, LANGUAGE="", LC_ALL="", LC_MESSAGES="",
                                       **self.sound.client_env())
        helper = self.launch(self.request(path, time_value), env=environment)
        window = self.player_window(helper)
        frame = self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)
        self.rest_pointer(window)
        return helper, window, frame

    def rest_pointer(self, window):
        """On the bar: the controls stay up, and the pointer (which Wayland's
        screenshots show) stays out of the subtitles' place."""
        x, y, _, _ = self.display.client_rect(window)
        self.display.pointer_move(x + ON_BAR[0], y + ON_BAR[1])

    def menu(self, frame, name):
        menu = frame.find(role="popup menu", name=name)
        wait_until(lambda: "showing" in menu.states, what="the %s menu open" % name)
        return menu

    def wait_closed(self, menu, button):
        wait_until(lambda: "showing" not in menu.states, what="the menu to close")
        wait_until(lambda: "collapsed" in button.states, what="the button to say its menu is closed")

    def choices(self, menu):
        """Every choice of an open menu, its name and whether it is checked."""
        return {item.name: "checked" in item.states for item in menu.find_all(role="menu item")}

    # The pointer.

    def click(self, window, item):
        if DISPLAY_KIND == "x11":
            left, top, width, height = item.extents()
        else:
            # Wayland gives windows no place on the screen: the window's own
            # coordinates, from where the window is drawn.
            x, y, _, _ = self.display.client_rect(window)
            left, top, width, height = item.extents("window")
            left, top = left + x, top + y
        self.display.click(left + width // 2, top + height // 2)

    def pick_by_pointer(self, window, frame, button, choice):
        self.click(window, button)
        menu = self.menu(frame, button.name)
        item = menu.find(role="menu item", name=choice)
        wait_until(lambda: "showing" in item.states, what=choice + " shown")
        self.click(window, item)
        self.wait_closed(menu, button)
        self.rest_pointer(window)

    # The keyboard.

    def tab_to(self, window, frame, name):
        self.display.activate(window)
        for _ in range(12):
            if frame.focused_name() == name:
                return
            before = frame.focused_name()
            self.display.keys("Tab")
            wait_until(lambda: frame.focused_name() != before, what="the next control")
        self.assertEqual(frame.focused_name(), name, "Tab reaches " + name)

    def pick_by_keyboard(self, window, frame, button, choice, key):
        self.tab_to(window, frame, button.name)
        self.display.keys("Return")
        menu = self.menu(frame, button.name)
        checked = [name for name, on in self.choices(menu).items() if on]
        # The menu opens on the choice in use.
        wait_until(lambda: frame.focused_name() in checked, what="the choice in use focused")
        for _ in range(8):
            if frame.focused_name() == choice:
                break
            before = frame.focused_name()
            self.display.keys(key)
            wait_until(lambda: frame.focused_name() != before, what="the next choice")
        self.assertEqual(frame.focused_name(), choice)
        self.display.keys("Return")
        self.wait_closed(menu, button)
        wait_until(lambda: frame.focused_name() == button.name, what="the keys back on the button")

    # The screen reader.

    def pick_by_action(self, frame, button, choice):
        self.assertIn("Press", button.actions())
        self.assertTrue(button.do_action("Press"))
        menu = self.menu(frame, button.name)
        wait_until(lambda: "expanded" in button.states, what="the button to say its menu is open")
        self.assertTrue(menu.find(role="menu item", name=choice).do_action("Press"))
        self.wait_closed(menu, button)

    # What is seen and heard.

    def white_places(self, window):
        """Where white pixels are in the video's lower two thirds, above the bar
        (which the pointer keeps up, and under which the subtitles are lifted),
        as (x, y) in the window."""
        x, y, width, height = self.display.client_rect(window)
        top = 50 + (height - 50) // 3
        bottom = height - 14 - 44 - 2
        data = self.display.region(x + 20, y + top, width - 40, bottom - top)
        return [(20 + index // 3 % (width - 40), top + index // 3 // (width - 40))
                for index in range(0, len(data) - 2, 3) if min(data[index:index + 3]) >= 200]

    def subtitle_pixels(self, window):
        return len(self.white_places(window))

    def expect_subtitles(self, window, shown):
        if shown:
            wait_until(lambda: self.subtitle_pixels(window) > 150, timeout=10, what="the subtitles shown")
        else:
            wait_until(lambda: self.subtitle_pixels(window) == 0, timeout=10,
                       what=lambda: "no subtitles (white at %r)" % (self.white_places(window)[:8],))
            self.assertTrue(holds_for(lambda: self.subtitle_pixels(window) == 0, 1.0), "and none come")

    def expect_tone(self, tone, what):
        wait_until(lambda: self.sound.tone(TONES) == tone, timeout=15, interval=0, what=what)

    def test_an_mp4s_audio_and_subtitles(self):
        helper, window, frame = self.open("tracks.mp4", "en_GB.UTF-8")
        # English audio for an English reader, and the subtitles the file
        # flags as default left off: the person hears their language.
        self.expect_tone(clips.ENGLISH_TONE, "the English track heard")
        self.expect_subtitles(window, False)
        button = frame.find(role="push button", name=TRACKS)
        self.assertLessEqual({"expandable", "collapsed", "focusable"}, button.states)

        with self.subTest("pointer"):
            self.click(window, button)
            menu = self.menu(frame, TRACKS)
            self.assertEqual(self.choices(menu), {"Audio: English": True, "Audio: French": False,
                                                  "Subtitles: Off": True, "Subtitles: English": False})
            self.display.keys("Escape")
            self.wait_closed(menu, button)
            self.rest_pointer(window)
            self.pick_by_pointer(window, frame, button, "Audio: French")
            self.expect_tone(clips.FRENCH_TONE, "the French track heard")
        with self.subTest("keyboard"):
            self.pick_by_keyboard(window, frame, button, "Subtitles: English", "Down")
            self.expect_subtitles(window, True)
            # Escape closes the menu without a choice, the keys back on the button.
            self.display.keys("space")
            menu = self.menu(frame, TRACKS)
            self.display.keys("Escape")
            self.wait_closed(menu, button)
            wait_until(lambda: frame.focused_name() == TRACKS, what="the keys back after Escape")
            self.expect_subtitles(window, True)
        with self.subTest("screen reader"):
            self.pick_by_action(frame, button, "Subtitles: Off")
            self.expect_subtitles(window, False)
            self.pick_by_action(frame, button, "Audio: English")
            self.expect_tone(clips.ENGLISH_TONE, "the English track heard again")
        self.close_and_expect_clean_exit(helper, window)

    def test_an_hls_streams_renditions(self):
        helper, window, frame = self.open("tracks-hls/master.m3u8", "fr_FR.UTF-8")
        # A French reader hears the French rendition, though English is the
        # stream's default, and needs no subtitles.
        self.expect_tone(clips.FRENCH_TONE, "the French rendition heard")
        self.expect_subtitles(window, False)
        button = frame.find(role="push button", name=TRACKS)

        with self.subTest("screen reader"):
            asked = self.subtitle_segments_fetched()
            self.pick_by_action(frame, button, "Subtitles: French")
            self.expect_subtitles(window, True)
            self.assertGreater(self.subtitle_segments_fetched(), asked, "the WebVTT rendition fetched (over https)")
        with self.subTest("pointer"):
            self.pick_by_pointer(window, frame, button, "Audio: English")
            self.expect_tone(clips.ENGLISH_TONE, "the English rendition heard")
        with self.subTest("keyboard"):
            self.pick_by_keyboard(window, frame, button, "Subtitles: Off", "Down")
            self.expect_subtitles(window, False)
        self.close_and_expect_clean_exit(helper, window)

    def subtitle_segments_fetched(self):
        with open(self.server.access_log) as log:
            return sum(1 for line in log if re.search(r'"GET /tracks-hls/subtitles\d+\.vtt [^"]*" 20[06] ', line))

    def seconds_between_colours(self, window):
        """The time from one change of the colour clip's second to the next."""
        def second():
            return clips.nearest_second(self.display.pixel(*self.video_centre(window)), LONG_CLIP_SECONDS)

        changes = []
        last = second()
        deadline = time.monotonic() + 10
        while len(changes) < 2 and time.monotonic() < deadline:
            now = second()
            if now is not None and last is not None and now != last:
                changes.append(time.monotonic())
            if now is not None:
                last = now
        self.assertEqual(len(changes), 2, "two changes of colour")
        return changes[1] - changes[0]

    def test_the_speed(self):
        helper, window, frame = self.open("colours-long.mp4", "en_GB.UTF-8")
        button = frame.find(role="push button", name=SPEED)
        self.assertIsNone(frame.find_all(role="push button", name=TRACKS, states=("showing",)) or None,
                          "one audio track and no subtitles: nothing to choose there")
        self.assertAlmostEqual(self.seconds_between_colours(window), 1.0, delta=0.25)
        self.assertEqual(button.description, "1\u00d7")
        for way, speed, between in (("pointer", "2\u00d7", 0.5), ("keyboard", "0.5\u00d7", 2.0),
                                    ("screen reader", "1\u00d7", 1.0)):
            with self.subTest(way):
                choice = "Speed: " + speed
                if way == "pointer":
                    self.pick_by_pointer(window, frame, button, choice)
                elif way == "keyboard":
                    self.pick_by_keyboard(window, frame, button, choice, "Up")
                else:
                    self.pick_by_action(frame, button, choice)
                wait_until(lambda: button.description == speed, what="the button to say " + speed)
                self.assertAlmostEqual(self.seconds_between_colours(window), between, delta=between / 4)
                if way == "pointer":
                    # Twice as fast, the tone at its own pitch, not an octave up.
                    self.expect_tone_among(440, (440, 880))
        self.close_and_expect_clean_exit(helper, window)

    def expect_tone_among(self, tone, candidates):
        wait_until(lambda: self.sound.tone(candidates) == tone, timeout=10, interval=0, what="the tone at %d Hz" % tone)


if __name__ == "__main__":
    unittest.main()
