"""The helper as the Debian package installs it, started the way a parent does.

Run by tests/package/run.sh after `apt-get install` of the package, with
TORMALUNE_HELPER naming the installed binary, and by tests/package/minimal.sh
with the package installed in a minimal Debian system (TORMALUNE_HELPER_ROOT).
The end-to-end harness supplies the virtual display, the HTTPS media server and
the checks of the picture.
"""

import configparser
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from rig import harness  # noqa: E402
from rig.harness import TITLE, DisplayTestCase, wait_for_value, wait_until  # noqa: E402
from suites import test_rejection  # noqa: E402  (the module, so that its tests are not collected here)

INSTALLED = "/usr/libexec/tormalune-airplay/tormalune-airplay"
ENTRY = "/usr/share/applications/tormalune-airplay.desktop"
ICON = "/usr/share/icons/hicolor/scalable/apps/tormalune-airplay.svg"


def installed(path):
    """Where the package put `path`: under the minimal system's root, if any."""
    return os.path.join(harness.HELPER_ROOT, path.lstrip("/"))


def icon_pixels(xprop_output):
    """The first image of a window's _NET_WM_ICON, as (width, height, {(x, y): (r, g, b, a)})."""
    numbers = [int(part) for part in xprop_output.split("=", 1)[1].replace("\n", " ").split(",")]
    width, height = numbers[0], numbers[1]
    pixels = {}
    for index, value in enumerate(numbers[2:2 + width * height]):
        pixels[(index % width, index // width)] = ((value >> 16) & 255, (value >> 8) & 255, value & 255,
                                                   (value >> 24) & 255)
    return width, height, pixels


class InstalledHelperTest(DisplayTestCase):

    @classmethod
    def setUpClass(cls):
        # The harness skips when the helper or the certificate is missing; here
        # that would be a package test that tests nothing, so it fails instead.
        if harness.HELPER != INSTALLED:
            raise AssertionError("TORMALUNE_HELPER must name the installed helper %s, not %s"
                                 % (INSTALLED, harness.HELPER))
        if not os.access(harness.HELPER_HERE, os.X_OK):
            raise AssertionError("the package did not install an executable " + harness.HELPER_HERE)
        try:
            harness.certificate()
        except unittest.SkipTest as missing:
            raise AssertionError(str(missing)) from None
        super().setUpClass()

    def launch(self, *arguments, **keywords):
        helper = super().launch(*arguments, **keywords)

        def running():
            try:
                return os.readlink("/proc/%d/exe" % helper.pid)
            except FileNotFoundError:
                return None  # already gone: a rejection can be that quick

        # The very binary that the package installed, not a build tree's (once
        # chroot, if any, has handed over).
        wait_until(lambda: running() in (harness.HELPER_HERE, None), timeout=5,
                   what="the process to run " + harness.HELPER_HERE)
        return helper

    def test_a_rejected_request_exits_silently_with_status_zero(self):
        for name, request in [("plain http", b'{"url": "http://localhost:9/clip.mp4", "time": 5}'),
                              ("not JSON", b"play https://localhost:9/clip.mp4")]:
            with self.subTest(name):
                test_rejection.RejectionTest.assert_rejected_without_window(self, request)

    def test_without_a_display_it_exits_silently_with_status_one(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        helper = self.launch(b'{"url": "https://localhost:9/x", "time": 1}', env=env)
        self.assertEqual(helper.wait(timeout=10), 1)
        self.assertEqual(helper.output, b"")

    def test_its_desktop_entry_and_icon_name_it_and_its_window_carries_them(self):
        entry = installed(ENTRY)
        validation = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((validation.returncode, validation.stdout + validation.stderr), (0, ""))
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        desktop = parser["Desktop Entry"]
        self.assertEqual(desktop["Name"], TITLE)
        self.assertEqual(desktop["Exec"], INSTALLED)
        self.assertEqual(desktop["NoDisplay"], "true", "a helper that parents start, not an application to pick")
        with open(installed(ICON), encoding="utf-8") as icon:
            self.assertIn("<svg", icon.read())
        self.assertEqual(desktop["Icon"], os.path.splitext(os.path.basename(ICON))[0])

        helper = self.launch(self.request(time_value=1))
        window = self.player_window(helper)
        # The window's class and app id name the entry, which names the icon.
        text = self.display.run(["xprop", "-id", str(window), "WM_CLASS"]).stdout.decode()
        self.assertEqual(text.split("=", 1)[1].strip(), '"tormalune-airplay", "%s"' % desktop["StartupWMClass"])
        self.assertEqual(os.path.basename(entry), desktop["StartupWMClass"] + ".desktop")
        # And it shows the icon itself: the band's colour, the hint's colour
        # of the display and its picture, the white of the stand.
        icon = self.display.run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c",
                                 "_NET_WM_ICON"]).stdout.decode()
        width, height, pixels = icon_pixels(icon)
        self.assertEqual((width, height), (128, 128))
        for (x, y), colour in [((64, 16), (0, 32, 48)), ((62, 57), (0, 209, 224)), ((20, 57), (0, 209, 224)),
                               ((64, 100), (255, 255, 255))]:
            self.assertTrue(harness.colour_near(pixels[(x, y)][:3], colour, tolerance=12) and pixels[(x, y)][3] > 240,
                            "icon pixel %s is %s, not %s" % ((x, y), pixels[(x, y)], colour))
        self.assertEqual(pixels[(0, 0)][3], 0, "the rounded corner is transparent")
        self.close_and_expect_clean_exit(helper, window)

    def test_plays_the_sample_from_the_start_time_and_closes_cleanly(self):
        helper = self.launch(self.request(time_value=5.2))
        window = self.player_window(helper)
        self.assertEqual(self.display.title(window), TITLE)
        first = wait_for_value(lambda: self.second_on_screen(window), timeout=15, interval=0.02,
                               what="a video frame")
        self.assertIn(first, (5, 6))
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 7, timeout=10, what="playback to advance")
        fetches = [line for line in self.server.requests() if '"GET /colours.mp4 ' in line]
        self.assertTrue(fetches and all(" 200 " in line or " 206 " in line for line in fetches), fetches)
        self.close_and_expect_clean_exit(helper, window)


if __name__ == "__main__":
    unittest.main()
