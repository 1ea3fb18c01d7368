"""The receivers people own: current ones that pair (HomeKit transient or with
a PIN the display shows), legacy ones that challenge for a password
whatever their announcement says, and receivers written by others than
Apple, with their own manners. Each is announced through Avahi on loopback,
picked in the window, and its dialog answered by keyboard and read through
the accessibility tree, as a screen reader user meets it.
"""

import time
import unittest

from doubles import hostileserver as hs
from doubles.hapreceiver import HapReceiver
from doubles.receiver import VIDEO_TXT, ReceiverDouble
from rig.harness import CLIP_SECONDS, TITLE, colour_clip, wait_until
from suites.test_airplay import AirPlayCase

# A legacy video receiver that announces no password hint at all.
SILENT_TXT = {"features": "0x20F7", "srcvers": "220.68", "model": "AppleTV3,2", "deviceid": "58:55:CA:1A:E2:99"}
# The open receiver for Linux that iPhones use, in its video mode without a
# PIN: it announces a password that it never asks for on URL video.
OPEN_RECEIVER_TXT = {"features": "0x527FFEF7,0x0", "flags": "0x4", "pw": "true", "model": "AppleTV3,2",
                     "srcvers": "220.68", "vv": "2", "deviceid": "6E:1F:3A:5B:7C:9D"}


class ReceiverTestCase(AirPlayCase):
    accessibility = True
    picked_mark = None

    def current_receiver(self, name, **options):
        """A current receiver double, announced; hashing SRP as Apple's accessory code does."""
        options.setdefault("srp_padding", "stripped")
        overrides = options.pop("txt_overrides", {})
        double = HapReceiver(name=name, duration=60, **options).start()
        self.addCleanup(double.stop)
        txt = double.txt()
        txt.update(overrides)
        self.announcements.append(self.avahi.publish(name, double.port, txt))
        return double

    def password_receiver(self, name, **options):
        """A legacy receiver double with its password on and no hint of it in its record, announced."""
        double = ReceiverDouble(duration=CLIP_SECONDS, password="open sesame", **options)
        self.addCleanup(double.vanish)
        self.announcements.append(self.avahi.publish(name, double.port, SILENT_TXT))
        return double

    def frame(self, helper):
        return self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)

    def pick(self, frame, name):
        """Opens the route menu and picks `name`, through the tree."""
        self.assertTrue(frame.find(role="push button", name="AirPlay video").do_action("Press"))
        menu = frame.find(role="popup menu", name="AirPlay video")
        item = wait_until(lambda: next(iter(menu.find_all(name=name)), None), what="%r in the menu" % name)
        self.picked_mark = self.accessibility_bus.event_mark()
        self.assertTrue(item.do_action("Press"))

    def menu_names(self, frame):
        self.assertTrue(frame.find(role="push button", name="AirPlay video").do_action("Press"))
        menu = frame.find(role="popup menu", name="AirPlay video")
        names = wait_until(lambda: [child.name for child in menu.children() if child.role == "menu item"] or None,
                           what="the menu's items")
        self.display.keys("Escape")
        wait_until(lambda: "showing" not in menu.states, what="the menu to close")
        return names

    def dialog(self, frame, title_start):
        """The dialog asking for a PIN or password, once it has the focus in its field."""
        try:
            found = wait_until(lambda: next((child for child in frame.find_all(role="dialog") if
                                             child.name.startswith(title_start) and "showing" in child.states), None),
                               what="a dialog named %r..." % title_start)
        except AssertionError as error:
            # What the helper said instead, as a screen reader heard it.
            raise AssertionError("%s; read out since the last pick: %r; dialogs: %r" % (
                error, self.announced(self.picked_mark) if self.picked_mark is not None else None,
                [(child.name, child.states) for child in frame.find_all(role="dialog")])) from None
        wait_until(lambda: any("focused" in field.states for field in found.find_all(role="text") +
                               found.find_all(role="password text")), what="the dialog's field focused")
        return found

    def answer(self, text):
        self.display.type_text(text)
        self.display.keys("Return")

    def video(self, frame):
        return frame.find(role="animation", name="Video")


class CurrentReceiverTest(ReceiverTestCase):

    def test_transient_pairing_plays_from_the_windows_position_and_takes_the_controls(self):
        double = self.current_receiver("Kitchen", txt_overrides={"flags": "0x44"})
        helper, window = self.start_playing(time_value=3)
        frame = self.frame(helper)
        mark = self.accessibility_bus.event_mark()
        self.pick(frame, "Kitchen")
        wait_until(lambda: "Playing on Kitchen" in self.announced(mark), timeout=20, what="playing on the receiver")
        play = double.requests_to("POST", "/play")[0]
        self.assertTrue(play["encrypted"], "the address went over the encrypted channel")
        self.assertEqual(play["plist"]["Content-Location"], self.server.url("colours.mp4"))
        self.assertGreaterEqual(play["plist"]["Start-Position-Seconds"], 3)
        self.assertTrue(double.requests_to("SETUP", ""), "a session was set up")
        self.assertEqual(double.pin_shown, 0, "no PIN for a transient pairing")
        wait_until(lambda: double.events and not double.unanswered_events(), what="the event channel answered")

        # The window's controls act on the receiver.
        self.display.activate(window)
        self.display.keys("space")
        wait_until(lambda: double.rate == 0, what="paused on the receiver")
        self.display.keys("space")
        wait_until(lambda: double.rate == 1, what="playing on the receiver")
        before = double.position()
        self.display.keys("Right")
        wait_until(lambda: double.position() >= before + 4, what="a seek on the receiver")

        # This computer: the receiver stops, playback goes on here.
        self.pick(frame, "This computer")
        wait_until(lambda: self.video(frame).description == "colours.mp4, Playing", what="back here")
        self.assertTrue(double.requests_to("TEARDOWN", "") or double.requests_to("POST", "/stop"))
        self.close_and_expect_clean_exit(helper, window)

    def test_pin_pairing_asks_again_after_a_wrong_pin_remembers_and_can_forget(self):
        double = self.current_receiver("Living Room", pin="4726")
        helper, window = self.start_playing(time_value=2)
        frame = self.frame(helper)
        self.pick(frame, "Living Room")
        dialog = self.dialog(frame, "AirPlay PIN for Living Room")
        self.assertEqual(double.pin_shown, 1, "the display was asked to show its PIN")
        mark = self.accessibility_bus.event_mark()
        self.answer("0000")
        # Asked again, saying why, read out.
        wait_until(lambda: "That PIN was not accepted. Try again." in self.announced(mark), what="the error read out")
        dialog = self.dialog(frame, "AirPlay PIN for Living Room")
        self.assertIn("That PIN was not accepted. Try again.",
                      [alert.name for alert in dialog.find_all(role="notification") if "showing" in alert.states])
        mark = self.accessibility_bus.event_mark()
        self.answer("4726")
        wait_until(lambda: "Playing on Living Room" in self.announced(mark), timeout=20, what="playing after pairing")
        self.assertEqual(double.pin_shown, 2, "a new PIN shown after the wrong one")

        # Back here, then there again: no PIN this time.
        self.pick(frame, "This computer")
        wait_until(lambda: self.video(frame).description == "colours.mp4, Playing", what="back here")
        mark = self.accessibility_bus.event_mark()
        self.pick(frame, "Living Room")
        wait_until(lambda: "Playing on Living Room" in self.announced(mark), timeout=20, what="playing, paired")
        self.assertEqual(double.pin_shown, 2, "no PIN once paired")

        # Forgotten: the next time asks for a PIN again.
        self.pick(frame, "This computer")
        wait_until(lambda: self.video(frame).description == "colours.mp4, Playing", what="back here")
        self.assertIn("Forget the pairing with Living Room", self.menu_names(frame))
        self.pick(frame, "Forget the pairing with Living Room")
        wait_until(lambda: "Forget the pairing with Living Room" not in self.menu_names(frame), what="forgotten")
        self.pick(frame, "Living Room")
        self.dialog(frame, "AirPlay PIN for Living Room")
        self.assertEqual(double.pin_shown, 3)
        self.display.keys("Escape")
        self.close_and_expect_clean_exit(helper, window)

    def test_refusals_and_a_dropped_session_bring_playback_back_with_the_reason(self):
        cases = [
            ("Backing Off", {"setup_refusal": "back-off", "back_off": 30}, "30 seconds"),
            ("Dropping", {"txt_overrides": {"flags": "0x44"}, "drop_after_play": 2.0}, None),
        ]
        for name, options, words in cases:
            with self.subTest(name):
                self.current_receiver(name, **options)
                helper, window = self.start_playing(time_value=2)
                frame = self.frame(helper)
                mark = self.accessibility_bus.event_mark()
                self.pick(frame, name)
                if "setup_refusal" in options:
                    self.dialog(frame, "AirPlay PIN for " + name)
                    self.answer("1234")
                message = wait_until(lambda: next((text for text in self.announced(mark)
                                                   if text.startswith("Could not play on %s: " % name)), None),
                                     timeout=25, what="the reason read out")
                if words:
                    self.assertIn(words, message)
                wait_until(lambda: self.video(frame).description == "colours.mp4, Playing", what="playback back here")
                self.close_and_expect_clean_exit(helper, window)


class PasswordChallengeTest(ReceiverTestCase):
    """Legacy receivers with their password on, whatever they announce."""

    def test_a_challenge_opens_the_dialog_a_wrong_password_asks_again_the_right_one_plays(self):
        cases = [
            ("every request", {}),
            ("only /play", {"challenge_paths": ["/play"]}),
            ("a new nonce each time", {"rotate_nonce": True, "stale": True}),
        ]
        for number, (what, options) in enumerate(cases):
            with self.subTest(what):
                # A name of its own per case: the helper reaches a name
                # announced again on another port only once Avahi reports the
                # new port, and the last case's receiver still answers on the
                # old one until the test ends.
                name = "Guarded %d" % number
                double = self.password_receiver(name, **options)
                helper, window = self.start_playing(time_value=2)
                frame = self.frame(helper)
                self.pick(frame, name)
                self.dialog(frame, "AirPlay password for " + name)
                mark = self.accessibility_bus.event_mark()
                self.answer("wrong")
                wait_until(lambda: "That password was not accepted. Try again." in self.announced(mark),
                           what="the error read out")
                self.dialog(frame, "AirPlay password for " + name)
                mark = self.accessibility_bus.event_mark()
                self.answer("open sesame")
                wait_until(lambda: "Playing on %s" % name in self.announced(mark), timeout=20, what="playing")
                # Polling and controls go on without another prompt, nonces renewed or not.
                polls = len(double.requests_to("GET", "/playback-info"))
                wait_until(lambda: len(double.requests_to("GET", "/playback-info")) >= polls + 2, what="polling")
                self.assertEqual([child for child in frame.find_all(role="dialog") if "showing" in child.states], [],
                                 "no second prompt")
                self.close_and_expect_clean_exit(helper, window)
                self.assertTrue(double.requests_to("POST", "/stop"))
                self.announcements.pop().terminate()

    def test_cancel_brings_playback_back_with_the_reason_in_the_menu(self):
        name = "Guarded"
        self.password_receiver(name)
        helper, window = self.start_playing(time_value=2)
        frame = self.frame(helper)
        self.pick(frame, name)
        self.dialog(frame, "AirPlay password for " + name)
        mark = self.accessibility_bus.event_mark()
        self.display.keys("Escape")
        wait_until(lambda: any(text.startswith("Could not play on Guarded: ") for text in self.announced(mark)),
                   what="the outcome read out")
        wait_until(lambda: self.video(frame).description == "colours.mp4, Playing", what="playback back here")
        self.assertTrue(frame.find(role="push button", name="AirPlay video").do_action("Press"))
        item = frame.find(role="popup menu", name="AirPlay video").find(role="menu item", name=name)
        self.assertTrue(item.description, "the menu item says why")
        self.display.keys("Escape")
        self.close_and_expect_clean_exit(helper, window)


class ReceiversWrittenByOthersTest(ReceiverTestCase):
    """Each manner of receivers written by others than Apple, and the open
    receiver that has them all: picked in the window, it plays from the
    window's position, pauses, seeks (staying paused, as the window says),
    and stops when the window closes."""

    CASES = [
        ("Needs A UUID", "legacy", {"manners": ["uuid_required"]}, None, None),
        ("Bodyless", "legacy", {"manners": ["bodyless_answers"]}, None, None),
        ("Plays On Scrub", "legacy", {"manners": ["scrub_plays"]}, None, None),
        ("Open Receiver", "legacy", {"manners": ["uuid_required", "bodyless_answers", "scrub_plays"]},
         OPEN_RECEIVER_TXT, None),
        ("Open Receiver PIN", "hap", {"kind": "legacy", "pin": "0427",
                                      "manners": ["uuid_required", "bodyless_answers", "scrub_plays",
                                                  "pairing_over_rtsp_only"]}, None, "0427"),
        ("RTSP Pairing", "hap", {"kind": "appletv", "manners": ["pairing_over_rtsp_only", "bodyless_answers"]},
         {"flags": "0x44"}, None),
    ]

    def announce(self, name, kind, options, txt):
        if kind == "hap":
            return self.current_receiver(name, txt_overrides=txt or {}, **options)
        double = ReceiverDouble(duration=CLIP_SECONDS, **options)
        self.addCleanup(double.vanish)
        self.announcements.append(self.avahi.publish(name, double.port, txt or VIDEO_TXT))
        return double

    def test_each_manner_plays_pauses_seeks_and_stops_on_close(self):
        for name, kind, options, txt, pin in self.CASES:
            with self.subTest(name):
                double = self.announce(name, kind, options, txt)
                helper, window = self.start_playing(time_value=3)
                frame = self.frame(helper)
                video = self.video(frame)
                mark = self.accessibility_bus.event_mark()
                self.pick(frame, name)
                if pin:
                    self.dialog(frame, "AirPlay PIN for " + name)
                    self.answer(pin)
                wait_until(lambda: "Playing on " + name in self.announced(mark), timeout=20,
                           what="playing on the receiver")
                play = [r for r in double.requests_to("POST", "/play") if r["status"] == 200][-1]
                self.assertEqual(play["plist"]["Content-Location"], self.server.url("colours.mp4"))
                self.assertGreaterEqual(play["plist"]["Start-Position-Seconds"], 3, "from the window's position")
                self.assertEqual(play["plist"]["uuid"].lower(), play["headers"]["x-apple-session-id"].lower())

                self.display.activate(window)
                self.display.keys("space")
                wait_until(lambda: double.rate == 0 and video.description == "colours.mp4, Paused on " + name,
                           what="paused, there and in the window")
                before = double.position()
                scrubs = len(double.requests_to("POST", "/scrub"))
                self.display.keys("Right")
                wait_until(lambda: len(double.requests_to("POST", "/scrub")) > scrubs, what="a seek")
                scrub = double.requests_to("POST", "/scrub")[-1]
                # Read back after the seek, and paused again where the
                # receiver took the seek for a play.
                wait_until(lambda: any(r["time"] > scrub["time"] and r["status"] == 200
                                       for r in double.requests_to("GET", "/playback-info")),
                           what="the receiver's state read back")
                wait_until(lambda: double.rate == 0 and double.position() >= before + 4, what="sought, paused")
                wait_until(lambda: video.description == "colours.mp4, Paused on " + name,
                           what="the window paused as the receiver is")

                self.close_and_expect_clean_exit(helper, window)
                self.assertTrue(double.requests_to("POST", "/stop"), "stopped on close")
                self.assertIsNone(double.location)


class RestartedReceiverTest(ReceiverTestCase):

    def test_a_receiver_back_under_its_name_on_another_port_is_reached_there(self):
        # As a receiver comes back from a restart: at once, under the same
        # name, on a port of its own choosing. Avahi reports no change of the
        # name to a browser that already lists it, only to a live resolver.
        before = self.receiver("Den")
        helper, window = self.start_playing(time_value=2)
        frame = self.frame(helper)
        wait_until(lambda: "Den" in self.menu_names(frame), what="Den in the menu")
        before.vanish()
        self.announcements.pop().terminate()
        after = self.receiver("Den")
        self.assertNotEqual(after.port, before.port)
        # Picked again after a failed try, as a person would; a try at the
        # moment of the restart may fail, but not every one until the deadline.
        deadline = time.monotonic() + 15
        outcomes = []
        while not outcomes or not outcomes[-1].startswith("Playing on Den"):
            self.assertLess(time.monotonic(), deadline, "not played there in %d tries, the last: %r" % (len(outcomes), outcomes[-1:]))
            mark = self.accessibility_bus.event_mark()
            self.pick(frame, "Den")
            outcomes.append(wait_until(lambda: next((text for text in self.announced(mark)
                                                     if text.startswith(("Playing on Den", "Could not play on Den"))),
                                                    None), timeout=20, what="the outcome read out"))
            if not outcomes[-1].startswith("Playing"):
                wait_until(lambda: self.video(frame).description == "colours.mp4, Playing", what="playback back here")
        self.assertTrue(after.requests_to("POST", "/play"))
        self.close_and_expect_clean_exit(helper, window)
        self.assertTrue(after.requests_to("POST", "/stop"))


class HostileNameTest(ReceiverTestCase):
    """Names announced on the network are anyone's to choose: markup that
    would fetch or draw, the helper's own words, characters that reorder or
    hide text, a twin of another receiver's name. The menu and the dialogs
    show them as plain text and keep every row telling what it is."""

    def setUp(self):
        super().setUp()
        self.plain = hs.RecordingServer(colour_clip()).__enter__()
        self.addCleanup(self.plain.__exit__, None, None, None)

    def menu_rows(self, frame):
        """(name, description) of each row of the opened menu."""
        self.assertTrue(frame.find(role="push button", name="AirPlay video").do_action("Press"))
        menu = frame.find(role="popup menu", name="AirPlay video")
        return menu, wait_until(lambda: [(child.name, child.description) for child in menu.children()
                                         if child.role == "menu item"] or None, what="the menu's items")

    def test_names_are_shown_as_written_and_every_row_is_told_apart(self):
        image = '<img src="%s">' % self.plain.url("i.png")
        names = {
            image: image,
            "<b>Bold</b> TV": "<b>Bold</b> TV",
            "This computer": "This computer",
            "Forget the pairing with Den": "Forget the pairing with Den",
            "\u202eVT moordeB": "VT moordeB",
            "Den": "Den",
            "Den\u200b": "Den",
        }
        for announced in names:
            self.receiver(announced)
        helper, window = self.start_playing()
        frame = self.frame(helper)
        menu, rows = None, []

        def all_listed():
            nonlocal menu, rows
            if menu is not None:
                self.display.keys("Escape")
                wait_until(lambda: "showing" not in menu.states, what="the menu to close")
            menu, rows = self.menu_rows(frame)
            return len(rows) == 1 + len(names)

        wait_until(all_listed, timeout=20, what="every receiver in the menu (it lists %r)" % (rows,))
        # The pointer over every row, as a person reading them would; a
        # tooltip or a row that drew the markup would fetch the image now.
        x, y, _, _ = self.display.client_rect(window)
        for row in range(len(rows)):
            self.display.pointer_move(x + 886 - 120, y + 52 + 22 + 44 * row)
        self.assertTrue(helper.alive(), "the menu opened and stayed")
        self.assertEqual(self.plain.connections, 0, "nothing was fetched for a name")

        own, *receivers = rows
        self.assertEqual(own, ("This computer", ""), "this computer's row is first, and the helper's own")
        self.assertEqual(sorted(name for name, _ in receivers), sorted(names.values()))
        self.assertTrue(all(description for _, description in receivers), "every receiver's row tells where it is")
        for name, description in receivers:
            self.assertNotRegex(name, "[\u200b\u202a-\u202e\u2066-\u2069]", "no invisible formatting")
        twins = [description for name, description in receivers if name == "Den"]
        self.assertEqual(len(twins), 2)
        self.assertNotEqual(twins[0], twins[1], "two receivers of the same name are told apart")
        self.display.keys("Escape")
        self.close_and_expect_clean_exit(helper, window)

    def test_the_dialogs_show_a_name_with_markup_as_written(self):
        for kind, make, title in (("password", self.password_receiver, "AirPlay password for "),
                                  ("PIN", lambda name: self.current_receiver(name, pin="1234"), "AirPlay PIN for ")):
            with self.subTest(kind):
                image = '<img src="%s">' % self.plain.url(kind + ".png")
                announcements = len(self.announcements)
                make(image)
                helper, window = self.start_playing()
                frame = self.frame(helper)
                self.pick(frame, image)
                dialog = self.dialog(frame, title + image)
                self.assertEqual(dialog.name, title + image)
                texts = [child.name or child.text() for child in dialog.find_all(role="label")]
                self.assertTrue(any(image in (text or "") for text in texts), "the name as written: %r" % texts)
                # What is typed is masked and a secret to assistive tools, a PIN too.
                self.assertTrue(dialog.find_all(role="password text"), "the field is a password field")
                self.assertEqual(self.plain.connections, 0, "nothing was fetched for the name")
                self.display.keys("Escape")
                self.close_and_expect_clean_exit(helper, window)
                for process in self.announcements[announcements:]:
                    process.terminate()
                    process.wait()
                del self.announcements[announcements:]


if __name__ == "__main__":
    unittest.main()
