"""The helper as the Debian package installs it, started the way a parent does.

Run by tests/package/run.sh after `apt-get install` of the package, with
TORMALUNE_HELPER naming the installed binary, and by tests/package/minimal.sh
with the package installed in a minimal Debian system (TORMALUNE_HELPER_ROOT).
The end-to-end harness supplies the virtual display, the HTTPS media server and
the checks of the picture.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from rig import harness  # noqa: E402
from rig.harness import TITLE, DisplayTestCase, wait_for_value, wait_until  # noqa: E402
from suites import test_rejection  # noqa: E402  (the module, so that its tests are not collected here)

INSTALLED = "/usr/libexec/tormalune-airplay/tormalune-airplay"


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
