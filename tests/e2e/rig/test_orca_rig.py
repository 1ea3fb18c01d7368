"""The screen reader rig itself (orca.py): the real Orca, on the class's
display and accessibility buses, says what a person using it would hear from
a Qt Quick window, and a stopped one leaves nothing behind. A failure here
points at the rig, not at the player."""

import os
import unittest
import unittest.mock

from rig import accessibility, orca
from rig.harness import DisplayTestCase, QuickProbe, make_display, processes_in_sessions, wait_until


class ScreenReaderRigTest(orca.ListenedTo, DisplayTestCase):
    serves_media = False

    def test_orca_says_the_item_that_takes_the_focus_and_echoes_typed_keys(self):
        mark = self.reader.mark()
        probe = QuickProbe(self.display)
        self.addCleanup(probe.stop)
        probe.wait_for("ready")
        window = wait_until(lambda: self.display.windows_of(probe.pid), what="the probe's window")[0]
        self.display.activate(window)
        probe.wait_for("focus field")
        # Its name and role, as Orca words them.
        said = self.reader.wait_for_speech("Probe field text.", since=mark, timeout=15)
        self.assertFalse(said.echo)

        # A key reaches the window through Orca's keyboard listener: echoed,
        # cutting off whatever was being said, and then typed into the field.
        typed = self.reader.mark()
        self.display.type_text("q")
        echo = self.reader.wait_for_speech("q", since=typed)
        self.assertTrue(echo.echo and echo.interrupting, echo)
        self.assertNotIn("q", self.reader.spoken_since(typed), "an echo is not among the words said")
        probe.wait_for("text q")


class ScreenReaderLifetimeTest(unittest.TestCase):

    def test_a_stopped_screen_reader_leaves_no_process_and_no_files(self):
        display = make_display(width=800, height=600)
        if display.kind not in ScreenReaderRigTest.display_kinds:
            raise unittest.SkipTest(ScreenReaderRigTest.display_kind_reason)
        display.start()
        self.addCleanup(display.stop)
        bus = accessibility.AccessibilityBus(display).start()
        self.addCleanup(bus.stop)
        display.extra_env.update(bus.env())
        reader = orca.ScreenReader(display, bus)
        try:
            reader.start()
            started = [reader.process.pid] + accessibility._descendants([reader.process.pid])
            if reader.keymap_server:
                started.append(reader.keymap_server.pid)
            directory = reader.directory
            self.assertTrue(os.path.exists(reader.log))
        finally:
            reader.stop()
        self.assertEqual([pid for pid in started if accessibility._alive(pid)], [], "every process ended")
        self.assertEqual(processes_in_sessions({started[0]}), [], "nothing left in Orca's session")
        self.assertFalse(os.path.exists(directory), "its directory removed")
        # Stopping twice, as a class's clean-up after a failed start does, is harmless.
        reader.stop()


class SpeechLogTest(unittest.TestCase):
    """How Orca 43's debug log is read: the lines speech.py writes."""

    def read(self, text):
        reader = orca.ScreenReader(display=unittest.mock.Mock(), bus=None)
        for line in text.split("\n"):
            reader._line(line)
        reader._end_record()
        return reader._utterances

    def test_words_echoes_voices_interruptions_and_lines_of_one_utterance(self):
        said = self.read("\n".join([
            "15:19:06.109098 - SPEECH OUTPUT: 'Screen reader on.'{'established': False}",
            "15:19:06.110758 - ERROR: Unable to find active window from []",
            "15:19:17.766283 - DEFAULT: Interrupting presentation",
            "15:19:17.766512 - SPEECH OUTPUT: 'tab ' {'established': False}",
            "15:19:18.000001 - SPEECH OUTPUT: 'It's 'quoted''{'established': False, 'family': {'name': 'x'}}",
            "15:19:18.500000 - SPEECH OUTPUT: 'first line",
            "                  second line' voice=system{'established': False}",
            "15:19:18.600000 - SPEECH GENERATOR: Results:",
            "                  'not said'",
            "15:19:18.700000 - ORCA: Changing locusOfFocus from [frame | A | B] to [push button | Mute]. Notify: True",
        ]))
        self.assertEqual([(utterance.text, utterance.interrupting, utterance.echo, utterance.voice)
                          for utterance in said],
                         [("Screen reader on.", False, False, None),
                          ("tab", True, True, None),
                          ("It's 'quoted'", False, False, None),
                          ("first line\nsecond line", False, False, "system")])
        self.assertAlmostEqual(said[0].seconds, 15 * 3600 + 19 * 60 + 6.109098)

    def test_what_orca_follows_as_the_focus(self):
        reader = orca.ScreenReader(display=unittest.mock.Mock(), bus=None)
        for line in ["15:19:06.000000 - ORCA: Changing locusOfFocus from None to [frame | Tormalune · AirPlay]. Notify: True",
                     "15:19:06.100000 - ORCA: Changing locusOfFocus from [frame | Tormalune · AirPlay] to [animation | Video]. Notify: True",
                     "15:19:06.200000 - ORCA: Old locusOfFocus is null or defunct"]:
            reader._line(line)
        self.assertEqual(reader._foci, [("frame", "Tormalune · AirPlay"), ("animation", "Video")])


if __name__ == "__main__":
    unittest.main()
