"""The route picker, for real: receivers announced through Avahi (on loopback
only), picked by mouse and by keyboard, driven by the floating controls, and
misbehaving."""

import os
import re
import shutil
import time
import unittest

from rig.harness import CLIP_SECONDS, TITLE, DisplayTestCase, colour_near, holds_for, wait_for_value, wait_until
from doubles.receiver import VIDEO_TXT, AvahiEnvironment, ReceiverDouble

import clips  # after harness, which puts the scripts on the path

PICKER_CENTRE = (842 + 22, 6 + 19)
GLYPH_WHITE = (230, 230, 230)
UUID = re.compile(r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("avahi-daemon") and shutil.which("dbus-daemon"),
                     "needs root to run a private Avahi daemon confined to loopback")
class AirPlayCase(DisplayTestCase):
    """A display, a media server and a private Avahi daemon on loopback."""

    avahi = None  # when the display's own set-up fails, there is none to stop

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.avahi = AvahiEnvironment().start()
        except Exception:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.avahi is not None:
            cls.avahi.stop()
            cls.avahi = None
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.announcements = []

    def tearDown(self):
        for process in self.announcements:
            process.terminate()
            process.wait()
        super().tearDown()

    def receiver(self, name, txt=None, **options):
        double = ReceiverDouble(duration=CLIP_SECONDS, **options)
        self.announcements.append(self.avahi.publish(name, double.port, txt or VIDEO_TXT))
        return double

    def start_playing(self, time_value=2):
        helper = self.launch(self.request(time_value=time_value), env=self.avahi.env(self.display.env()))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or -1) >= time_value, what="local playback")
        return helper, window

    # The route menu opens inside the window, under the picker, right-aligned
    # with it: rows of ROW points from 52 down, 240 points wide.
    ROW = 44
    MENU_BACKGROUND = (30, 32, 36)
    MENU_HIGHLIGHT = (58, 60, 64)

    def row_centre(self, window, row):
        x, y, _, _ = self.display.client_rect(window)
        return x + 886 - 120, y + 52 + self.ROW // 2 + self.ROW * row

    def menu_rows(self, window):
        """How many rows the open route menu shows (0 when it is closed)."""
        x, y, _, _ = self.display.client_rect(window)
        rows = 0
        while rows < 10:
            pixel = self.display.pixel(x + 886 - 8, y + 52 + self.ROW // 2 + self.ROW * rows)
            if not (colour_near(pixel, self.MENU_BACKGROUND, 6) or colour_near(pixel, self.MENU_HIGHLIGHT, 6)):
                break
            rows += 1
        return rows

    def open_route_menu(self, helper, window, rows=2):
        """Opens the menu and waits until it lists `rows` routes: receivers of
        earlier tests may take a moment to leave Avahi's list."""
        x, y, _, _ = self.display.client_rect(window)
        self.display.click(x + PICKER_CENTRE[0], y + PICKER_CENTRE[1])
        wait_until(lambda: self.menu_rows(window) == rows, what="the route menu with %d rows" % rows)

    def pick_row_by_mouse(self, window, row):
        cx, cy = self.row_centre(window, row)
        # Onto the row, then the click there (a click moves the pointer first,
        # and moving it to where it already is would wait for a move that never comes).
        self.display.pointer_move(cx - 20, cy)
        self.display.click(cx, cy)

    def pick_bottom_item_by_mouse(self, window):
        self.pick_row_by_mouse(window, self.menu_rows(window) - 1)

    def dialog_shown(self, window):
        """The password dialog, centred in the window in the menu's colours."""
        x, y, width, height = self.display.client_rect(window)
        return self.display.region_has(x + width // 2 - 160, y + height // 2 - 60, 320, 30, self.MENU_BACKGROUND, 4)

    def elsewhere_glyph_shown(self, window):
        cx, cy = self.video_centre(window)
        return self.display.region_has(cx - 50, cy - 60, 100, 80, GLYPH_WHITE, 16)

    def playing_elsewhere(self, window):
        return self.elsewhere_glyph_shown(window) and self.second_on_screen(window) is None


class AirPlayTest(AirPlayCase):

    def test_picked_by_mouse_then_driven_by_the_controls_and_stopped_on_close(self):
        double = self.receiver("Living Room")
        helper, window = self.start_playing(time_value=3)
        self.open_route_menu(helper, window)
        picked_at = time.monotonic()
        self.pick_bottom_item_by_mouse(window)
        play = wait_for_value(lambda: (double.requests_to("POST", "/play") or [None])[0], what="POST /play")
        self.assertLess(play["time"] - picked_at, 3)

        # The very address, from where the video was.
        self.assertEqual(play["plist"]["Content-Location"], self.server.url("colours.mp4"))
        seconds = play["plist"]["Start-Position-Seconds"]
        self.assertGreaterEqual(seconds, 3)
        self.assertLess(seconds, 12)
        self.assertAlmostEqual(play["plist"]["Start-Position"], seconds / CLIP_SECONDS, places=2)
        self.assertEqual(play["headers"]["content-type"], "application/x-apple-binary-plist")
        self.assertRegex(play["headers"]["x-apple-session-id"], UUID)
        # As iOS sends it: the session's UUID in the body too, and who asks.
        self.assertEqual(play["plist"]["uuid"], play["headers"]["x-apple-session-id"])
        self.assertRegex(play["headers"].get("x-apple-device-id", ""), r"^0x[0-9a-f]{12}$")
        self.assertTrue(play["headers"].get("user-agent"))
        wait_until(lambda: self.playing_elsewhere(window), what="'playing elsewhere' in the player view")
        wait_until(lambda: double.requests_to("GET", "/playback-info"), what="the receiver to be polled")

        # The floating controls act on the receiver.
        self.display.activate(window)
        self.display.keys("space")
        wait_until(lambda: double.requests_to("POST", "/rate?value=0.000000"), what="pause on the receiver")
        position = double.position()
        self.display.keys("Right")
        scrub = wait_for_value(lambda: (double.requests_to("POST", "/scrub") or [None])[0], what="a seek")
        target = float(scrub["path"].split("=", 1)[1])
        self.assertAlmostEqual(target, position + 5, delta=1.5)
        self.display.keys("space")
        wait_until(lambda: double.requests_to("POST", "/rate?value=1.000000"), what="play on the receiver")
        self.assertTrue(all(r["headers"]["x-apple-session-id"] == play["headers"]["x-apple-session-id"]
                            for r in double.requests), "one session")

        # Closing the window stops the receiver before the helper ends.
        self.close_and_expect_clean_exit(helper, window)
        self.assertTrue(double.requests_to("POST", "/stop"))

    def test_picked_by_keyboard_among_receivers_that_come_and_cannot_all_play_video(self):
        helper, window = self.start_playing()
        # Announced while the helper runs: the list follows.
        self.receiver("Attic Speaker", txt=dict(VIDEO_TXT, features="0x4A7FFFF6,0x1E"))   # audio only
        self.receiver("Bedroom", txt=dict(VIDEO_TXT, flags="0x8"))                        # PIN pairing
        kitchen = self.receiver("Kitchen")
        living = self.receiver("Living Room")
        self.display.activate(window)
        # The pointer out of the way, as a keyboard user's may well be.
        self.display.pointer_move(0, 0)
        # Back-tab from the player reaches the route picker; space opens it.
        self.display.keys("shift+Tab", "space")
        wait_for_value(lambda: self.menu_rows(window) or None, what="the route menu")
        # The menu grows as the receivers are found: this computer and three more.
        wait_until(lambda: self.menu_rows(window) >= 4, what="the receivers in the menu")
        # This computer, then the receivers by name: the speaker is not listed,
        # so three steps land on Living Room.
        self.display.keys("Down", "Down", "Down", "Return")
        wait_until(lambda: living.requests_to("POST", "/play"), what="POST /play to Living Room")
        self.assertEqual(kitchen.requests, [])
        self.close_and_expect_clean_exit(helper, window)

    def test_playing_elsewhere_shows_the_last_frame_dimmed(self):
        double = self.receiver("Living Room")
        helper, window = self.start_playing(time_value=3)
        # Paused, so that the frame left behind is known.
        self.display.activate(window)
        self.display.keys("space")
        paused_at = wait_for_value(lambda: self.second_on_screen(window), what="a frame")
        self.assertTrue(holds_for(lambda: self.second_on_screen(window) == paused_at, 1.0), "paused")
        self.open_route_menu(helper, window)
        self.pick_bottom_item_by_mouse(window)
        wait_until(lambda: double.requests_to("POST", "/play"), what="POST /play")
        # The frame under a black veil of alpha 0xaa: a third of its colour,
        # over the whole picture, beside and above the glyph and its words
        # (and the picture read from the buffer the video was drawn into,
        # wherever the window draws its own title bar).
        dimmed = tuple(round(channel * (255 - 0xaa) / 255) for channel in clips.colour_of_second(paused_at))
        x, y, width, height = self.display.client_rect(window)
        spots = [(x + dx, y + dy) for dx in (16, width // 4, width - 16) for dy in (50 + 12, 50 + (height - 50) // 2)]

        def spots_dimmed():
            return all(colour_near(self.display.pixel(*spot), dimmed, 8) for spot in spots)

        try:
            wait_until(spots_dimmed, what="the dimmed last frame")
        except AssertionError:
            self.assertEqual([self.display.pixel(*spot) for spot in spots], [dimmed] * len(spots))
        self.close_and_expect_clean_exit(helper, window)

    def test_this_computer_brings_playback_back_from_the_receivers_position(self):
        double = self.receiver("Living Room")
        helper, window = self.start_playing(time_value=2)
        self.open_route_menu(helper, window)
        self.pick_bottom_item_by_mouse(window)
        wait_until(lambda: self.playing_elsewhere(window), what="playing elsewhere")
        wait_until(lambda: double.position() > 4, what="the receiver to play on")
        self.open_route_menu(helper, window)
        self.pick_row_by_mouse(window, 0)
        wait_until(lambda: double.requests_to("POST", "/stop"), what="POST /stop")
        stopped_at = double.position()
        self.assertTrue(double.requests_to("GET", "/playback-info"))
        # (Not the dimmed still of the last frame: its colours are no second's.)
        wait_until(lambda: not self.elsewhere_glyph_shown(window), what="the 'playing elsewhere' picture to go")
        second = wait_for_value(lambda: self.second_on_screen(window), timeout=15, what="local video again")
        self.assertAlmostEqual(second, stopped_at, delta=2.5)
        wait_until(lambda: (self.second_on_screen(window) or 0) > second, what="local playback to continue")
        self.close_and_expect_clean_exit(helper, window)

    def test_receiver_that_vanishes_hands_playback_back(self):
        double = self.receiver("Living Room")
        helper, window = self.start_playing(time_value=2)
        self.open_route_menu(helper, window)
        self.pick_bottom_item_by_mouse(window)
        wait_until(lambda: self.playing_elsewhere(window), what="playing elsewhere")
        wait_until(lambda: double.position() > 6, what="the receiver to play on")
        vanished_at = double.position()
        double.vanish()
        wait_until(lambda: not self.elsewhere_glyph_shown(window), timeout=15, what="the 'playing elsewhere' picture to go")
        second = wait_for_value(lambda: self.second_on_screen(window), timeout=15, what="local video again")
        self.assertAlmostEqual(second, vanished_at, delta=2.5)
        self.assertTrue(helper.alive())
        self.close_and_expect_clean_exit(helper, window)

    def test_receiver_that_refuses_leaves_playback_here(self):
        for status in (401, 403, 453, 500):
            with self.subTest(status=status):
                double = self.receiver("Refusing %d" % status, refuse=status)
                helper, window = self.start_playing(time_value=2)
                self.open_route_menu(helper, window)
                self.pick_bottom_item_by_mouse(window)
                wait_until(lambda: double.requests_to("POST", "/play"), what="POST /play")
                shown = wait_for_value(lambda: self.second_on_screen(window), timeout=15, what="local video")
                wait_until(lambda: (self.second_on_screen(window) or 0) > shown, what="local playback")
                self.close_and_expect_clean_exit(helper, window)
                self.announcements.pop().terminate()

    def test_receiver_that_answers_too_slowly_is_given_up(self):
        double = self.receiver("Slow", delay=8)
        helper, window = self.start_playing(time_value=2)
        self.open_route_menu(helper, window)
        self.pick_bottom_item_by_mouse(window)
        wait_until(lambda: double.requests_to("POST", "/play"), what="POST /play")
        wait_for_value(lambda: self.second_on_screen(window), timeout=15, what="local video after the timeout")
        self.close_and_expect_clean_exit(helper, window)

    def test_password_is_asked_for_and_answers_the_digest_challenge(self):
        double = self.receiver("Guarded", txt=dict(VIDEO_TXT, pw="1"), password="open sesame")
        helper, window = self.start_playing(time_value=2)
        self.open_route_menu(helper, window)
        self.pick_bottom_item_by_mouse(window)
        wait_until(lambda: self.dialog_shown(window), what="the password dialog")
        self.display.activate(window)
        self.display.type_text("open sesame")
        self.display.keys("Return")
        wait_until(lambda: any(r["authorized"] for r in double.requests_to("POST", "/play")),
                   what="an authorized POST /play")
        wait_until(lambda: self.playing_elsewhere(window), what="playing elsewhere")
        self.close_and_expect_clean_exit(helper, window)

    def test_quirky_receiver_with_bare_line_ends_no_length_and_xml(self):
        double = self.receiver("Quirky", quirky=True, xml=True)
        helper, window = self.start_playing(time_value=2)
        self.open_route_menu(helper, window)
        self.pick_bottom_item_by_mouse(window)
        wait_until(lambda: len(double.requests_to("GET", "/playback-info")) >= 2, what="polling to go on")
        self.assertTrue(holds_for(lambda: self.playing_elsewhere(window), 1.5), "stays routed")
        self.close_and_expect_clean_exit(helper, window)
        self.assertTrue(double.requests_to("POST", "/stop"))


class ScreenReaderRoutingTest(AirPlayCase):
    """Choosing a display and hearing the outcome, through the accessibility
    tree alone, as a screen reader user does."""

    accessibility = True

    def frame(self, helper):
        return self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)

    def pick_through_the_tree(self, frame, name):
        picker = frame.find(role="push button", name="AirPlay video")
        self.assertTrue(picker.do_action("Press"))
        menu = frame.find(role="popup menu", name="AirPlay video")
        item = wait_until(lambda: next(iter(menu.find_all(name=name)), None), what="%s in the menu" % name)
        self.assertTrue(item.do_action("Press"))
        wait_until(lambda: "showing" not in menu.states, what="the menu to close")

    def test_a_receiver_is_chosen_and_the_outcome_heard_both_ways(self):
        double = self.receiver("Living Room")
        self.receiver("Refusing", refuse=403)
        helper, window = self.start_playing(time_value=2)
        frame = self.frame(helper)
        video = frame.find(role="animation", name="Video")

        mark = self.accessibility_bus.event_mark()
        self.pick_through_the_tree(frame, "Living Room")
        wait_until(lambda: "Playing on Living Room" in self.announced(mark), what="the outcome read out")
        wait_until(lambda: video.description == "colours.mp4, Playing on Living Room", what="the video's description")
        self.assertTrue(double.requests_to("POST", "/play"))

        mark = self.accessibility_bus.event_mark()
        self.pick_through_the_tree(frame, "Refusing")
        wait_until(lambda: any(message.startswith("Could not play on Refusing: ")
                               for message in self.announced(mark)), what="the refusal read out")
        wait_until(lambda: video.description == "colours.mp4, Playing", what="playback back here")
        # The menu item says why, too, for later.
        self.assertTrue(frame.find(role="push button", name="AirPlay video").do_action("Press"))
        refused = frame.find(role="popup menu", name="AirPlay video").find(role="menu item", name="Refusing")
        self.assertRegex(refused.description, "403")
        self.display.keys("Escape")
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
