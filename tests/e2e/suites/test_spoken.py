"""What a person hears of the player through the screen reader itself.

The accessibility tests (test_accessibility.py) read the tree; here Orca
(rig/orca.py) listens, and the tests read what it said: what becomes of the
video and of a receiver, each said once, promptly, wherever the focus is; the
position in words, at a pace a person can follow; a control whose name
changes under the focus, said again. On X11 and on sway, where the rig's Orca
runs.
"""

import os
import re

from doubles import faultserver
from doubles import hostileserver as hs
from doubles.receiver import VIDEO_TXT
from rig import orca
from rig.harness import CLIP_SECONDS, TITLE, DisplayTestCase, certificate, colour_clip, holds_for, wait_until
from suites.test_receivers import ReceiverTestCase

# "0:07 of 0:20": the position slider's words.
POSITION_IN_WORDS = re.compile(r"^(\d+):(\d\d) of \d+:\d\d$")


def seconds_in(text):
    found = POSITION_IN_WORDS.match(text)
    return int(found[1]) * 60 + int(found[2]) if found else None


class Listening(orca.ListenedTo):
    """What the tests ask of what Orca said, on a display it listens to."""

    def open(self, request, env=None):
        """The helper on `request`, its window active and its video followed by Orca."""
        focus = self.reader.focus_mark()
        helper = self.launch(request, env=env)
        window = self.player_window(helper)
        frame = self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)
        self.display.activate(window)
        self.expect_focus(("animation", "Video"), since=focus)
        return helper, window, frame

    def expect_focus(self, expected, since):
        wait_until(lambda: expected in self.reader.followed_since(since), timeout=15,
                   what=lambda: "Orca to follow %r (it followed %r)" % (expected, self.reader.followed_since(since)))

    def focus(self, name):
        """Tabs on until Orca follows `name`."""
        for _ in range(12):
            since = self.reader.focus_mark()
            self.display.keys("Tab")
            if self.reader.wait_for_focus(since=since)[1] == name:
                return
        self.fail("the Tab key never reached %r" % name)

    def expect_said_once(self, words, since, timeout=10.0):
        """`words` said, within `timeout`, and then not again. As Orca takes
        the focus it reads what the focused item says: the video's state,
        where the words may be too, is not one more announcement of them."""
        def announced():
            said = self.reader.spoken_since(since)
            read_with_focus = [index + 1 for index, text in enumerate(said) if text == "Video."]
            return [text for index, text in enumerate(said) if words in text and index not in read_with_focus]

        self.reader.wait_for_speech(lambda text: words in text, since=since, timeout=timeout)
        self.assertTrue(holds_for(lambda: len(announced()) <= 1, 3),
                        "%r said once (Orca said %r)" % (words, self.reader.spoken_since(since)))


class SpokenTest(Listening, DisplayTestCase):

    def test_what_becomes_of_the_video_is_said_once_wherever_the_focus_is(self):
        cert, key = certificate()
        clip = colour_clip()
        server = hs.HostileServer(cert, key).__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        # Late enough for the focus to be elsewhere first.
        server.routes["/missing.mp4"] = hs.status(404, after=4)
        late = faultserver.FaultServer("late", cert, key, body_path=clip, delay=14).__enter__()
        self.addCleanup(late.__exit__, None, None, None)

        def cut():
            # Three seconds of the clip, then the connection breaks and the
            # rest cannot be asked for (the first answer only: a path each).
            path = "/cut-%d.mp4" % len(server.routes)
            server.routes[path] = hs.cut_once_without_ranges(clip, after=os.path.getsize(clip) * 3 // CLIP_SECONDS)
            return server.url(path[1:])

        cases = [
            # What happens, where from, where the focus is meanwhile, the words.
            # As Orca takes the focus, while it reads what the video says.
            ("not found at once", lambda: self.server.url("nothing-here.mp4"), "Video", "The video was not found."),
            ("not found", lambda: server.url("missing.mp4"), "Video", "The video was not found."),
            ("not found", lambda: server.url("missing.mp4"), "Mute", "The video was not found."),
            ("connection lost", cut, "Video", "The connection was lost."),
            ("connection lost", cut, "Mute", "The connection was lost."),
            ("a long wait", lambda: late.url("colours.mp4"), "Video", "Still loading\u2026"),
            ("a long wait", lambda: late.url("colours.mp4"), "Mute", "Still loading\u2026"),
        ]
        for what, address, focus, words in cases:
            with self.subTest(what, focus=focus):
                mark = self.reader.mark()
                helper, window, frame = self.open('{"url": "%s", "time": 0}' % address())
                if focus != "Video":
                    self.focus(focus)
                self.expect_said_once(words, since=mark, timeout=20)
                self.close_and_expect_clean_exit(helper, window)

    def test_the_position_is_said_in_words_at_a_pace_a_person_can_follow(self):
        helper, window, frame = self.open(self.request(time_value=1))
        self.focus("Playback position")
        # Orca first says the slider it takes the focus on; then the slider's own tells.
        mark = self.reader.mark()
        first = self.reader.wait_for_speech(lambda text: seconds_in(text) is not None, since=mark)
        said = self.reader.utterances_since(mark)
        said = [utterance for utterance in said[said.index(first):] if not utterance.echo]
        # Ten seconds of playback with the slider in the focus.
        last = self.reader.wait_for_speech(lambda text: (seconds_in(text) or 0) >= seconds_in(first.text) + 10,
                                           since=mark, timeout=20)
        said = [utterance for utterance in self.reader.utterances_since(mark) if not utterance.echo]
        said = said[said.index(first):said.index(last) + 1]
        self.assertEqual([utterance.text for utterance in said if seconds_in(utterance.text) is None], [],
                         "nothing but the position in words")
        span = last.seconds - first.seconds
        self.assertLessEqual(len(said), 2 * span + 1, "at most twice a second: %r" % [u.text for u in said])
        self.assertGreaterEqual(len(said), span / 2, "it goes on telling: %r" % [u.text for u in said])

        # A key moves it, and the new place is said at once.
        mark = self.reader.mark()
        self.display.keys("Left")
        moved = self.reader.wait_for_speech(lambda text: seconds_in(text) is not None, since=mark, timeout=2)
        self.assertLessEqual(seconds_in(moved.text), seconds_in(last.text) - 3, moved)
        self.close_and_expect_clean_exit(helper, window)

    def test_a_control_whose_name_changes_under_the_focus_is_said_again(self):
        helper, window, frame = self.open(self.request(time_value=1))
        cases = [
            # The control, then each key pressed on it and the name it takes.
            ("Pause", [("space", "Play"), ("Return", "Pause")]),
            ("Mute", [("m", "Unmute"), ("space", "Mute")]),
        ]
        for control, presses in cases:
            with self.subTest(control):
                self.focus(control)
                for key, name in presses:
                    mark = self.reader.mark()
                    self.display.keys(key)
                    self.reader.wait_for_speech(name, since=mark)
        self.close_and_expect_clean_exit(helper, window)


class SpokenRoutesTest(Listening, ReceiverTestCase):

    def test_what_becomes_of_a_receiver_is_said_once(self):
        self.receiver("Living Room", delay=2.0)
        gone = hs.free_port()
        self.announcements.append(self.avahi.publish("Nowhere", gone, VIDEO_TXT))
        helper, window, frame = self.open(self.request(time_value=2), env=self.avahi.env(self.display.env()))
        cases = [
            ("Living Room", ["Connecting to Living Room\u2026", "Playing on Living Room"]),
            ("This computer", ["Playing on this computer"]),
            ("Nowhere", ["Could not play on Nowhere: could not be reached. Playing on this computer."]),
        ]
        for route, outcomes in cases:
            with self.subTest(route):
                mark = self.reader.mark()
                self.pick(frame, route)
                for words in outcomes:
                    self.expect_said_once(words, since=mark, timeout=20)
        self.close_and_expect_clean_exit(helper, window)

    def test_a_password_refused_and_then_taken_is_said(self):
        self.password_receiver("Guarded")
        helper, window, frame = self.open(self.request(time_value=2), env=self.avahi.env(self.display.env()))
        mark = self.reader.mark()
        self.pick(frame, "Guarded")
        self.reader.wait_for_speech(re.compile("AirPlay password for"), since=mark, timeout=20)
        for answer, words in (("wrong", "That password was not accepted. Try again."),
                              ("open sesame", "Playing on Guarded")):
            mark = self.reader.mark()
            self.answer(answer)
            self.expect_said_once(words, since=mark, timeout=20)
        self.close_and_expect_clean_exit(helper, window)
