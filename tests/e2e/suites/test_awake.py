"""The display stays awake while the video plays here, and only then: on
sway through the idle-inhibit protocol (the compositor says which view
inhibits idle), on X11 through the desktop's inhibit service on the session
bus (a stand-in records each inhibition and its end) and, with no bus at all,
by keeping the X server's own screen saver from starting.
"""

import os
import unittest

from doubles.inhibitservice import KINDS, InhibitService
from rig.harness import DisplayTestCase, colour_clip, holds_for, wait_until
from suites.test_receivers import ReceiverTestCase

# The X server's screen saver, read and set through Xlib and the
# MIT-SCREEN-SAVER extension (libXss, which mpv brings) from a client of the
# display: `state` then prints "<state> <idle milliseconds>", state 1 when
# the saver is on; `timeout N` sets it to start after N idle seconds.
SCREEN_SAVER = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
if sys.argv[1] == "timeout":
    x.XSetScreenSaver.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x.XSetScreenSaver(display, int(sys.argv[2]), 0, 1, 0)
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XSync(display, 0)
else:
    class Info(ctypes.Structure):
        _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                    ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]
    xss = ctypes.CDLL("libXss.so.1")
    xss.XScreenSaverAllocInfo.restype = ctypes.POINTER(Info)
    xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Info)]
    info = xss.XScreenSaverAllocInfo()
    xss.XScreenSaverQueryInfo(display, x.XDefaultRootWindow(display), info)
    print(info.contents.state, info.contents.idle)
"""


def without_session_bus(env):
    env = dict(env)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


class IdleInhibitOnSwayTest(DisplayTestCase):
    display_kinds = ("wayland",)
    display_kind_reason = "sway reports which view inhibits idle"

    def inhibits(self, window):
        return bool((self.display.view(window) or {}).get("inhibit_idle"))

    def expect_inhibit(self, window, wanted, what):
        wait_until(lambda: self.inhibits(window) == wanted, timeout=10, what=what)

    def test_playing_inhibits_idle_and_a_pause_or_the_end_lets_it_go(self):
        # Four seconds before the end of the clip.
        helper = self.launch(self.request(time_value=16), env=without_session_bus(self.display.env()))
        window = self.player_window(helper)
        self.expect_inhibit(window, True, "the view to inhibit idle while it plays")
        self.display.activate(window)
        self.display.keys("space")
        self.expect_inhibit(window, False, "the inhibition to end with the pause")
        self.display.keys("space")
        self.expect_inhibit(window, True, "the inhibition again as it plays on")
        self.expect_inhibit(window, False, "the inhibition to end with the video")
        self.close_and_expect_clean_exit(helper, window)


class IdleInhibitWhileRoutedTest(ReceiverTestCase):
    display_kinds = ("wayland",)
    display_kind_reason = "sway reports which view inhibits idle"

    def test_playing_on_a_receiver_lets_the_display_sleep(self):
        self.receiver("Lounge")
        helper, window = self.start_playing(time_value=2)
        wait_until(lambda: (self.display.view(window) or {}).get("inhibit_idle"), what="the inhibition here")
        frame = self.frame(helper)
        self.pick(frame, "Lounge")
        wait_until(lambda: self.video(frame).description.endswith("Playing on Lounge"), timeout=20,
                   what="playing on the receiver")
        wait_until(lambda: not self.display.view(window).get("inhibit_idle"), what="the inhibition to end")
        self.pick(frame, "This computer")
        wait_until(lambda: self.display.view(window).get("inhibit_idle"), timeout=20,
                   what="the inhibition back with playback here")
        self.close_and_expect_clean_exit(helper, window)


class InhibitServiceTest(DisplayTestCase):
    display_kinds = ("x11",)
    display_kind_reason = "on Wayland the compositor's protocol comes first"

    def test_the_service_holds_idleness_off_while_it_plays_and_hears_each_end(self):
        for kind in KINDS:
            with self.subTest(kind), InhibitService(self.display, kind) as service:
                env = dict(self.display.env(), DBUS_SESSION_BUS_ADDRESS=service.address)
                helper = self.launch(self.request(time_value=2), env=env)
                window = self.player_window(helper)
                wait_until(lambda: service.held() == 1, what="an inhibition while it plays")
                first = service.seen("inhibit")[0]
                self.assertEqual(first["reason"], "Playing a video")
                if kind == "portal":
                    self.assertEqual(first["flags"], 8, "idleness only, not logout, switching or suspend")
                self.display.activate(window)
                self.display.keys("space")
                wait_until(lambda: service.held() == 0 and service.seen("release"),
                           what="the inhibition released by the pause")
                self.display.keys("space")
                wait_until(lambda: service.held() == 1, what="an inhibition again as it plays on")
                self.close_and_expect_clean_exit(helper, window)
                wait_until(lambda: service.held() == 0, what="no inhibition left once the helper is gone")
                self.assertEqual(len(service.seen("inhibit")), 2, "one inhibition per stretch of playing")


class ScreenSaverWithoutBusTest(DisplayTestCase):
    display_kinds = ("x11",)
    display_kind_reason = "the X server's own screen saver"
    SAVER_SECONDS = 20

    def screen_saver(self, *arguments):
        return self.display.run(["python3", "-c", SCREEN_SAVER, *arguments]).stdout.decode().split()

    def saver_on(self):
        return self.screen_saver("state")[0] == "1"

    def test_the_screen_saver_never_starts_while_it_plays_and_starts_once_paused(self):
        colour_clip("long-colours.mp4", seconds=60)
        self.screen_saver("timeout", str(self.SAVER_SECONDS))
        self.addCleanup(self.screen_saver, "timeout", "600")
        env = without_session_bus(self.display.env())
        runtime = env.get("XDG_RUNTIME_DIR")
        self.assertFalse(runtime and os.path.exists(os.path.join(runtime, "bus")), "no desktop bus either")
        helper = self.launch(self.request("long-colours.mp4"), env=env)
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or -1) >= 1, what="playback")
        # Half again the saver's timeout, and no input meanwhile.
        self.assertTrue(holds_for(lambda: not self.saver_on(), self.SAVER_SECONDS * 1.5, interval=1),
                        "the screen saver started while the video played")
        self.display.activate(window)
        self.display.keys("space")
        # Paused, the display may sleep again: the check above can see it.
        wait_until(self.saver_on, timeout=self.SAVER_SECONDS + 15, interval=1, what="the screen saver once paused")
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
