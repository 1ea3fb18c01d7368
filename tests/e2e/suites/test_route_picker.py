"""The route picker on a network full of displays: sixty numbered ones and a
few odd names announced on loopback, read and driven the way a keyboard or
screen reader user does it (through the accessibility tree and the keys),
and with the pointer resting where it happens to be.
"""

import unittest

from doubles.receiver import VIDEO_TXT, ReceiverDouble
from rig.accessibility import AccessibilityError
from rig.harness import CLIP_SECONDS, DISPLAY_KIND, wait_for_value, wait_until
from suites.test_receivers import ReceiverTestCase

# Each run's own names: the X11 and Wayland runs of this file announce theirs
# side by side on loopback.
ON = " on " + DISPLAY_KIND
LONG_NAME = "Living room television, longer than its menu row" + ON  # near the longest a name can be
ODD_NAMES = ["Kitchen" + ON, "K\u00fcche" + ON, "Den" + ON, LONG_NAME]
NUMBERED = ["TV %d%s" % (number, ON) for number in range(1, 61)]
# As a person reads them: words in their language's order, numbers by value.
IN_ORDER = ["This computer", "Den" + ON, "Kitchen" + ON, "K\u00fcche" + ON, LONG_NAME] + NUMBERED


class MenuCase(ReceiverTestCase):
    announced = ()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.double = ReceiverDouble(duration=CLIP_SECONDS)
        try:
            cls.published = {name: cls.avahi.publish(name, cls.double.port, VIDEO_TXT) for name in cls.announced}
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for process in getattr(cls, "published", {}).values():
            process.terminate()
            process.wait()
        if getattr(cls, "double", None):
            cls.double.vanish()
        super().tearDownClass()

    def open_menu(self, frame):
        """The open menu, once it lists every display announced, and its focus on one of them."""
        self.assertTrue(frame.find(role="push button", name="AirPlay video").do_action("Press"))
        menu = frame.find(role="popup menu", name="AirPlay video")
        wait_until(lambda: set(self.announced) <= set(self.names(menu) or ()), timeout=20,
                   what="every display announced in the menu")
        wait_until(lambda: self.focused(menu) is not None, what="a focused row")
        return menu

    @staticmethod
    def rows(menu):
        return [child for child in menu.children() if child.role == "menu item"]

    def names(self, menu):
        """The rows' names, or None while rows come and go under the reading."""
        try:
            return [row.name for row in self.rows(menu)]
        except AccessibilityError:
            return None

    def focused(self, menu):
        try:
            return next((row.name for row in self.rows(menu) if "focused" in row.states), None)
        except AccessibilityError:
            return None

    def listed(self, menu):
        """(the rows' names, the focused row's place among them), read at one go."""
        def read():
            try:
                rows = self.rows(menu)
                return [row.name for row in rows], next(index for index, row in enumerate(rows)
                                                         if "focused" in row.states)
            except (AccessibilityError, StopIteration):
                return None
        return wait_for_value(read, what="the menu's rows")

    def expect_focus(self, menu, name, what):
        wait_until(lambda: self.focused(menu) == name, what="%s: focus on %r (it is on %r)" % (
            what, name, self.focused(menu)))

    def start(self):
        helper, window = self.start_playing(time_value=2)
        self.display.activate(window)
        return helper, window, self.frame(helper)


class ManyDisplaysTest(MenuCase):
    announced = NUMBERED + ODD_NAMES

    @staticmethod
    def ours(names, also=()):
        """`names` without the displays that other tests on this machine announce on loopback meanwhile."""
        return [name for name in names if name in IN_ORDER or name in also]

    def test_rows_come_in_reading_order_and_the_keys_reach_every_one(self):
        helper, window, frame = self.start()
        menu = self.open_menu(frame)
        self.assertEqual(self.ours(self.names(menu)), IN_ORDER)
        self.expect_focus(menu, "This computer", "as it opens")
        long_row = next(row for row in self.rows(menu) if row.name == LONG_NAME)
        self.assertEqual(long_row.name, LONG_NAME, "the whole name for a screen reader, however the row cuts it")
        # A page is seven rows; Home and End go to the ends.
        for keys, step in [(["End"], lambda at, last: last), (["Home"], lambda at, last: 0),
                           (["Next"], lambda at, last: at + 7), (["Next"], lambda at, last: at + 7),
                           (["Prior"], lambda at, last: at - 7), (["Down", "Down"], lambda at, last: at + 2),
                           (["Up"], lambda at, last: at - 1)]:
            names, at = self.listed(menu)
            expected = names[step(at, len(names) - 1)]
            self.display.keys(*keys)
            self.expect_focus(menu, expected, "after %s" % "+".join(keys))
        # No taller than a few rows, and it says there is more.
        x, y, width, height = menu.extents("screen" if DISPLAY_KIND == "x11" else "window")
        self.assertLess(height, 10 * 44 + 60, "the menu is a few rows high, not the window")
        self.assertTrue(frame.find_all(role="scroll bar"), "a scroll bar shows that the list goes on")
        self.display.keys("Escape")
        self.close_and_expect_clean_exit(helper, window)

    def test_typing_filters_the_displays_and_the_choice_plays(self):
        helper, window, frame = self.start()
        menu = self.open_menu(frame)
        self.display.type_text("k\u00fc")
        wait_until(lambda: self.names(menu) == ["This computer", "K\u00fcche" + ON],
                   what="the list narrowed to what was typed")
        field = frame.find(role="text", name="Find a display")
        self.assertEqual(field.text(), "k\u00fc")
        self.display.keys("Down")
        self.expect_focus(menu, "K\u00fcche" + ON, "Down from the field")
        self.display.keys("Return")
        wait_until(lambda: self.video(frame).description.endswith("Playing on K\u00fcche" + ON), timeout=20,
                   what="playing on the display chosen")
        self.close_and_expect_clean_exit(helper, window)

    def test_a_resting_pointer_neither_takes_the_focus_nor_the_space(self):
        helper, window, frame = self.start()
        menu = self.open_menu(frame)
        # The pointer over the list's middle, left there.
        row = next(row for row in self.rows(menu) if row.name == "K\u00fcche" + ON)
        x, y, width, height = row.extents("screen")
        if DISPLAY_KIND != "x11":
            wx, wy, _, _ = self.display.client_rect(window)
            fx, fy, _, _ = row.extents("window")
            x, y = wx + fx, wy + fy
        # A pointer moving is a few steps, not one jump.
        steps = iter(range(1000))

        def moved_onto_the_row():
            step = next(steps) % 4
            self.display.pointer_move(x + width // 2 - 4 + 2 * step, y + height // 2)
            return self.focused(menu) == "K\u00fcche" + ON

        wait_until(moved_onto_the_row, interval=0.1, what="the pointer's row, as the pointer moved")
        # The keyboard goes on from there; the list scrolls under the pointer.
        names, start = self.listed(menu)
        for step in range(1, 13):
            self.display.keys("Down")
            self.expect_focus(menu, names[start + step], "%d rows down" % step)
        chosen = names[start + 12]
        self.display.keys("space")
        wait_until(lambda: self.video(frame).description.endswith("Playing on " + chosen), timeout=20,
                   what="the row the keyboard chose playing, not the one under the pointer")
        self.close_and_expect_clean_exit(helper, window)

    def test_displays_that_come_and_go_leave_the_focused_row_where_it_is(self):
        helper, window, frame = self.start()
        menu = self.open_menu(frame)
        self.display.keys("End", "Up", "Up")
        self.expect_focus(menu, "TV 58" + ON, "near the end")
        arriving = self.avahi.publish("TV 0" + ON, self.double.port, VIDEO_TXT)
        self.addCleanup(lambda: (arriving.terminate(), arriving.wait()))
        wait_until(lambda: "TV 0" + ON in (self.names(menu) or ()), timeout=20, what="TV 0 in the list")
        self.assertEqual(self.focused(menu), "TV 58" + ON, "the focus stayed on its row")
        going = "TV 59" + ON
        self.published[going].terminate()
        self.published[going].wait()
        self.addCleanup(lambda: self.published.update({going: self.avahi.publish(going, self.double.port,
                                                                                 VIDEO_TXT)}))
        wait_until(lambda: going not in (self.names(menu) or (going,)), timeout=20, what="TV 59 gone from the list")
        self.assertEqual(self.focused(menu), "TV 58" + ON, "the focus stayed on its row")
        self.display.keys("Down")
        self.expect_focus(menu, "TV 60" + ON, "the next row, past the one that went")
        # The new row in its place in the keyboard's order (the tree lists a
        # row in the order rows were made: one that came later, last).
        self.display.keys("Home")
        self.expect_focus(menu, "This computer", "Home")
        for name in IN_ORDER[1:5] + ["TV 0" + ON, "TV 1" + ON]:
            self.display.keys("Down")
            self.expect_focus(menu, name, "going down from the top")
        self.display.keys("Escape")
        self.close_and_expect_clean_exit(helper, window)


class FewDisplaysTest(MenuCase):
    announced = ODD_NAMES + ["TV 2" + ON, "TV 10" + ON]

    def test_letters_go_to_the_rows_that_start_with_them(self):
        helper, window, frame = self.start()
        menu = self.open_menu(frame)
        self.assertEqual(frame.find_all(role="text", name="Find a display"), [], "no filter for a few rows")
        # One letter again and again goes round the rows it starts; a name
        # typed goes to the row it starts, spaces and all; Home starts afresh.
        for keys, typed, name in [((), "k", "Kitchen"), ((), "k", "K\u00fcche"), ((), "k", "Kitchen"),
                                  (("Home",), "tv 1", "TV 10"), (("Home",), "d", "Den")]:
            name += ON
            if keys:
                self.display.keys(*keys)
            self.display.type_text(typed)
            self.expect_focus(menu, name, "after typing %r" % typed)
        # The row cuts the long name; its tooltip, shown for the keyboard's
        # row as for the pointer's, has it whole.
        self.display.keys("Home")
        self.display.type_text("l")
        self.expect_focus(menu, LONG_NAME, "after typing 'l'")
        tip = wait_until(lambda: next((tip for tip in frame.find_all(role="tool tip") if "showing" in tip.states),
                                      None), what="the long name's tooltip")
        self.assertEqual(tip.name, LONG_NAME)
        self.display.keys("Escape")
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
