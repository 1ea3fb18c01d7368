"""Requests the helper does not accept: no window, a prompt and silent exit."""

import os
import threading
import unittest

from rig.harness import DisplayTestCase, holds_for

VALID_URL = "https://localhost:9/clip.mp4"

REJECTED = [
    ("empty input", b""),
    ("whitespace only", b" \n\t "),
    ("not JSON", b"play https://localhost/clip.mp4 from 5"),
    ("JSON with a comment", b'{"url": "%s", /* start */ "time": 5}' % VALID_URL.encode()),
    ("trailing comma", b'{"url": "%s", "time": 5,}' % VALID_URL.encode()),
    ("array around the request", b'[{"url": "%s", "time": 5}]' % VALID_URL.encode()),
    ("two objects", b'{"url": "%s", "time": 5}{}' % VALID_URL.encode()),
    ("time as a string", b'{"url": "%s", "time": "5"}' % VALID_URL.encode()),
    ("time missing", b'{"url": "%s"}' % VALID_URL.encode()),
    ("url in capitals", b'{"URL": "%s", "time": 5}' % VALID_URL.encode()),
    ("url null", b'{"url": null, "time": 5}'),
    ("http", b'{"url": "http://localhost:9/clip.mp4", "time": 5}'),
    ("scheme in capitals", b'{"url": "HTTPS://localhost:9/clip.mp4", "time": 5}'),
    ("no host", b'{"url": "https:///clip.mp4", "time": 5}'),
    ("user and password", b'{"url": "https://me:secret@localhost:9/clip.mp4", "time": 5}'),
    ("empty user", b'{"url": "https://@localhost:9/clip.mp4", "time": 5}'),
    ("not an address", b'{"url": "https://local host/clip.mp4", "time": 5}'),
    ("file address", b'{"url": "file:///etc/passwd", "time": 5}'),
    ("time beyond double range", b'{"url": "%s", "time": 1e999}' % VALID_URL.encode()),
    ("invalid UTF-8", b'{"url": "https://localhost:9/\xff.mp4", "time": 5}'),
    ("one byte over the limit", (b'{"url": "%s", "time": 5}' % VALID_URL.encode()).ljust(16385, b" ")),
]


class RejectionTest(DisplayTestCase):
    serves_media = False

    def assert_rejected_without_window(self, request, arguments=(), env=None):
        with self.display.watch_windows() as watch:
            helper = self.launch(request, arguments=arguments, env=env)
            self.assertEqual(helper.wait(timeout=5), 0)
        self.assertEqual(helper.output, b"", "nothing written")
        # No window was ever managed while the helper ran.
        self.assertEqual(watch.appeared, set(), "a window appeared")
        return helper

    def test_each_rejected_request(self):
        for name, request in REJECTED:
            with self.subTest(name):
                self.assert_rejected_without_window(request)

    def test_arguments_and_environment_are_not_read(self):
        self.assert_rejected_without_window(b'{"url": "http://localhost:9/x", "time": 1}',
                                            arguments=("--url", "https://localhost:9/x"),
                                            env=self.display.env(TORMALUNE_URL="https://localhost:9/x"))

    def test_exactly_the_limit_is_accepted(self):
        request = (b'{"url": "%s", "time": 5}' % VALID_URL.encode()).ljust(16384, b" ")
        helper = self.launch(request)
        window = self.player_window(helper)
        self.close_and_expect_clean_exit(helper, window)

    def test_a_gibibyte_of_input_is_drained_with_flat_memory(self):
        small = self.assert_rejected_without_window(b"{}")

        helper = self.launch(b"", close=False)
        block = b" " * (1 << 20)

        def feed():
            try:
                for _ in range(1024):
                    helper.process.stdin.write(block)
                helper.process.stdin.close()
            except BrokenPipeError:
                pass

        writer = threading.Thread(target=feed)
        writer.start()
        self.assertEqual(helper.wait(timeout=120), 0)
        writer.join()
        self.assertEqual(helper.output, b"")
        growth_kib = helper.rusage.ru_maxrss - small.rusage.ru_maxrss
        self.assertLess(growth_kib, 4096, "peak memory grew by %d KiB" % growth_kib)

    def test_the_helper_waits_for_the_end_of_input_without_a_window(self):
        helper = self.launch(b'{"url": "https://localhost:9/clip.mp4",', close=False)
        self.assertTrue(holds_for(lambda: helper.alive() and not self.display.windows_of(helper.pid), 1.5))
        helper.send(b' "time": 1}')
        window = self.player_window(helper)
        self.close_and_expect_clean_exit(helper, window)

    def test_a_rejection_maps_neither_the_player_nor_the_keyring(self):
        # What only playing or a pairing needs is opened when first needed, so
        # that a rejected request does not pay for mapping it. The loader's own
        # log, on the standard error the helper inherits (the helper itself
        # writes nothing), says what was mapped.
        with self.display.watch_windows() as watch:
            helper = self.launch(b"{}", env=self.display.env(LD_DEBUG="files"))
            self.assertEqual(helper.wait(timeout=5), 0)
        self.assertEqual(watch.appeared, set(), "a window appeared")
        mapped = helper.output.decode(errors="replace")
        self.assertIn("file=libQt6Gui.so", mapped, "the loader's log is there")
        for library in ("libmpv.so", "libsecret-1.so", "libgio-2.0.so", "libgobject-2.0.so"):
            self.assertNotIn("file=" + library, mapped)

    def test_without_a_display_it_exits_silently_with_status_one(self):
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        helper = self.launch(b'{"url": "https://localhost:9/x", "time": 1}', env=env)
        self.assertEqual(helper.wait(timeout=10), 1)
        self.assertEqual(helper.output, b"")


if __name__ == "__main__":
    unittest.main()
