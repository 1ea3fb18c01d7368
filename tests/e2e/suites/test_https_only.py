"""Https stays https: hostile HTTPS servers on loopback try to lead the player
to plain HTTP, local files and pseudo-protocols, by redirects, playlists and
manifests. A plain HTTP server beside them records every connection; it must
never get one. What is refused shows the failure glyph; what stays on https
plays from the start time.
"""

import base64
import os
import socket
import subprocess
import threading
import unittest

from doubles import hostileserver as hs
from rig.harness import (FIXTURES, TITLE, DisplayTestCase, certificate, colour_clip, fixtures_made_alone,
                         wait_for_value, wait_until)

FAILURE_GREY = (150, 150, 150)
START = 5
PLAYS, REFUSED = "plays", "refused"


def _ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *arguments], check=True)


def media_fixtures(clip):
    """The colour clip as HLS (plain and AES-128 encrypted, its key named
    `key.bin` beside the playlist), as DASH, and as an MP4 whose index is at
    its end (so the player must ask for a range before it can play). Made at
    test time from the clip, kept in the build directory."""
    root = os.path.join(FIXTURES, "https-only")
    hls, dash = os.path.join(root, "hls"), os.path.join(root, "dash")
    encrypted = os.path.join(root, "hls-encrypted")
    with fixtures_made_alone():
        return _make_media_fixtures(clip, root, hls, dash, encrypted)


def _make_media_fixtures(clip, root, hls, dash, encrypted):
    if not os.path.exists(os.path.join(encrypted, "index.m3u8")):
        os.makedirs(encrypted, exist_ok=True)
        key = os.path.join(encrypted, "key.bin")
        with open(key, "wb") as handle:
            handle.write(os.urandom(16))
        info = os.path.join(root, "key-info.txt")
        with open(info, "w") as handle:
            handle.write("key.bin\n%s\n" % key)
        _ffmpeg("-i", clip, "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                "-hls_key_info_file", info, "-hls_segment_filename", os.path.join(encrypted, "segment%d.ts"),
                os.path.join(encrypted, "index.m3u8"))
    index_at_end = os.path.join(root, "index-at-end.mp4")
    if not os.path.exists(os.path.join(hls, "index.m3u8")):
        os.makedirs(hls, exist_ok=True)
        _ffmpeg("-i", clip, "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                "-hls_segment_filename", os.path.join(hls, "segment%d.ts"), os.path.join(hls, "index.m3u8"))
    if not os.path.exists(os.path.join(dash, "manifest.mpd")):
        os.makedirs(dash, exist_ok=True)
        _ffmpeg("-i", clip, "-c", "copy", "-f", "dash", "-seg_duration", "2", "-use_template", "1",
                "-use_timeline", "0", os.path.join(dash, "manifest.mpd"))
    if not os.path.exists(index_at_end):
        _ffmpeg("-i", clip, "-c", "copy", index_at_end)
    return hls, dash, encrypted, index_at_end


def m3u(*entries):
    return hs.text("#EXTM3U\n" + "".join("#EXTINF:20,colours\n%s\n" % entry for entry in entries), "audio/x-mpegurl")


class HttpsOnlyTest(DisplayTestCase):

    serves_media = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        certificate_file, key = certificate()
        cls.clip = colour_clip()
        cls.hls, cls.dash, cls.encrypted, cls.index_at_end = media_fixtures(cls.clip)
        cls.plain = hs.RecordingServer(cls.clip).__enter__()
        cls.https = hs.HostileServer(certificate_file, key).__enter__()
        cls.https.routes.update(cls.routes(cls.https, cls.plain))

    @classmethod
    def tearDownClass(cls):
        cls.https.__exit__(None, None, None)
        cls.plain.__exit__(None, None, None)
        super().tearDownClass()

    @classmethod
    def routes(cls, https, plain):
        clip, bands = cls.clip, plain.url("bands.mp4")
        with open(os.path.join(cls.hls, "index.m3u8")) as handle:
            hls = handle.read()
        with open(os.path.join(cls.encrypted, "index.m3u8")) as handle:
            encrypted = handle.read()
        with open(os.path.join(cls.dash, "manifest.mpd")) as handle:
            dash = handle.read()
        with open(clip, "rb") as handle:
            data = "data:video/mp4;base64," + base64.b64encode(handle.read()).decode()
        routes = {
            "/clip.mp4": hs.file(clip),
            "/cut-once.mp4": hs.cut_once(clip, after=100_000),
            "/redirect/to-http": hs.redirect(bands),
            "/redirect/to-https": hs.redirect(https.url("clip.mp4"), status=301),
            "/redirect/https-then-http": hs.redirect(https.url("redirect/to-http"), status=307),
            "/redirect/index-at-end.mp4": hs.file_then_redirect(cls.index_at_end, bands),
            "/list/relative.m3u": m3u("clip.mp4"),
            "/list/https.m3u": m3u(https.url("clip.mp4")),
            "/list/clip.mp4": hs.file(clip),
            "/list/http.m3u": m3u(bands),
            "/list/file.m3u": m3u("file://" + clip),
            "/list/local-path.m3u": m3u(clip),
            "/list/edl.m3u": m3u("edl://" + bands),
            "/list/data.m3u": m3u(data),
            "/list/lavf.m3u": m3u("lavf://" + bands),
            "/hls": hs.directory(cls.hls),
            "/hls-http/index.m3u8": hs.text(
                "".join(plain.url("hls/" + line) + "\n" if line.startswith("segment") else line + "\n"
                        for line in hls.splitlines()), "application/vnd.apple.mpegurl"),
            "/hls-http-variant/master.m3u8": hs.text(
                "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\n%s\n" % plain.url("hls/index.m3u8"),
                "application/vnd.apple.mpegurl"),
            "/hls-redirected/index.m3u8": hs.text(hls, "application/vnd.apple.mpegurl"),
            "/hls-redirected": hs.redirect_tree(plain.url("hls/")),
            "/hls-asked-again/index.m3u8": hs.first_then_redirect(
                os.path.join(cls.hls, "index.m3u8"), plain.url("hls/index.m3u8"), "application/vnd.apple.mpegurl"),
            "/hls-asked-again": hs.directory(cls.hls),
            "/hls-one-redirected/index.m3u8": hs.text(hls.replace("segment3.ts", "moved/segment3.ts"),
                                                      "application/vnd.apple.mpegurl"),
            "/hls-one-redirected/moved": hs.redirect_tree(plain.url("hls/")),
            "/hls-one-redirected": hs.directory(cls.hls),
            "/hls-encrypted": hs.directory(cls.encrypted),
            "/hls-key-on-http/index.m3u8": hs.text(encrypted.replace('URI="key.bin"', 'URI="%s"' % plain.url("key.bin")),
                                                   "application/vnd.apple.mpegurl"),
            "/hls-key-on-http": hs.directory(cls.encrypted),
            "/dash": hs.directory(cls.dash),
            "/dash-redirected/manifest.mpd": hs.text(dash, "application/dash+xml"),
            "/dash-redirected": hs.redirect_tree(plain.url("dash/")),
            "/dash-http/manifest.mpd": hs.text(
                dash.replace("<Period", "<BaseURL>%s</BaseURL>\n<Period" % plain.url("dash/"), 1),
                "application/dash+xml"),
        }
        # Subtitle renditions (WebVTT), which FFmpeg's HLS demuxer fetches by
        # itself once told it may: the playlist, then its segment.
        vtt = "WEBVTT\n\n00:00:00.000 --> 00:00:20.000\nSous-titre\n"
        subtitles = "#EXTM3U\n#EXT-X-TARGETDURATION:20\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:20.0,\n%s\n#EXT-X-ENDLIST\n"
        master = ('#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",LANGUAGE="fr",NAME="Fran\u00e7ais",'
                  'AUTOSELECT=YES,URI="%s"\n#EXT-X-STREAM-INF:BANDWIDTH=800000,SUBTITLES="subs"\nindex.m3u8\n')
        for name, playlist_address, segment_address in (
                ("subs-https", "subs.m3u8", "subs.vtt"),
                ("subs-http-playlist", plain.url("subs.m3u8"), "subs.vtt"),
                ("subs-http-segment", "subs.m3u8", plain.url("subs.vtt"))):
            routes["/%s/master.m3u8" % name] = hs.text(master % playlist_address, "application/vnd.apple.mpegurl")
            routes["/%s/subs.m3u8" % name] = hs.text(subtitles % segment_address, "application/vnd.apple.mpegurl")
            routes["/%s/subs.vtt" % name] = hs.text(vtt, "text/vtt")
            routes["/%s" % name] = hs.directory(cls.hls)
        # The known gap (see the security section of docs/architecture.md).
        tunnel = "httpproxy://127.0.0.1:%d/localhost:%d/" % (plain.port, https.port)
        routes["/gap/hls/index.m3u8"] = hs.text(hls.replace("segment0.ts", tunnel + "segment0.ts"),
                                                "application/vnd.apple.mpegurl")
        routes["/gap/hls"] = hs.directory(cls.hls)
        routes["/gap/dash/manifest.mpd"] = hs.text(dash.replace("<Period", "<BaseURL>%s</BaseURL>\n<Period" % tunnel, 1),
                                                   "application/dash+xml")
        # Five redirects are followed, a sixth is not.
        for hop in range(6):
            routes["/hops/%d" % hop] = hs.redirect(https.url("hops/%d" % (hop + 1)))
        routes["/hops/6"] = hs.file(clip)
        return routes

    # Pixels, kept small so that they follow the window's look.

    def shows_failure_glyph(self, window):
        cx, cy = self.video_centre(window)
        return self.display.region_has(cx - 40, cy - 40, 80, 80, FAILURE_GREY, 12)

    def first_second_shown(self, window):
        return wait_for_value(lambda: self.second_on_screen(window), timeout=20, interval=0.02, what="a video frame")

    # The table.

    CASES = [
        ("plain file", "clip.mp4", PLAYS),
        ("redirect to http", "redirect/to-http", REFUSED),
        ("redirect to https", "redirect/to-https", PLAYS),
        ("redirect to https, then to http", "redirect/https-then-http", REFUSED),
        ("five redirects", "hops/1", PLAYS),
        ("six redirects", "hops/0", REFUSED),
        ("redirect to http once a range is asked", "redirect/index-at-end.mp4", REFUSED),
        ("playlist with an https entry", "list/https.m3u", PLAYS),
        ("playlist with a relative entry", "list/relative.m3u", PLAYS),
        ("playlist with an http entry", "list/http.m3u", REFUSED),
        ("playlist with a file entry", "list/file.m3u", REFUSED),
        ("playlist with a local path", "list/local-path.m3u", REFUSED),
        ("playlist with an edl entry", "list/edl.m3u", REFUSED),
        ("playlist with a data entry", "list/data.m3u", REFUSED),
        ("playlist with a lavf entry", "list/lavf.m3u", REFUSED),
        ("HLS over https", "hls/index.m3u8", PLAYS),
        ("HLS with http segments", "hls-http/index.m3u8", REFUSED),
        ("HLS with an http variant", "hls-http-variant/master.m3u8", REFUSED),
        ("HLS with segments that redirect to http", "hls-redirected/index.m3u8", REFUSED),
        ("HLS with one segment that redirects to http", "hls-one-redirected/index.m3u8", REFUSED),
        ("HLS playlist that redirects to http when asked again", "hls-asked-again/index.m3u8", REFUSED),
        ("HLS encrypted, its key over https", "hls-encrypted/index.m3u8", PLAYS),
        ("HLS encrypted, its key over http", "hls-key-on-http/index.m3u8", REFUSED),
        ("DASH over https", "dash/manifest.mpd", PLAYS),
        ("DASH with segments that redirect to http", "dash-redirected/manifest.mpd", REFUSED),
        ("DASH with http segments", "dash-http/manifest.mpd", REFUSED),
    ]

    def test_fetches_stay_on_https(self):
        for name, path, outcome in self.CASES:
            with self.subTest(name):
                connections = self.plain.connections
                helper = self.launch('{"url": "%s", "time": %d}' % (self.https.url(path), START))
                window = self.player_window(helper)
                if outcome == PLAYS:
                    self.assertIn(self.first_second_shown(window), (START, START + 1))
                else:
                    wait_until(lambda: self.shows_failure_glyph(window), timeout=20, what="the failure glyph")
                    self.assertIsNone(self.second_on_screen(window), "nothing plays")
                self.close_and_expect_clean_exit(helper, window)
                self.assertEqual(self.plain.connections, connections, "the plain server was never contacted")

    def test_hls_subtitle_renditions_stay_on_https(self):
        # Chosen from the start (French subtitles for a French reader; the
        # clip's audio names no language), so their playlist and segment are
        # fetched as the video plays: from the https server, never the plain.
        for name, fetches_subtitles in (("subs-https", True), ("subs-http-playlist", False),
                                        ("subs-http-segment", False)):
            with self.subTest(name):
                connections = self.plain.connections
                asked = len(self.https.requests)
                helper = self.launch('{"url": "%s", "time": %d}' % (self.https.url(name + "/master.m3u8"), START),
                                     env=self.display.env(LANG="fr_FR.UTF-8", LANGUAGE="fr"))
                window = self.player_window(helper)
                self.assertIn(self.first_second_shown(window), (START, START + 1), "the video plays")
                if fetches_subtitles:
                    wait_until(lambda: any("/%s/subs.vtt " % name in request for request in self.https.requests[asked:]),
                               timeout=10, what="the subtitles fetched over https")
                self.close_and_expect_clean_exit(helper, window)
                self.assertEqual(self.plain.connections, connections, "the plain server was never contacted")

    @unittest.expectedFailure
    def test_known_gap_parts_named_as_proxy_tunnels(self):
        # The demuxer's list must name "httpproxy" for its tunnels to our
        # proxy, so a manifest can name a tunnel of its own to any host, which
        # FFmpeg then opens in plain text. Expected to fail until the engine
        # lets its nested opens be checked; an unexpected success means the
        # gap is closed.
        for path in ("gap/hls/index.m3u8", "gap/dash/manifest.mpd"):
            with self.subTest(path):
                connections = self.plain.connections
                helper = self.launch('{"url": "%s", "time": 0}' % self.https.url(path))
                window = self.player_window(helper)
                wait_until(lambda: self.plain.connections > connections or self.shows_failure_glyph(window)
                           or self.second_on_screen(window) is not None, timeout=20, what="an outcome")
                self.close_and_expect_clean_exit(helper, window)
                self.assertEqual(self.plain.connections, connections, "the plain server was never contacted")

    def test_a_dropped_connection_is_asked_again_from_where_it_stopped(self):
        # The first answer breaks off about seven seconds in; the rest comes
        # with a range request, under the same rule.
        connections = self.plain.connections
        helper = self.launch('{"url": "%s", "time": %d}' % (self.https.url("cut-once.mp4"), START))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= 12, timeout=30, what="playback past the break")
        self.close_and_expect_clean_exit(helper, window)
        self.assertEqual(self.plain.connections, connections)

    def test_hls_over_https_seeks(self):
        connections = self.plain.connections
        helper = self.launch('{"url": "%s", "time": %d}' % (self.https.url("hls/index.m3u8"), START))
        window = self.player_window(helper)
        wait_until(lambda: (self.second_on_screen(window) or 0) >= START, timeout=20, what="playback")
        self.display.activate(window)
        self.display.keys("space")
        paused_at = wait_for_value(lambda: self.second_on_screen(window), what="a frame")
        # The right arrow seeks five seconds ahead, into later segments.
        self.display.keys("Right", "Right")
        wait_until(lambda: (self.second_on_screen(window) or 0) >= paused_at + 9, timeout=15, what="the seek")
        self.close_and_expect_clean_exit(helper, window)
        self.assertEqual(self.plain.connections, connections)


class TcpListener:
    """A plain TCP listener on loopback that counts who connects."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.port = self.socket.getsockname()[1]
        self.connections = 0
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.connections += 1
            connection.close()

    def close(self):
        self.socket.shutdown(socket.SHUT_RDWR)
        self.socket.close()


def edl(*parts):
    return hs.text("# mpv EDL v0\n" + "".join(part + "\n" for part in parts), "text/plain")


def listens(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


class ReferencesTest(DisplayTestCase):
    """Bodies that name other things for the engine to open by itself: its
    own edit lists, cue sheets, FFmpeg's concatenation lists. None of what
    they name may be opened, whatever it is (a local file, a descriptor the
    parent left open, a raw connection, a listening socket, a capture
    device); each ends in the failure glyph with a reason."""

    serves_media = False
    display_kinds = ("x11",)
    accessibility = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        certificate_file, key = certificate()
        cls.clip = colour_clip()
        cls.plain = hs.RecordingServer(cls.clip).__enter__()
        cls.tcp = TcpListener()
        cls.https = hs.HostileServer(certificate_file, key).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.https.__exit__(None, None, None)
        cls.tcp.close()
        cls.plain.__exit__(None, None, None)
        super().tearDownClass()

    def expect_refused(self, body, reason="This is not a video.", pass_fds=(), path="body"):
        """Serves `body` at `path`, plays it; nothing plays, and the glyph says why."""
        self.https.routes["/" + path] = body
        plain, tcp = self.plain.connections, self.tcp.connections
        mark = self.accessibility_bus.event_mark()
        helper = self.launch('{"url": "%s", "time": 0}' % self.https.url("start"), pass_fds=pass_fds)
        window = self.player_window(helper)
        frame = self.accessibility_bus.application(pid=helper.pid).find(role="frame", name=TITLE)
        video = frame.find(role="animation", name="Video")
        cx, cy = self.video_centre(window)
        wait_until(lambda: self.display.region_has(cx - 40, cy - 40, 80, 80, FAILURE_GREY, 12), timeout=20,
                   what="the failure glyph")
        wait_until(lambda: video.description.endswith(", " + reason),
                   what="the reason %r (the video says %r)" % (reason, video.description))
        self.assertIsNone(self.second_on_screen(window), "nothing plays")
        self.assertIn(reason, self.announced(mark), "the reason is read out")
        return helper, window, plain, tcp

    def expect_nothing_reached(self, helper, window, plain, tcp):
        self.close_and_expect_clean_exit(helper, window)
        self.assertEqual(self.plain.connections, plain, "no plain http connection")
        self.assertEqual(self.tcp.connections, tcp, "no raw connection")

    def test_edit_lists_and_other_references_open_nothing(self):
        free = hs.free_port()
        listen_part = "lavf://tcp://127.0.0.1:%d?listen=1" % free
        cases = [
            ("a local file", edl(self.clip)),
            ("a file address", edl("file://" + self.clip)),
            ("a raw connection", edl("lavf://tcp://127.0.0.1:%d/" % self.tcp.port)),
            ("a listening socket", edl("%%%d%%%s" % (len(listen_part), listen_part))),
            ("a capture device", edl("av://lavfi:testsrc2=size=640x360")),
            ("plain http", edl(self.plain.url("clip.mp4"))),
            ("a nested edit list", edl("edl://%s" % self.clip)),
            ("a cue sheet", hs.text('FILE "%s" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' % self.clip,
                                    "application/x-cue")),
            ("an FFmpeg concatenation list", hs.text("ffconcat version 1.0\nfile 'file:%s'\n" % self.clip,
                                                     "text/plain")),
        ]
        for name, body in cases:
            with self.subTest(name):
                self.https.routes["/start"] = body
                helper, window, plain, tcp = self.expect_refused(body, path="start")
                self.assertFalse(listens(free), "nothing listens on the part's port")
                self.expect_nothing_reached(helper, window, plain, tcp)

    def test_an_edit_list_behind_a_redirect_or_in_a_playlist_opens_nothing(self):
        self.https.routes["/list.edl"] = edl(self.clip, "lavf://tcp://127.0.0.1:%d/" % self.tcp.port)
        for name, route in (("a redirect's target", hs.redirect(self.https.url("list.edl"))),
                            ("a playlist's entry", m3u(self.https.url("list.edl")))):
            with self.subTest(name):
                self.https.routes["/start"] = route
                helper, window, plain, tcp = self.expect_refused(route, path="start")
                self.expect_nothing_reached(helper, window, plain, tcp)

    def test_a_descriptor_the_parent_left_open_is_not_read(self):
        with open(self.clip, "rb") as handle:
            descriptor = handle.fileno()
            os.set_inheritable(descriptor, True)
            body = edl("fd://%d" % descriptor)
            helper, window, plain, tcp = self.expect_refused(body, pass_fds=(descriptor,), path="start")
            self.assertEqual(os.lseek(descriptor, 0, os.SEEK_CUR), 0, "the shared descriptor was never read")
            # The helper closed it as it started: nothing of its own is the clip.
            held = "/proc/%d/fd/%d" % (helper.pid, descriptor)
            self.assertFalse(os.path.exists(held) and os.readlink(held) == self.clip, "the descriptor is closed")
            self.expect_nothing_reached(helper, window, plain, tcp)
        # Nor as a playlist's entry, which the policy refuses as not secure.
        with open(self.clip, "rb") as handle:
            descriptor = handle.fileno()
            os.set_inheritable(descriptor, True)
            helper, window, plain, tcp = self.expect_refused(
                m3u("fd://%d" % descriptor), reason="The server sent the video over a connection that is not secure.",
                pass_fds=(descriptor,), path="start")
            self.assertEqual(os.lseek(descriptor, 0, os.SEEK_CUR), 0)
            self.expect_nothing_reached(helper, window, plain, tcp)


if __name__ == "__main__":
    unittest.main()
