"""Faults on every side: the media server, the parent, signals, repetition.

The promises under test: no crash and nothing printed; a rejected request ends
the process promptly with no window; a playback fault leaves the window open
until the user closes it; closing always ends the process cleanly.
"""

import ctypes
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from doubles import faultserver
from rig.harness import (HELPER, DisplayTestCase, certificate, colour_clip, holds_for, processes_in_sessions,
                         wait_for_value, wait_until)

FAILURE_GREY = (150, 150, 150)
PR_SET_CHILD_SUBREAPER = 36


def crashed(status):
    return status in (-signal.SIGSEGV, -signal.SIGABRT, -signal.SIGBUS, -signal.SIGILL, -signal.SIGFPE)


class FaultTestCase(DisplayTestCase):

    def shows_failure_glyph(self, window):
        cx, cy = self.video_centre(window)
        return self.display.region_has(cx - 40, cy - 40, 80, 80, FAILURE_GREY, 12)

    def assert_stays_open_then_closes_cleanly(self, helper, window):
        self.assertTrue(holds_for(helper.alive, 1.5), "the window stays open after the fault")
        self.close_and_expect_clean_exit(helper, window)


class MediaServerFaultTest(FaultTestCase):

    def test_connection_closed_halfway(self):
        cert, key = certificate()
        with faultserver.FaultServer("cut", cert, key, body_path=colour_clip(), cut_after=120_000) as server:
            helper = self.launch('{"url": "%s", "time": 0}' % server.url("colours.mp4"))
            window = self.player_window(helper)
            wait_until(lambda: self.second_on_screen(window) is not None or self.shows_failure_glyph(window),
                       timeout=20, what="the frames that arrived, or the glyph")
            self.assertTrue(server.requests)
            self.assert_stays_open_then_closes_cleanly(helper, window)

    def test_untrusted_certificate_plays_nothing_and_fetches_nothing(self):
        with tempfile.TemporaryDirectory() as directory:
            cert, key = faultserver.self_signed_certificate(directory)
            with faultserver.FaultServer("serve", cert, key, body_path=colour_clip()) as server:
                helper = self.launch('{"url": "%s", "time": 0}' % server.url("colours.mp4"))
                window = self.player_window(helper)
                wait_until(lambda: self.shows_failure_glyph(window), timeout=20, what="the failure glyph")
                self.assertGreaterEqual(server.connections, 1, "the player tried")
                self.assertEqual(server.requests, [], "no request got past the handshake")
                self.assertIsNone(self.second_on_screen(window))
                self.assert_stays_open_then_closes_cleanly(helper, window)

    def test_server_that_never_answers(self):
        cert, key = certificate()
        with faultserver.FaultServer("silent", cert, key) as server:
            helper = self.launch('{"url": "%s", "time": 0}' % server.url("colours.mp4"))
            window = self.player_window(helper)
            wait_until(lambda: server.connections >= 1, what="the player to connect")
            self.assertTrue(holds_for(helper.alive, 1.5))
            # Closing while the player waits on the network still ends at once.
            started = time.monotonic()
            self.close_and_expect_clean_exit(helper, window)
            self.assertLess(time.monotonic() - started, 6)

    def test_bytes_that_are_not_media(self):
        cert, key = certificate()
        with faultserver.FaultServer("garbage", cert, key) as server:
            helper = self.launch('{"url": "%s", "time": 0}' % server.url("colours.mp4"))
            window = self.player_window(helper)
            wait_until(lambda: self.shows_failure_glyph(window), timeout=20, what="the failure glyph")
            self.assert_stays_open_then_closes_cleanly(helper, window)

    def test_not_found(self):
        helper = self.launch(self.request(path="nothing-here.mp4"))
        window = self.player_window(helper)
        wait_until(lambda: self.shows_failure_glyph(window), what="the failure glyph")
        self.assert_stays_open_then_closes_cleanly(helper, window)

    @unittest.skipUnless(os.geteuid() == 0, "needs a network namespace of its own")
    def test_host_name_that_does_not_resolve(self):
        # In a network namespace of its own with no network at all, so that the
        # lookup fails here rather than asking a real resolver.
        env = self.display.env()
        helper = self.launch('{"url": "https://media.tormalune.invalid/clip.mp4", "time": 0}',
                             arguments=(), env=env, wrapper=["unshare", "--net", "--"])
        window = self.player_window(helper)
        wait_until(lambda: self.shows_failure_glyph(window), timeout=20, what="the failure glyph")
        self.assert_stays_open_then_closes_cleanly(helper, window)


class ParentFaultTest(FaultTestCase):

    def run_shell(self, script, request=None, **kwargs):
        """The helper started by a shell that arranges its standard streams."""
        process = subprocess.Popen(self.display.command(["sh", "-c", script, "sh", self.display.stage(HELPER)]),
                                   stdin=subprocess.DEVNULL if request is None else subprocess.PIPE,
                                   env=self.display.env(), **kwargs)
        if request is not None:
            process.stdin.write(request)
            process.stdin.close()
        return process

    def test_standard_input_is_dev_null(self):
        process = self.run_shell('exec "$1" < /dev/null', stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = process.communicate(timeout=5)
        self.assertEqual((process.returncode, out, err), (0, b"", b""))

    def test_standard_input_closed_before_start(self):
        process = self.run_shell('exec "$1" <&-', stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = process.communicate(timeout=5)
        self.assertEqual((process.returncode, out, err), (0, b"", b""))

    def test_output_streams_closed(self):
        process = self.run_shell('exec "$1" >&- 2>&-', request=self.request(time_value=1).encode())
        window = self.player_window(process)
        wait_until(lambda: self.second_on_screen(window) is not None, what="playback")
        self.display.close(window)
        self.assertEqual(process.wait(timeout=10), 0)

    def test_output_streams_are_a_full_pipe(self):
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, fcntl.F_SETFL, os.O_NONBLOCK)
        filler = 0
        try:
            while True:
                filler += os.write(write_end, b"x" * 4096)
        except BlockingIOError:
            pass
        fcntl.fcntl(write_end, fcntl.F_SETFL, 0)
        try:
            process = self.run_shell('exec "$1"', request=self.request(time_value=1).encode(), stdout=write_end,
                                     stderr=write_end)
            window = self.player_window(process)
            wait_until(lambda: self.second_on_screen(window) is not None, what="playback")
            self.display.close(window)
            self.assertEqual(process.wait(timeout=10), 0)
            os.close(write_end)
            write_end = None
            drained = b""
            while chunk := os.read(read_end, 65536):
                drained += chunk
            self.assertEqual(drained, b"x" * filler, "nothing but the filler in the pipe")
        finally:
            if write_end is not None:
                os.close(write_end)
            os.close(read_end)

    def test_parent_dies_while_playing(self):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.addCleanup(libc.prctl, PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)
        parent = subprocess.Popen(self.display.command(
            [sys.executable, "-c",
             "import subprocess, sys, time\n"
             "helper = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE)\n"
             "helper.stdin.write(sys.argv[2].encode()); helper.stdin.close()\n"
             "print(helper.pid, flush=True); time.sleep(600)\n",
             self.display.stage(HELPER), self.request(time_value=1)]),
            stdout=subprocess.PIPE, env=self.display.env())
        helper_pid = int(parent.stdout.readline())
        window = wait_for_value(lambda: (self.display.windows_of(helper_pid) or [None])[0], timeout=15,
                                what="the player window")
        parent.kill()
        parent.wait()
        self.assertTrue(holds_for(lambda: self.display.windows_of(helper_pid) == [window], 1.5),
                        "the helper plays on without its parent")
        self.display.close(window)
        reaped = wait_for_value(lambda: _reap(helper_pid), timeout=10, what="the orphaned helper to exit")
        self.assertEqual(reaped, 0)


class SignalTest(FaultTestCase):

    def test_terminate_while_waiting_for_input(self):
        helper = self.launch(b"", close=False)
        self.assertTrue(holds_for(helper.alive, 0.5))
        helper.process.send_signal(signal.SIGTERM)
        self.assertEqual(helper.wait(timeout=5), 0)
        self.assertEqual(helper.output, b"")

    def test_terminate_during_start_up(self):
        for _ in range(5):
            helper = self.launch(self.request(time_value=1), close=False)
            helper.process.send_signal(signal.SIGTERM)
            status = helper.wait(timeout=5)
            self.assertIn(status, (0, -signal.SIGTERM))
            self.assertEqual(helper.output, b"")

    def test_quit_signals_while_playing(self):
        for quit_signal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=quit_signal.name):
                helper = self.launch(self.request(time_value=1))
                window = self.player_window(helper)
                wait_until(lambda: self.second_on_screen(window) is not None, what="playback")
                helper.process.send_signal(quit_signal)
                self.assertEqual(helper.wait(timeout=10), 0)
                self.assertEqual(helper.output, b"")

    def test_broken_pipe_signal_is_harmless(self):
        helper = self.launch(self.request(time_value=1))
        window = self.player_window(helper)
        helper.process.send_signal(signal.SIGPIPE)
        self.assert_stays_open_then_closes_cleanly(helper, window)


class RepetitionTest(FaultTestCase):

    def test_a_hundred_launches_leave_nothing_behind(self):
        # The helpers get a temporary directory and a home of their own, so that
        # what other tests running meanwhile create is not counted.
        account = self.display.account
        private = account.private_directory("tormalune-repetition-")
        self.addCleanup(shutil.rmtree, private, ignore_errors=True)
        temporary, home = os.path.join(private, "tmp"), os.path.join(private, "home")
        os.makedirs(temporary)
        os.makedirs(home)
        account.own(temporary, home)
        # The GL driver's own shader cache is left out of the count: Mesa writes
        # it on a thread of its own as shaders get compiled, so entries of one
        # launch may land in a later one; it is the driver's, bounded, and
        # shared by every GL program.
        shader_cache = os.path.join(private, "mesa_shader_cache")
        os.makedirs(shader_cache)
        account.own(shader_cache)
        env = self.display.env(TMPDIR=temporary, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                               MESA_SHADER_CACHE_DIR=shader_cache)
        if self.display.kind == "x11":
            # (On Wayland the display's socket lives there.)
            env.pop("XDG_RUNTIME_DIR", None)
        # One launch first: the toolkit's per-user runtime directory and the
        # sound library's runtime directory (pulse-<machine>, made when audio
        # first starts) may appear once. It plays, so that audio has started; a
        # later launch that got that far would otherwise leave the first one.
        buses_before = _autolaunched_buses()
        warm = self.launch(self.request(time_value=1), env=env)
        warm_window = self.player_window(warm)
        wait_until(lambda: self.second_on_screen(warm_window) is not None, what="the first launch to play")
        self.close_and_expect_clean_exit(warm, warm_window)
        before = _tree(temporary) | {os.path.join(temporary, name) for name in os.listdir(temporary)}
        home_before = _tree(home)

        peaks = []
        sessions = set()
        for index in range(100):
            if index % 2:
                helper = self.launch(b'{"url": "http://localhost/x", "time": 1}', env=env)
                self.assertEqual(helper.wait(timeout=10), 0)
                self.assertEqual(helper.output, b"")
            else:
                start = index % 15
                helper = self.launch(self.request(time_value=start), env=env)
                window = self.player_window(helper)
                # Closed once it has played a second: a helper's memory climbs
                # while it starts, so peaks of launches closed at different
                # points of their start would not compare.
                wait_until(lambda: (self.second_on_screen(window) or -1) > start, what="launch %d to play" % index)
                self.close_and_expect_clean_exit(helper, window)
                peaks.append(helper.rusage.ru_maxrss)
            sessions.add(helper.pid)
            self.helpers.remove(helper)

        # Each helper ran in a session of its own: nothing of any is left.
        self.assertEqual(processes_in_sessions(sessions), [], "no process left behind")
        # Nor a session bus autolaunched (dbus-launch daemonises it into a
        # session of its own): the helpers had none, and must not start one.
        self.assertEqual(_autolaunched_buses() - buses_before, set(), "no session bus started")
        after = _tree(temporary) | {os.path.join(temporary, name) for name in os.listdir(temporary)}
        self.assertEqual(after - before, set(), "no temporary files left")
        self.assertEqual(_tree(home) - home_before, set(), "no files written in the home directory")
        first, last = sorted(peaks[:10])[5], sorted(peaks[-10:])[5]
        self.assertLess(last, first * 1.05, "peak memory per launch does not grow: %d then %d KiB" % (first, last))


def _reap(pid):
    try:
        reaped, status = os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        return None
    return os.waitstatus_to_exitcode(status) if reaped == pid else None


def _autolaunched_buses():
    """Pids of the session buses libdbus's autolaunch starts, and of its dbus-launch."""
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as handle:
                arguments = handle.read().split(b"\0")
        except OSError:
            continue
        program = os.path.basename(arguments[0]) if arguments else b""
        if (program == b"dbus-launch" and any(argument.startswith(b"--autolaunch") for argument in arguments)) or \
                (program == b"dbus-daemon" and b"--print-address" in arguments and b"--session" in arguments):
            found.add(int(entry))
    return found


def _tree(directory):
    found = set()
    for root, _, files in os.walk(directory):
        found.update(os.path.join(root, name) for name in files)
    return found


if __name__ == "__main__":
    unittest.main()
