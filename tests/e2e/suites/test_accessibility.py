"""The player as a screen reader and a keyboard-only person meet it.

Everything here is done through the accessibility tree (AT-SPI, as Orca reads
it) and the keyboard: no pointer, no pixels. The same tests run on X11 and on
Wayland.
"""

import re
import unittest

from rig.harness import CLIP_SECONDS, TITLE, DisplayTestCase, holds_for, wait_until

CONTROLS = ["Pause", "Playback position", "Mute", "Volume", "Playback speed", "Enter full screen"]


class ScreenReaderTest(DisplayTestCase):
    accessibility = True

    def open(self, time_value=2):
        """Launches a playing helper; returns (helper, window, the frame's accessible)."""
        helper = self.launch(self.request(time_value=time_value))
        window = self.player_window(helper)
        application = self.accessibility_bus.application(pid=helper.pid)
        frame = application.find(role="frame", name=TITLE)
        return helper, window, frame

    def video(self, frame):
        return frame.find(role="animation", name="Video")

    def wait_until_playing(self, frame):
        wait_until(lambda: self.video(frame).description.endswith("Playing"), timeout=20, what="playback")

    def showing(self, frame, role, name):
        return [child for child in frame.find_all(role=role, name=name) if "showing" in child.states]

    def test_the_window_and_its_views_say_what_they_are(self):
        helper, window, frame = self.open()
        self.wait_until_playing(frame)
        video = self.video(frame)
        self.assertEqual(video.description, "colours.mp4, Playing")
        self.assertLessEqual({"focusable", "showing"}, video.states)
        picker = frame.find(role="push button", name="AirPlay video")
        self.assertTrue(picker.description, "the picker says what it is for")
        # It opens something: expandable, collapsed while its menu is closed.
        self.assertLessEqual({"expandable", "collapsed", "focusable"}, picker.states)
        hint = frame.find(role="label", name=re.compile("^Choose your AirPlay display"))
        self.assertEqual([label.name for label in picker.labelled_by()], [hint.name], "the hint labels the picker")
        self.assertEqual(hint.text(), "Choose your AirPlay display \u2192")
        # No unnamed fillers between the window and what it holds.
        self.assertEqual([child for child in frame.children() if child.role in ("filler", "panel") and not child.name],
                         [])
        self.close_and_expect_clean_exit(helper, window)

    def test_the_picker_opens_its_named_menu_through_its_action(self):
        helper, window, frame = self.open()
        picker = frame.find(role="push button", name="AirPlay video")
        self.assertIn("Press", picker.actions())
        mark = self.accessibility_bus.event_mark()
        self.assertTrue(picker.do_action("Press"))
        menu = frame.find(role="popup menu", name="AirPlay video")
        self.assertIn("showing", menu.states)
        local = menu.find(role="menu item", name="This computer")
        # The item in use has the focus as the menu opens.
        wait_until(lambda: {"focused", "checked"} <= local.states, what="the item in use focused")
        self.accessibility_bus.wait_for_event("object:state-changed:focused", since=mark, name="This computer")
        self.assertIn("expanded", picker.states)
        # Escape closes it, and the keys go back where they were.
        self.display.keys("Escape")
        wait_until(lambda: "showing" not in menu.states, what="the menu to close")
        wait_until(lambda: frame.focused_name() == "Video", what="the focus back on the video")
        self.close_and_expect_clean_exit(helper, window)

    def test_play_pause_seek_and_time_are_read_and_driven_through_the_tree(self):
        helper, window, frame = self.open(time_value=2)
        self.wait_until_playing(frame)
        position = frame.find(role="slider", name="Playback position")
        value = wait_until(lambda: position.value() if position.value().maximum > 1 else None, what="the duration")
        # Seconds, not milliseconds, and five of them per step.
        self.assertAlmostEqual(value.maximum, CLIP_SECONDS, delta=0.5)
        self.assertGreaterEqual(value.current, 2)
        self.assertEqual(value.increment, 5)
        self.assertRegex(position.description, r"^0:\d\d of 0:20$")
        elapsed = frame.find(role="label", name="Elapsed time")
        remaining = frame.find(role="label", name="Remaining time")
        self.assertRegex(elapsed.text(), r"^0:\d\d$")
        self.assertRegex(remaining.text(), r"^-0:\d\d$")

        # The value stays current while the controls are hidden.
        wait_until(lambda: "showing" not in position.states, timeout=8, what="the controls to hide while playing")
        before = position.value().current
        wait_until(lambda: position.value().current >= before + 1, what="the position to move on")

        # Seeking by value.
        self.assertTrue(position.set_value(12))
        wait_until(lambda: 12 <= position.value().current < 15, what="the seek to 12 s")
        wait_until(lambda: elapsed.text() in ("0:12", "0:13", "0:14"), what="the elapsed time after the seek")

        # Play and pause by action; the button is named for what it does next.
        play = frame.find(role="push button", name="Pause")
        self.assertTrue(play.do_action("Press"))
        wait_until(lambda: play.name == "Play", what="the button to offer Play")
        wait_until(lambda: self.video(frame).description == "colours.mp4, Paused", what="the video to say Paused")
        paused_at = position.value().current
        self.assertTrue(holds_for(lambda: abs(position.value().current - paused_at) < 0.5, 1.0), "stays paused")
        self.assertTrue(play.do_action("Press"))
        wait_until(lambda: play.name == "Pause", what="playing again")
        self.close_and_expect_clean_exit(helper, window)

    def test_the_keyboard_reaches_every_control_while_playing_and_the_focus_stays(self):
        helper, window, frame = self.open(time_value=1)
        self.wait_until_playing(frame)
        self.display.activate(window)
        wait_until(lambda: frame.focused_name() == "Video", what="the video focused")
        play = frame.find(role="push button", name="Pause")
        wait_until(lambda: "showing" not in play.states, timeout=8, what="the controls to hide while playing")
        # Tab shows the controls and walks through them, then the picker.
        order = []
        for _ in range(len(CONTROLS) + 1):
            self.display.keys("Tab")
            wait_until(lambda: frame.focused_name() not in (None, "Video") + tuple(order[-1:]), what="the next control")
            order.append(frame.focused_name())
        self.assertEqual(order, CONTROLS + ["AirPlay video"])
        # Back into the controls, and there the focus stays, however long.
        self.display.keys("shift+Tab")
        wait_until(lambda: frame.focused_name() == "Enter full screen", what="back to the last control")
        full_screen = frame.find(role="push button", name="Enter full screen")
        self.assertTrue(holds_for(lambda: "showing" in full_screen.states and "focused" in full_screen.states, 4.5),
                        "the controls stay up while one of them has the focus")
        # Return presses a button, as Space does.
        for _ in range(len(CONTROLS) - 1):
            self.display.keys("shift+Tab")
        wait_until(lambda: frame.focused_name() in ("Pause", "Play"), what="the play button")
        self.display.keys("Return")
        wait_until(lambda: frame.focused_name() == "Play", what="paused by Return, the focus kept")
        self.display.keys("space")
        wait_until(lambda: frame.focused_name() == "Pause", what="playing again by Space")
        self.close_and_expect_clean_exit(helper, window)

    def test_in_full_screen_what_is_covered_leaves_the_tree_and_the_tab_order(self):
        helper, window, frame = self.open(time_value=1)
        self.display.activate(window)
        wait_until(lambda: frame.focused_name() == "Video", what="the video focused")
        self.display.keys("f")
        wait_until(lambda: self.display.is_fullscreen(window), what="full screen")
        picker = frame.find(role="push button", name="AirPlay video")
        hint = frame.find(role="label", name=re.compile("^Choose your AirPlay display"))
        wait_until(lambda: "showing" not in picker.states and "showing" not in hint.states,
                   what="the picker and the hint to leave the tree")
        seen = []
        for _ in range(len(CONTROLS) + 2):
            self.display.keys("Tab")
            wait_until(lambda: frame.focused_name() is not None, what="a focused object")
            seen.append(frame.focused_name())
        self.assertNotIn("AirPlay video", seen)
        self.assertIn("Exit full screen", seen)
        self.display.keys("Escape")
        wait_until(lambda: not self.display.is_fullscreen(window), what="leaving full screen")
        wait_until(lambda: "showing" in picker.states, what="the picker back")
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
