"""The rig itself, on each display: windows, pixels, keys, clicks and the
accessibility tree arrive as the other tests take them to, so that a failure
there points at the player and not at the rig."""

import os
import shutil
import tempfile
import unittest

from rig import accessibility
from rig.harness import BAND_COLOUR, TITLE, DisplayTestCase, QuickProbe, colour_near, make_display, wait_until

PROBE_BUTTON = (20, 100, 160, 80)      # where quick-probe draws its button, in the window
PROBE_BUTTON_COLOUR = (0xe0, 0xa0, 0x00)
QT_KEY_RIGHT = 0x01000014
QT_SHIFT = 0x02000000
# Accepted, so that the window opens; the address is never reached.
UNREACHABLE = '{"url": "https://localhost:9/clip.mp4", "time": 0}'


class DisplayRigTest(DisplayTestCase):
    serves_media = False

    def probe(self, **env):
        probe = QuickProbe(self.display, **env)
        self.addCleanup(probe.stop)
        probe.wait_for("ready")
        window = wait_until(lambda: self.display.windows_of(probe.pid), what="the probe's window")[0]
        return probe, window

    def test_the_helper_window_is_found_by_pid_with_its_title_size_and_band(self):
        helper = self.launch(UNREACHABLE)
        window = self.player_window(helper)
        self.assertEqual(self.display.title(window), TITLE)
        self.assertEqual(self.display.windows_titled(TITLE), [window])
        self.assertEqual(self.display.app_id(window), "tormalune-airplay")
        if self.display.kind == "wayland":
            self.assertEqual(self.display.view(window)["shell"], "xdg_shell", "a native Wayland window")
        x, y, width, height = self.display.client_rect(window)
        self.assertEqual((width, height), (900, 560))
        self.expect_placed_as_new_windows_are((x, y, width, height))
        wait_until(lambda: self.display.active_window() == window, what="the new window to be active")
        wait_until(lambda: colour_near(self.display.pixel(x + 450, y + 3), BAND_COLOUR, 3), what="the band's colour")
        self.assertTrue(self.display.region_has(x + 400, y, 100, 40, BAND_COLOUR, 3))
        self.close_and_expect_clean_exit(helper, window)

    def test_pixels_line_up_with_the_window_rectangle(self):
        _, window = self.probe()
        x, y, _, _ = self.display.client_rect(window)
        left, top, width, height = PROBE_BUTTON
        wait_until(lambda: colour_near(self.display.pixel(x + left, y + top), PROBE_BUTTON_COLOUR, 3),
                   what="the probe's button at its top left corner")
        self.assertFalse(colour_near(self.display.pixel(x + left - 1, y + top), PROBE_BUTTON_COLOUR, 3))
        self.assertFalse(colour_near(self.display.pixel(x + left, y + top - 1), PROBE_BUTTON_COLOUR, 3))
        region = self.display.region(x + left + width - 2, y + top + height - 2, 4, 4)
        self.assertEqual(len(region), 4 * 4 * 3)
        self.assertTrue(colour_near(tuple(region[15:18]), PROBE_BUTTON_COLOUR, 3), "inside, at the bottom right")
        self.assertFalse(colour_near(tuple(region[30:33]), PROBE_BUTTON_COLOUR, 3), "outside, past it")

    def test_keys_and_text_reach_the_focused_window(self):
        probe, window = self.probe()
        self.display.activate(window)
        self.display.keys("a", "shift+b", "Right")
        probe.wait_for(r'key 65 "a" 0')
        # The symbol a modifier picks differs: see WaylandDisplay.keys.
        probe.wait_for(r'key 66 "[bB]" %d' % QT_SHIFT)
        probe.wait_for(r'key %d "" 0' % QT_KEY_RIGHT)
        self.display.type_text("Hello, World")
        probe.wait_for("text a[bB]Hello, World")

    def test_clicks_land_where_they_are_sent(self):
        probe, window = self.probe()
        x, y, _, _ = self.display.client_rect(window)
        wait_until(lambda: colour_near(self.display.pixel(x + 30, y + 110), PROBE_BUTTON_COLOUR, 3),
                   what="the probe drawn")
        self.display.click(x + 37, y + 141)
        probe.wait_for("press 1 37 141")
        self.display.click(x + 150, y + 170, button="right")
        probe.wait_for("press 2 150 170")
        self.display.pointer_move(x + 60, y + 120)
        self.display.click(x + 61, y + 121, button="middle")
        probe.wait_for("press 4 61 121")

    def test_a_window_watch_sees_a_window_that_came_and_went(self):
        with self.display.watch_windows() as watch:
            probe, window = self.probe()
            probe.stop()
            wait_until(lambda: window not in self.display.client_windows(), what="the window to go")
        self.assertEqual(watch.appeared, {window})

    def test_resizing_and_full_screen(self):
        probe, window = self.probe()

        def settles(what, size, origin=None):
            # The display's rectangle is where the window manager puts the
            # window, at once; the client follows when it can. The next change
            # waits until the client has drawn itself there, or it races the
            # client's late frame (sway then sizes the window to that frame).
            def there():
                x, y, width, height = self.display.client_rect(window)
                return ((width, height) == size and origin in (None, (x, y)) and
                        probe.last("size") == "size %d %d" % size and
                        colour_near(self.display.pixel(x + PROBE_BUTTON[0], y + PROBE_BUTTON[1]), PROBE_BUTTON_COLOUR,
                                    3))

            wait_until(there, what=what)

        self.display.resize(window, 520, 410)
        settles("the resize", (520, 410))
        self.display.fullscreen(window)
        settles("full screen", (self.display.width, self.display.height), origin=(0, 0))
        self.assertTrue(self.display.is_fullscreen(window))
        self.display.fullscreen(window, on=False)
        settles("the size from before", (520, 410))
        self.assertFalse(self.display.is_fullscreen(window))


class AccessibilityRigTest(DisplayTestCase):
    serves_media = False
    accessibility = True

    def test_the_helper_window_and_its_route_picker_are_read_as_a_screen_reader_reads_them(self):
        helper = self.launch(UNREACHABLE)
        window = self.player_window(helper)
        application = self.accessibility_bus.application(pid=helper.pid)
        top = application.find(name=TITLE)
        picker = top.find(role="push button", name="AirPlay video")
        self.assertLessEqual({"showing", "visible", "focusable"}, picker.states)
        self.assertTrue(picker.actions(), "it can be pressed or opened")
        self.close_and_expect_clean_exit(helper, window)

    def test_text_values_actions_states_and_events_of_a_qt_quick_window(self):
        bus = self.accessibility_bus
        mark = bus.event_mark()
        probe = QuickProbe(self.display)
        self.addCleanup(probe.stop)
        probe.wait_for("ready")
        application = bus.application(pid=probe.pid)
        field = application.find(role="text", name="Probe field")
        button = application.find(role="push button", name="Probe button")
        level = application.find(role="slider", name="Probe level")

        self.assertEqual(button.description, "Reports what presses it")
        self.assertEqual(level.value()[:4], (3, 0, 10, 0.5))
        self.assertIsNone(button.value())
        self.assertIsNone(button.text())

        # Focus, as the window takes it: the state and the event.
        window = wait_until(lambda: self.display.windows_of(probe.pid), what="the probe's window")[0]
        self.display.activate(window)
        wait_until(lambda: "focused" in field.states, what="the field focused")
        bus.wait_for_event("object:state-changed:focused", since=mark, source=field, detail1=1)

        # Typed text: the Text interface, and the caret's events (Qt Quick's
        # TextInput sends no text-changed events, in Qt 6.4 at least).
        typed = bus.event_mark()
        self.display.type_text("abc")
        wait_until(lambda: field.text() == "abc", what="the typed text in the tree")
        bus.wait_for_event("object:text-caret-moved", since=typed, source=field, detail1=3)

        self.assertTrue(button.do_action("Press"))
        probe.wait_for("action button press")


class RigLifetimeTest(unittest.TestCase):

    def test_a_stopped_rig_leaves_no_process_and_no_files(self):
        display = make_display(width=800, height=600).start()
        try:
            bus = accessibility.AccessibilityBus(display).start()
        except BaseException:
            display.stop()
            raise
        display.extra_env.update(bus.env())
        probe = QuickProbe(display)
        try:
            probe.wait_for("ready")
            bus.application(pid=probe.pid)
            self.assertEqual(len(display.client_windows()), 1)
            started = [process.pid for process in display.processes + bus.processes + [bus.reader]]
            started += accessibility._descendants(started)
            directories = [bus.directory, getattr(display, "runtime", None)]
        finally:
            probe.stop()
            bus.stop()
            display.stop()
        self.assertEqual([(pid, _command(pid)) for pid in started if accessibility._alive(pid)], [], "every process ended")
        self.assertEqual([path for path in directories if path and os.path.exists(path)], [], "directories removed")


    def test_a_display_started_again_brings_what_its_clients_need(self):
        # A program the display's account cannot reach where it is (root's
        # own directory, when the account is the rig's) is run from a copy in
        # the display's directory, which goes when the display stops.
        private = tempfile.mkdtemp(prefix="tormalune-private-")
        self.addCleanup(shutil.rmtree, private, ignore_errors=True)
        program = os.path.join(private, "true")
        shutil.copy2(shutil.which("true"), program)
        display = make_display(width=800, height=600)
        self.addCleanup(display.stop)
        for start in ("the first start", "a start after a stop"):
            with self.subTest(start):
                display.start()
                self.assertEqual(display.run([program]).returncode, 0)
                probe = QuickProbe(display)
                try:
                    probe.wait_for("ready")
                finally:
                    probe.stop()
                display.stop()
                with self.assertRaisesRegex(RuntimeError, "not running"):
                    display.env()

    def test_a_client_of_a_display_whose_server_ended_fails_saying_so(self):
        display = make_display(width=800, height=600).start()
        self.addCleanup(display.stop)
        display.end_server()
        with self.assertRaisesRegex(RuntimeError, "lost its server"):
            display.require_running()


def _command(pid):
    try:
        with open("/proc/%d/comm" % pid) as handle:
            return handle.read().strip()
    except OSError:
        return None


if __name__ == "__main__":
    unittest.main()
