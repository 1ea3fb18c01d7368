"""The player on the desktop's session bus (MPRIS), as the desktop's Now
Playing and playerctl see it: who it is, what plays (the title tag, else the
file's name, and the length), its state, and its controls (play and pause,
seek and position, volume, stop, quit), here and while a receiver plays the
video; the media keys sent to the window. On the rig's private session bus,
with playerctl and dbus-monitor run as the display's account.
"""

import os
import re
import shutil
import subprocess
import threading
import unittest

from rig.harness import (CLIP_SECONDS, TITLE, WWW, DisplayTestCase, colour_clip, fixtures_made_alone, holds_for,
                         wait_for_value, wait_until)
from suites.test_receivers import ReceiverTestCase

PLAYER = "tormalune_airplay"
OBJECT = "/org/mpris/MediaPlayer2"
ROOT = "org.mpris.MediaPlayer2"
PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player"
TITLE_TAG = "Harbour at Dawn \u00b7 Take 2"


def titled_clip():
    """The colour clip with a title tag."""
    source = colour_clip()
    output = os.path.join(WWW, "titled-colours.mp4")
    with fixtures_made_alone():
        if not os.path.exists(output):
            partial = output + ".part.mp4"
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", source, "-c", "copy", "-metadata",
                            "title=" + TITLE_TAG, partial], check=True)
            os.rename(partial, output)
    return "titled-colours.mp4"


class BusSignals:
    """dbus-monitor's view of the player's signals on the bus: each Seeked
    position, and each PropertiesChanged with the names it carried."""

    def __init__(self, case, bus_name):
        self.lines, self.lock = [], threading.Lock()
        rules = ["type='signal',sender='%s',interface='%s',member='Seeked'" % (bus_name, PLAYER_INTERFACE),
                 "type='signal',sender='%s',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'"
                 % bus_name]
        self.process = subprocess.Popen(case.display.account.wrap(["dbus-monitor", "--address", case.bus, *rules]),
                                        env=case.bus_env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        case.addCleanup(self.stop)
        threading.Thread(target=self._read, daemon=True).start()
        # It prints the name it was given and lost as it became a monitor.
        wait_until(lambda: any("member=NameLost" in line for line in self.snapshot()), timeout=10,
                   what="dbus-monitor monitoring")

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def messages(self, member):
        """The bodies (their lines) of each signal named `member`, oldest first."""
        found, current = [], None
        for line in self.snapshot():
            if line.startswith("signal "):
                current = [] if ("member=" + member) in line else None
                if current is not None:
                    found.append(current)
            elif current is not None:
                current.append(line.strip())
        return found

    def seeked(self):
        return [int(body[0].split()[1]) for body in self.messages("Seeked") if body and body[0].startswith("int64")]

    def changed_names(self):
        """The property names each PropertiesChanged carried."""
        return [re.findall(r'^string "([A-Za-z]+)"$', "\n".join(body[1:]), re.M) for body in
                self.messages("PropertiesChanged")]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)
        self.process.stdout.close()


class NowPlayingCase(DisplayTestCase):
    """Joins the accessibility rig's private session bus, as a desktop's
    session would have it; playerctl and dbus-monitor speak on it."""

    accessibility = True

    @classmethod
    def setUpClass(cls):
        missing = [program for program in ("playerctl", "dbus-monitor", "dbus-send") if not shutil.which(program)]
        if missing:
            from rig.harness import cannot_run
            cannot_run("the MPRIS tests need " + ", ".join(missing))
        super().setUpClass()

    @property
    def bus(self):
        return self.accessibility_bus.address

    def bus_env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DBUS_SESSION_BUS_ADDRESS": self.bus}

    def run_as_account(self, argv):
        result = subprocess.run(self.display.account.wrap(argv), env=self.bus_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=15)
        return result

    def playerctl(self, *arguments):
        """playerctl's output for our player, or None when it failed."""
        result = self.run_as_account(["playerctl", "--player=" + PLAYER, *arguments])
        return result.stdout.strip() if result.returncode == 0 else None

    def bus_call(self, destination, path, method, *arguments):
        result = self.run_as_account(["dbus-send", "--bus=" + self.bus, "--print-reply", "--dest=" + destination,
                                      path, method, *arguments])
        return result.stdout if result.returncode == 0 else None

    def bus_name(self, helper):
        return "org.mpris.MediaPlayer2.%s.instance%d" % (PLAYER, helper.pid)

    def on_the_bus(self, helper):
        """Waits for the helper's player on the bus, under its name."""
        wait_until(lambda: (PLAYER + ".instance%d" % helper.pid) in (self.playerctl_list() or []),
                   timeout=15, what="the player on the session bus")
        return self.bus_name(helper)

    def playerctl_list(self):
        result = self.run_as_account(["playerctl", "--list-all"])
        return result.stdout.split() if result.returncode == 0 else None

    def property(self, bus_name, interface, name):
        """A property's value as dbus-send prints it: `variant <type> <value>`."""
        reply = self.bus_call(bus_name, OBJECT, "org.freedesktop.DBus.Properties.Get", "string:" + interface,
                              "string:" + name)
        self.assertIsNotNone(reply, "%s.%s readable" % (interface, name))
        return reply.split("variant", 1)[1].strip()

    def status(self):
        return self.playerctl("status")

    def expect_status(self, status, what, timeout=10):
        wait_until(lambda: self.status() == status, timeout=timeout,
                   what="%s (status %s, last %r)" % (what, status, self.status()))

    def position(self, default=None):
        """The position playerctl reads, in seconds, or `default` when it cannot."""
        value = self.playerctl("position")
        return float(value) if value else default

    def start_playing(self, path="colours.mp4", time_value=2, env=None):
        helper = self.launch(self.request(path, time_value=time_value), env=env)
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or -1) >= time_value, what="playback")
        return helper, window

    def frame(self, helper):
        return self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)

    def expect_quit_ends_the_helper(self, helper, bus_name):
        self.assertIsNotNone(self.bus_call(bus_name, OBJECT, ROOT + ".Quit"), "Quit answered")
        self.assertEqual(helper.wait(timeout=10), 0)
        self.assertEqual(helper.output, b"")
        wait_until(lambda: bus_name not in (self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus.ListNames") or bus_name),
                   what="the name gone from the bus")


class NowPlayingTest(NowPlayingCase):

    def test_the_desktop_reads_what_plays_and_its_controls_act_here(self):
        helper, window = self.start_playing(titled_clip())
        bus_name = self.on_the_bus(helper)
        signals = BusSignals(self, bus_name)

        # Who it is.
        for interface, name, expected in ((ROOT, "Identity", 'string "%s"' % TITLE),
                                          (ROOT, "DesktopEntry", 'string "tormalune-airplay"'),
                                          (ROOT, "HasTrackList", "boolean false"),
                                          (ROOT, "CanQuit", "boolean true"),
                                          (ROOT, "CanRaise", "boolean true"),
                                          (PLAYER_INTERFACE, "Rate", "double 1"),
                                          (PLAYER_INTERFACE, "CanGoNext", "boolean false"),
                                          (PLAYER_INTERFACE, "CanGoPrevious", "boolean false"),
                                          (PLAYER_INTERFACE, "CanControl", "boolean true"),
                                          (PLAYER_INTERFACE, "CanSeek", "boolean true"),
                                          (PLAYER_INTERFACE, "CanPause", "boolean true")):
            with self.subTest(property=name):
                self.assertEqual(self.property(bus_name, interface, name), expected)
        refused = self.run_as_account(["dbus-send", "--bus=" + self.bus, "--print-reply", "--dest=" + bus_name,
                                       OBJECT, PLAYER_INTERFACE + ".OpenUri", "string:https://example.invalid/a.mp4"])
        self.assertNotEqual(refused.returncode, 0, "OpenUri is refused")
        self.assertIn("NotSupported", refused.stderr)

        # What plays: the title tag, the length in microseconds.
        wait_until(lambda: self.playerctl("metadata", "--format", "{{xesam:title}}") == TITLE_TAG,
                   what="the title tag as the title")
        self.assertEqual(int(self.playerctl("metadata", "mpris:length")), CLIP_SECONDS * 1000000)
        self.assertEqual(self.playerctl("metadata", "mpris:trackid").strip("'"), "/org/tormalune/airplay/video")
        self.expect_status("Playing", "playing as it opened")

        # Nothing is said while it only plays on: the position is read, not sent.
        told = len(signals.messages("PropertiesChanged"))
        first = self.position()
        self.assertTrue(holds_for(lambda: len(signals.messages("PropertiesChanged")) == told, 3),
                        "no PropertiesChanged while playback only moves on: %r" % signals.changed_names()[told:])
        self.assertGreater(self.position(), first + 2, "the position read moves on")

        # Play and pause, here: the view says so too.
        video = self.frame(helper).find(role="animation", name="Video")
        for action, status, described in (("play-pause", "Paused", "Paused"), ("play-pause", "Playing", "Playing"),
                                          ("pause", "Paused", "Paused"), ("pause", "Paused", "Paused"),
                                          ("play", "Playing", "Playing")):
            with self.subTest(action=action, status=status):
                self.assertIsNotNone(self.playerctl(action))
                self.expect_status(status, action)
                # The view calls the media by its file's name.
                wait_until(lambda: video.description == "titled-colours.mp4, " + described,
                           what="the view to say %s" % described)
        self.assertIn(["PlaybackStatus"], signals.changed_names(), "the status told as it changed")

        # Seeks: to a place (SetPosition), then from it (Seek); each told by Seeked.
        for arguments, target in ((("10",), 10), (("3+",), 13), (("5-",), 8)):
            with self.subTest(seek=arguments):
                seen = len(signals.seeked())
                self.assertIsNotNone(self.playerctl("position", *arguments))
                told_at = wait_for_value(lambda: signals.seeked()[seen:] or None, what="Seeked")[-1]
                self.assertLess(abs(told_at / 1e6 - target), 1, "Seeked tells the new place")
                wait_until(lambda: abs(self.position(default=-9) - target) < 1.5, what="the position at %s" % target)
                wait_until(lambda: abs((self.second_on_screen(window) or -9) - target) <= 1.5,
                           what="the picture at second %s" % target)
        self.assertFalse(any("Position" in names for names in signals.changed_names()),
                         "the position is never in PropertiesChanged")

        # Volume, 0..1 for the player's 0..100, told as it changes.
        self.assertEqual(float(self.playerctl("volume")), 1.0)
        self.assertIsNotNone(self.playerctl("volume", "0.4"))
        wait_until(lambda: self.playerctl("volume") == "0.400000", what="the volume at 0.4")
        volume = self.frame(helper).find(role="slider", name="Volume")
        wait_until(lambda: round(volume.value().current) == 40, what="the window's volume slider at 40")
        wait_until(lambda: any("Volume" in names for names in signals.changed_names()), what="the volume told")

        # Stop: paused at the start, until played again.
        self.assertIsNotNone(self.playerctl("stop"))
        self.expect_status("Stopped", "stopped")
        wait_until(lambda: self.position(default=9) < 0.5, what="back at the start")
        self.assertTrue(holds_for(lambda: self.status() == "Stopped" and self.position(default=9) < 0.5, 1.5),
                        "it stays stopped at the start")
        self.assertIsNotNone(self.playerctl("play"))
        self.expect_status("Playing", "playing again after the stop")
        wait_until(lambda: self.position(default=0) > 1, what="playing from the start")

        self.expect_quit_ends_the_helper(helper, bus_name)

    def test_without_a_title_tag_the_file_name_and_at_the_end_stopped(self):
        # Three seconds before the end.
        helper, window = self.start_playing("colours.mp4", time_value=CLIP_SECONDS - 3)
        self.on_the_bus(helper)
        self.assertEqual(self.playerctl("metadata", "xesam:title"), "colours.mp4")
        self.expect_status("Stopped", "stopped at the end", timeout=15)
        self.assertIsNotNone(self.playerctl("play"))
        self.expect_status("Playing", "playing from the start again")
        wait_until(lambda: self.position(default=99) < 5, what="from the start")
        self.close_and_expect_clean_exit(helper, window)
        wait_until(lambda: not any(name.startswith(PLAYER + ".instance%d" % helper.pid)
                                   for name in (self.playerctl_list() or [])), what="the name released on close")

    def test_the_media_keys_act_on_the_focused_window(self):
        helper, window = self.start_playing()
        self.on_the_bus(helper)
        self.display.activate(window)
        mute = lambda: self.frame(helper).find(role="push button", name="Mute")  # noqa: E731
        self.assertIsNotNone(mute())
        for key, status in (("XF86AudioPause", "Paused"), ("XF86AudioPause", "Paused"), ("XF86AudioPlay", "Playing"),
                            ("XF86AudioPlay", "Paused"), ("XF86AudioPlay", "Playing"), ("XF86AudioNext", "Playing"),
                            ("XF86AudioPrev", "Playing"), ("XF86AudioStop", "Stopped"),
                            ("XF86AudioPlay", "Playing")):
            with self.subTest(key=key, status=status):
                self.display.keys(key)
                self.expect_status(status, key)
        for pressed, name in ((1, "Unmute"), (2, "Mute")):
            with self.subTest(mute=pressed):
                self.display.keys("XF86AudioMute")
                wait_until(lambda: any(button.name == name for button in
                                       self.frame(helper).find_all(role="push button")),
                           what="the mute button to read %s" % name)
        for key, volume in (("XF86AudioLowerVolume", "0.950000"), ("XF86AudioLowerVolume", "0.900000"),
                            ("XF86AudioRaiseVolume", "0.950000")):
            with self.subTest(key=key):
                self.display.keys(key)
                wait_until(lambda: self.playerctl("volume") == volume, what="the volume at %s" % volume)
        self.close_and_expect_clean_exit(helper, window)


class NowPlayingOnReceiverTest(ReceiverTestCase, NowPlayingCase):
    """While a receiver plays the video, the desktop's controls act on it."""

    def test_the_desktop_controls_the_receiver(self):
        # The x11 and wayland runs share loopback's Avahi: a name of each's own.
        receiver = "Study on " + self.display.kind
        double = self.receiver(receiver)
        helper, window = self.start_playing(time_value=2)
        bus_name = self.on_the_bus(helper)
        signals = BusSignals(self, bus_name)
        frame = self.frame(helper)
        self.pick(frame, receiver)
        wait_until(lambda: self.video(frame).description.endswith("Playing on " + receiver), timeout=20,
                   what="playing on the receiver")
        self.expect_status("Playing", "playing on the receiver")
        self.assertEqual(self.playerctl("metadata", "xesam:title"), "colours.mp4")
        self.assertEqual(int(self.playerctl("metadata", "mpris:length")), CLIP_SECONDS * 1000000)

        for action, rate, status in (("play-pause", 0, "Paused"), ("play-pause", 1, "Playing"),
                                     ("pause", 0, "Paused"), ("play", 1, "Playing")):
            with self.subTest(action=action):
                sent = len(double.requests_to("POST", "/rate"))
                self.assertIsNotNone(self.playerctl(action))
                wait_until(lambda: double.rate == rate and len(double.requests_to("POST", "/rate")) > sent,
                           what="the receiver at rate %s" % rate)
                self.assertIn("value=%d" % rate, double.requests_to("POST", "/rate")[-1]["path"])
                self.expect_status(status, action + " on the receiver")

        for arguments, target in ((("12",), 12), (("4-",), 8)):
            with self.subTest(seek=arguments):
                seen = len(signals.seeked())
                self.assertIsNotNone(self.playerctl("position", *arguments))
                scrub = wait_for_value(lambda: [request for request in double.requests_to("POST", "/scrub")
                                                if "position=" in request["path"]
                                                and abs(float(request["path"].split("position=")[1]) - target) < 2]
                                       or None, what="/scrub to %s on the receiver" % target)
                self.assertTrue(scrub)
                told_at = wait_for_value(lambda: signals.seeked()[seen:] or None, what="Seeked")[-1]
                self.assertLess(abs(told_at / 1e6 - target), 2, "Seeked tells the receiver's new place")
                wait_until(lambda: abs(self.position(default=-9) - double.position()) < 2,
                           what="the position read is the receiver's")

        self.assertIsNotNone(self.playerctl("stop"))
        self.expect_status("Stopped", "stopped on the receiver")
        wait_until(lambda: double.rate == 0 and double.position() < 1, what="the receiver paused at the start")
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
