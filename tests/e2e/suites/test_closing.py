"""Closing always ends the helper, whatever the moment; so does losing the display.

The window is closed as its close button closes it, at random moments from
the instant it appears to three seconds later: while the media opens, during
the first frame, while it plays, right after a seek, right after a resize.
Every close must end the process with status 0, silently, within two
seconds; the exit watchdog ends it at two seconds, so a close that needed it
shows up here as a failure. The figures go to the build directory.

When the display server itself goes away (it crashed, or the session
ended), the helper must end at once with status 1, as documented, without
crashing and without leaving anything running.

TORMALUNE_CLOSES sets how many closes (100 by default; 500 for a long run) and
TORMALUNE_CLOSE_SEED the random sequence, which a failure reports.
"""

import os
import random
import statistics
import subprocess
import time
import unittest

from rig.harness import BUILD, DISPLAY_KIND, DisplayTestCase, colour_clip, processes_in_sessions, wait_until

CLOSES = int(os.environ.get("TORMALUNE_CLOSES", "100"))
EXIT_LIMIT = 2.0
MEDIAN_GOAL = 0.3


def backtraces(pid):
    """Every thread's stack of a stuck process, for the failure message."""
    result = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                            capture_output=True, text=True, timeout=60)
    return "\n".join(line for line in result.stdout.splitlines() if line.startswith(("#", "Thread")))[:6000]


class ClosingTest(DisplayTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.clip = colour_clip("colours-720p.mp4", seconds=20, size="1280x720")

    def close_once(self, rng, moment):
        """Launches, waits `moment` seconds after the window appears, perhaps
        seeks or resizes, closes; returns (what was done, seconds to exit)."""
        what = rng.choice(os.environ.get("TORMALUNE_CLOSE_KINDS", "play,play,seek,resize").split(","))
        helper = self.launch(self.request(path="colours-720p.mp4", time_value=rng.choice([0, 3.5, 12])))
        try:
            window = self.player_window(helper)
        except AssertionError:
            self.fail("no window; the helper %s" % ("is alive" if helper.alive() else "exited with %s" % helper.status))
        # The moment is what is under test: a plain timer, not a wait for a condition.
        time.sleep(moment)
        if what == "seek":
            self.display.keys("Right")
        elif what == "resize":
            self.display.resize(window, 1000, 620)
        closed = time.monotonic()
        self.display.close(window)
        stacks = ""
        try:
            wait_until(lambda: not helper.alive(), timeout=EXIT_LIMIT * 0.6, interval=0.005, what="the helper to exit")
        except AssertionError:
            # Slow already: where each thread is, before the watchdog ends it.
            stacks = backtraces(helper.pid) if helper.alive() else ""
        try:
            wait_until(lambda: not helper.alive(), timeout=EXIT_LIMIT + 3, interval=0.005, what="the helper to exit")
        except AssertionError:
            self.fail("no exit %.1f s after a close %.2f s in (%s):\n%s" % (EXIT_LIMIT + 3, moment, what, stacks))
        seconds = time.monotonic() - closed
        if stacks:
            self.slow_stacks.append("%.2f s after a close %.2f s in (%s):\n%s" % (seconds, moment, what, stacks))
        helper.wait()
        self.helpers.remove(helper)
        self.assertEqual(helper.status, 0, "exit status after a close %.2f s in (%s)" % (moment, what))
        self.assertEqual(helper.output, b"")
        return what, seconds

    def test_closing_at_any_moment_ends_the_helper_promptly(self):
        seed = int(os.environ.get("TORMALUNE_CLOSE_SEED") or time.time())
        rng = random.Random(seed)
        timings = []
        self.slow_stacks = []
        for index in range(CLOSES):
            # Some at the very instant the window appears, the rest anywhere in
            # the first three seconds.
            moment = 0.0 if index % 10 == 0 else rng.uniform(0, 3)
            with self.subTest(close=index, seed=seed):
                what, seconds = self.close_once(rng, moment)
                timings.append((moment, what, seconds))
        exits = [seconds for _, _, seconds in timings]
        median = statistics.median(exits)
        report = "%d closes (seed %d): close to exit median %.3f s, 90th %.3f s, max %.3f s\n" % (
            len(exits), seed, median, sorted(exits)[int(len(exits) * 0.9) - 1], max(exits))
        os.makedirs(os.path.join(BUILD, "e2e-figures"), exist_ok=True)
        with open(os.path.join(BUILD, "e2e-figures", "closing-%s.txt" % DISPLAY_KIND), "w") as figures:
            figures.write(report)
            for moment, what, seconds in timings:
                figures.write("%.3f %s %.3f\n" % (moment, what, seconds))
            for stacks in self.slow_stacks:
                figures.write("\n" + stacks + "\n")
        print(report, end="")
        slow = [(round(moment, 2), what, round(seconds, 3)) for moment, what, seconds in timings if seconds >= EXIT_LIMIT]
        self.assertEqual(slow, [], "closes that took the watchdog's two seconds or more; where the threads of "
                         "slow ones were:\n" + "\n---\n".join(self.slow_stacks)[:8000])
        self.assertLess(median, MEDIAN_GOAL, "median time from close to exit")


class DisplayGoneTest(DisplayTestCase):
    """The display server killed under the window, before the first frame and
    while playing. Every thread of the helper is busy then (the render thread
    drawing, the engine decoding), and a library that ends the process on a
    lost connection must not let its teardown run into them."""

    def test_losing_the_display_ends_the_helper_with_status_one(self):
        for moment in ("as the window appears", "while playing"):
            with self.subTest(moment):
                helper = self.launch(self.request(time_value=3))
                window = self.player_window(helper)
                if moment == "while playing":
                    wait_until(lambda: (self.second_on_screen(window) or 0) >= 4, timeout=15, what="playback")
                try:
                    self.display.end_server()
                    self.assertEqual(helper.wait(timeout=10), 1, "exit status once the display is gone")
                    self.assertEqual(helper.output, b"")
                    self.assertEqual(processes_in_sessions({helper.pid}), [], "processes left behind")
                finally:
                    # A display again for the next round and the class's cleanup.
                    self.display.stop()
                    self.display.start()


if __name__ == "__main__":
    unittest.main()
