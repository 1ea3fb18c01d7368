"""Benchmarks the helper against mpv's own player, side by side, on one machine,
on X11 and on Wayland.

    python3 bench/run.py [--runs N] [--smoke] [--displays x11,wayland] [--sizes 1280x720,...]
                         [--helper-env KEY=VALUE ...] [--out FILE]

Both play the same clips over HTTPS on loopback (nginx, mkcert certificate),
alternating which goes first, on each display in turn: Xvfb with openbox, and
headless sway (the end-to-end rig's WaylandDisplay), both with Mesa's software
GL. Reported: min / median / max per figure and the ratio of the medians,
because shared machines are noisy; a lone absolute time means little. See
docs/benchmarks.md for the method.

--helper-env adds to the helper's environment only (QSG_RENDER_LOOP=basic,
say), to find out what costs what; --no-startup, --no-airplay and --no-intake
leave those parts out. Both programs get a Mesa shader cache of their own per
display, warmed first, as a user's session has; --cold-shaders measures the
very first start instead, with no cache.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import clips  # noqa: E402
import mediaserver  # noqa: E402
from rig.accounts import Account  # noqa: E402
from rig.harness import IN_CI, colour_near, make_display, wait_until  # noqa: E402

BUILD = os.environ.get("TORMALUNE_BUILD_DIR", os.path.join(ROOT, "build"))
HELPER = os.path.join(BUILD, "tormalune-airplay")
WATCHERS = {"x11": os.path.join(BUILD, "bench", "pixelwatch"), "wayland": os.path.join(BUILD, "bench", "waylandwatch")}
BARE_QT_QUICK = os.path.join(BUILD, "bench", "bare_qt_quick")
BARE_QT = os.path.join(BUILD, "bench", "bare_qt")
INTAKE = os.path.join(BUILD, "bench", "intake_benchmark")
WWW = os.path.join(BUILD, "bench", "www")

START = 5
MARKER_OFFSET = 20   # points into the marker square from the video's top-left corner
BAND = 50            # the helper's band above its video
LETTERBOX = 2        # 16:9 video in a 900x510 view leaves 2 points above and below
# The frame mark (scripts/clips.py, make_paced_clip) is a square as large as
# the second's marker, right of it: on a 900-point video area the marker is
# 67.5 points wide, so this is the middle of the frame mark, on the marker's row.
FRAME_MARK_OFFSET = 101
PICKER_CENTRE = (864, 25)
STARTUP_LIMIT = 30   # seconds a start-and-quit may take before the run stops, saying which hung
MENU_ROW_LEFT, MENU_FIRST_ROW, MENU_ROW_HEIGHT = 886 - 120, 52 + 18, 36
MENU_COLOURS = ((30, 32, 36), (58, 60, 64))   # a row of the route menu, plain and highlighted

# Nothing the benchmark starts may autolaunch a session bus (dbus-x11's
# dbus-launch does, for libdbus clients without an address): it would outlive
# the run and keep a core busy for nobody.
NO_SESSION_BUS = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/dev/null"}

# The same video area on every player: the helper's view and mpv's window
# are 900x510, the peers are given it (see PEERS).
VIDEO_AREA = (900, 510)

MPV = ["mpv", "--no-config", "--ytdl=no", "--tls-verify=yes", "--gpu-sw", "--vo=gpu", "--geometry=900x510"]
MPV_CONTEXT = {"x11": [], "wayland": ["--gpu-context=wayland"]}

# Other players, at their defaults but for what makes the runs comparable
# (docs/benchmarks.md): a fresh home, configuration and cache directory for
# every run and an in-memory GSettings backend, so no user's settings; the
# start position; the video area; no sound where the others have none (there
# is no sound server in the benchmark: libmpv, in mpv, Celluloid and the
# helper, then plays the video alone; VLC would keep retrying its outputs and
# show an error dialog). Each is run as the rig's unprivileged account, as VLC
# refuses root. VLC 3's Qt interface needs X11, so on sway it runs on XWayland,
# as on a Wayland desktop; its video area is set from outside (it would size
# its window to the video's own size as the video starts, and that is turned
# off so that the size set stays).
PEERS = {
    "celluloid": {"name": "Celluloid", "title": "paced-",
                  "argv": lambda url: ["celluloid", "--new-window", "--mpv-start=%d" % START,
                                       "--mpv-geometry=%dx%d" % VIDEO_AREA, url]},
    "vlc": {"name": "VLC 3", "title": "VLC", "x11_on_wayland": True, "resize": True, "first_size": (900, 586),
            "argv": lambda url: ["vlc", "--no-qt-privacy-ask", "--no-qt-video-autoresize", "--no-audio",
                                 "--start-time=%d" % START, url]},
}


def clock_ticks(path):
    """user + system CPU seconds of a /proc stat file."""
    with open(path) as handle:
        fields = handle.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_group(name):
    """Thread names with their numbers taken off: llvmpipe-0 and llvmpipe-1 are one kind of work."""
    return name.rstrip("0123456789").rstrip("-:") or name


def thread_seconds(pid):
    """{thread id: (name, CPU seconds)} of a process, from /proc; None once it has ended."""
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return None
    threads = {}
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as handle:
                name = handle.read().strip()
            threads[tid] = (name, clock_ticks("/proc/%d/task/%s/stat" % (pid, tid)))
        except (OSError, IndexError, ValueError):
            continue
    return threads


def by_kind(threads):
    """(name, seconds) pairs summed by kind of thread (thread_group)."""
    totals = {}
    for name, seconds in threads:
        totals[thread_group(name)] = totals.get(thread_group(name), 0.0) + seconds
    return totals


class ThreadSampler(threading.Thread):
    """CPU seconds of every thread of a process, read from /proc every 0.2 s
    until the process ends or stop() is called: where the time goes."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.threads = {}
        self.sampled_at = None
        self.finished = threading.Event()
        self.start()

    def sample(self):
        threads = thread_seconds(self.pid)
        if threads is None:
            return False
        self.threads.update(threads)
        self.sampled_at = time.monotonic()
        return True

    def run(self):
        while not self.finished.is_set() and self.sample():
            self.finished.wait(0.2)

    def stop(self):
        self.sample()
        self.finished.set()
        self.join()

    def groups(self, since):
        """CPU seconds per second of the run, by kind of thread."""
        wall = (self.sampled_at or since) - since
        totals = by_kind(self.threads.values())
        return {name: seconds / wall for name, seconds in totals.items()} if wall > 0 else {}


class Bench:
    """One display and the ways to start, watch and close programs on it."""

    def __init__(self, display, helper_env, cold_shaders=False):
        self.display = display
        self.kind = display.kind
        self.helper_env = helper_env
        self.server_pid = display.processes[0].pid   # Xvfb, or sway
        # Mesa keeps the shaders it compiles in the user's cache directory, which
        # it finds through XDG_CACHE_HOME or the account's home in the password
        # database, not $HOME. The rig's system account has no home, so without
        # this every start compiled every shader again (about 0.7 s of the
        # helper's CPU with llvmpipe, and its first frame on Wayland half a
        # second later), while root, on X11, had its own cache. A directory
        # per display and run, warmed by one untimed start of each program
        # (warm_up), is what a user has from the second start on.
        self.cold_shaders = cold_shaders
        self.shader_cache = display.account.private_directory("tormalune-bench-shaders-")

    def env(self, **extra):
        cache = {"MESA_SHADER_CACHE_DISABLE": "true"} if self.cold_shaders else {
            "MESA_SHADER_CACHE_DIR": self.shader_cache}
        return self.display.env(**NO_SESSION_BUS, **cache, **extra)

    def cleanup(self):
        shutil.rmtree(self.shader_cache, ignore_errors=True)

    def spawn(self, argv, stdin=subprocess.DEVNULL, env=None):
        return subprocess.Popen(self.display.command(argv), stdin=stdin, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=env or self.env())

    def watch(self, title, dy, second, interval_ms, timeout=60, dx=MARKER_OFFSET, frames=None):
        return Watch(self, title, dx, dy, second, interval_ms, timeout, frames)

    def count_frames(self, title, dy, second, dx=MARKER_OFFSET, frame_dx=None):
        """A watch that counts the frame marks shown until the marker of `second`:
        as often as it can look (every 4 ms on X11, every output frame on sway)."""
        frame_dx = dx + FRAME_MARK_OFFSET - MARKER_OFFSET if frame_dx is None else frame_dx
        return self.watch(title, dy, second, 4 if self.kind == "x11" else 0, dx=dx, frames=(frame_dx, dy))

    def close_helper(self, helper):
        if self.kind == "x11":
            self.display.run(["wmctrl", "-c", "Tormalune"], check=False)
        else:
            self.display.run(["swaymsg", "[pid=%d]" % helper.pid, "kill"], check=False)

    def server_cpu(self):
        """The display server's CPU seconds so far, with XWayland's where sway started one."""
        seconds = clock_ticks("/proc/%d/stat" % self.server_pid)
        for child in children_of(self.server_pid):
            try:
                with open("/proc/%d/comm" % child) as handle:
                    if handle.read().strip() == "Xwayland":
                        seconds += clock_ticks("/proc/%d/stat" % child)
            except OSError:
                continue
        return seconds


class Watch:
    """pixelwatch (X11) or waylandwatch (sway), started before the program it watches."""

    def __init__(self, bench, title, dx, dy, second, interval_ms, timeout, frames):
        colour = "%02x%02x%02x" % clips.colour_of_second(second)
        argv = [WATCHERS[bench.kind], title, str(dx), str(dy), colour, "30", str(timeout), str(interval_ms)]
        if frames:
            argv += [str(frames[0]), str(frames[1])]
        self.process = subprocess.Popen(bench.display.command(argv), env=bench.env(), stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("ready"):
            raise RuntimeError("the screen watcher did not start on %s" % bench.kind)
        self.times = {}
        self.frames = []   # (time, mark) of each new frame mark seen

    def collect(self):
        for line in self.process.stdout:
            fields = line.split()
            if fields[0] == "frame":
                self.frames.append((float(fields[1]), int(fields[2])))
            else:
                self.times[fields[0]] = float(fields[1])
        self.process.wait()
        self.process.stdout.close()
        return self.times

    def presented(self):
        """(video frames shown per second, frames never shown per second) over
        the span from the first to the last new frame mark seen. A mark that
        moves on by more than one frame skipped the frames between."""
        if len(self.frames) < 2:
            return float("nan"), float("nan")
        span = self.frames[-1][0] - self.frames[0][0]
        skipped = sum((mark - last) % len(clips.FRAME_MARKS) - 1
                      for (_, last), (_, mark) in zip(self.frames, self.frames[1:]))
        return (len(self.frames) - 1) / span, skipped / span


def children_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as handle:
            return [int(child) for child in handle.read().split()]
    except OSError:
        return []


def wait4(process):
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return usage


def start_helper(bench, url, env):
    """The helper, asked to play `url` from START, with `env` added to its environment."""
    helper = bench.spawn([HELPER], stdin=subprocess.PIPE, env=bench.env(**env))
    helper.stdin.write(json.dumps({"url": url, "time": START}).encode())
    helper.stdin.close()
    return helper


def mpv_command(kind, url, length):
    """mpv playing `length` s of `url` from START on a display of `kind`."""
    return MPV + MPV_CONTEXT[kind] + ["--start=%d" % START, "--length=%d" % length, url]


def play_helper(bench, url, length):
    """Plays `length` s from START; returns the run's figures."""
    dy = BAND + LETTERBOX + MARKER_OFFSET
    first = bench.watch("Tormalune", dy, START, 5 if bench.kind == "x11" else 0)
    server_before = bench.server_cpu()
    spawned = time.monotonic()
    helper = start_helper(bench, url, bench.helper_env)
    input_ended = time.monotonic()
    threads = ThreadSampler(helper.pid)   # reads the threads' whole CPU so far: starting it now loses nothing
    shown = first.collect()
    counted = bench.count_frames("Tormalune", dy, START + length - 1)
    counted.collect()
    # Closed when the last second is on the screen, or when the watch gives up.
    bench.watch("Tormalune", dy, START + length, 50).collect()
    threads.stop()
    bench.close_helper(helper)
    usage = wait4(helper)
    ended = time.monotonic()
    return figures(usage, spawned, ended, input_ended, shown, bench.server_cpu() - server_before,
                   threads.groups(spawned), counted.presented())


def play_mpv(bench, url, length):
    first = bench.watch("mpv", LETTERBOX + MARKER_OFFSET, START, 5 if bench.kind == "x11" else 0)
    server_before = bench.server_cpu()
    spawned = time.monotonic()
    mpv = bench.spawn(mpv_command(bench.kind, url, length))
    threads = ThreadSampler(mpv.pid)
    shown = first.collect()
    # mpv ends at START + length: counted to the second before, as the helper is.
    counted = bench.count_frames("mpv", LETTERBOX + MARKER_OFFSET, START + length - 1)
    counted.collect()
    usage = wait4(mpv)
    ended = time.monotonic()
    threads.stop()
    return figures(usage, spawned, ended, spawned, shown, bench.server_cpu() - server_before, threads.groups(spawned),
                   counted.presented())


def figures(usage, spawned, ended, reference, shown, server_seconds, threads, presented):
    wall = ended - spawned
    return {
        "cpu": (usage.ru_utime + usage.ru_stime) / wall,
        "rss": usage.ru_maxrss / 1024.0,
        "mapped": shown.get("mapped", float("nan")) - reference,
        "first_frame": shown.get("matched", float("nan")) - reference,
        "server_cpu": server_seconds / wall,
        "machine_cpu": (usage.ru_utime + usage.ru_stime + server_seconds) / wall,
        "fps": presented[0],
        "skipped": presented[1],
        "threads": threads,
    }


class Peer:
    """Another player on the bench's display (PEERS): started as the rig's
    account with a home of its own, its video found on the screen once, its
    frames counted from outside as the helper's are."""

    def __init__(self, bench, key):
        self.bench, self.key, self.settings = bench, key, PEERS[key]
        self.account = Account.for_displays()
        # Mesa's cache for the peers, which the account must be able to write.
        self.shader_cache = self.account.private_directory("tormalune-bench-peer-shaders-")
        self.placement = {}   # clip URL: (dx, dy) of the marker from the window's corner, window size or None

    def cleanup(self):
        shutil.rmtree(self.shader_cache, ignore_errors=True)

    def spawn(self, url):
        home = self.account.private_directory("tormalune-bench-peer-home-")
        for name in ("config", "cache", "data"):
            os.mkdir(os.path.join(home, name))
            self.account.own(os.path.join(home, name))
        display = self.bench.display
        env = self.bench.env(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                             XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
                             GSETTINGS_BACKEND="memory")
        if "MESA_SHADER_CACHE_DIR" in env:
            env["MESA_SHADER_CACHE_DIR"] = self.shader_cache
        if self.settings.get("x11_on_wayland") and self.bench.kind == "wayland":
            env.pop("WAYLAND_DISPLAY", None)
            env.update(DISPLAY=display.x_display, XDG_SESSION_TYPE="x11")
        process = subprocess.Popen(self.account.wrap(self.settings["argv"](url)), env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, home

    def window(self, process):
        return wait_until(lambda: self.bench.display.windows_of(process.pid), timeout=30, interval=0.1,
                          what="%s's window" % self.settings["name"])[0]

    def find_video(self, window):
        """The marker's corner in the window and its side, found in a picture
        of the window: a square of a second's colour with the frame mark beside it."""
        display = self.bench.display
        x, y, width, height = display.client_rect(window)
        data = display.region(x, y, width, height)
        step = 3
        for second in range(START, START + 30):
            colour = clips.colour_of_second(second)
            points = [(px, py) for py in range(0, height, step) for px in range(0, width, step)
                      if colour_near(tuple(data[(py * width + px) * 3:(py * width + px) * 3 + 3]), colour, 25)]
            found = self.marker_in(points, step, data, width)
            if found:
                return found
        return None

    @staticmethod
    def marker_in(points, step, data, width):
        """The marker among `points` of its colour, if they are its square
        (not the window's grey, or a patch of the picture) with the frame mark
        to its right: its corner and side."""
        if len(points) < 50:
            return None
        side = (len(points) * step * step) ** 0.5
        spread = max(px for px, _ in points) - min(px for px, _ in points)
        if abs(spread - side) > 2 * step + 2:
            return None
        centre_x = round(statistics.median(px for px, _ in points))
        centre_y = round(statistics.median(py for _, py in points))
        height = len(data) // (3 * width)
        pixel = lambda x, y: tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3])  # noqa: E731
        colour = pixel(centre_x, centre_y)
        # Its edges to the pixel, along the rows and columns through its middle.
        left, right, top = centre_x, centre_x, centre_y
        while left > 0 and colour_near(pixel(left - 1, centre_y), colour, 25):
            left -= 1
        while right + 1 < width and colour_near(pixel(right + 1, centre_y), colour, 25):
            right += 1
        while top > 0 and colour_near(pixel(centre_x, top - 1), colour, 25):
            top -= 1
        side = right - left + 1
        mark_x = right + side // 2
        if mark_x >= width or centre_y >= height:
            return None
        if not any(colour_near(pixel(mark_x, centre_y), mark, 40) for mark in clips.FRAME_MARKS):
            return None
        return left, top, side

    def place(self, url):
        """Once per clip: where the video is in the window (and the window's
        size for a video area of VIDEO_AREA, where the peer is resized)."""
        process, home = self.spawn(url)
        try:
            window = self.window(process)
            size = self.settings.get("first_size")
            if size:
                # On the screen whole, whatever size it opened at (a 1080p
                # video's own size is larger than the screen).
                self.resize(window, size)
            found = wait_until(lambda: self.find_video(window), timeout=30, interval=0.5,
                               what="%s's video" % self.settings["name"])
            # Resized until the video is as wide as in the others' 900x510 area
            # (the marker is 96/720 of the video's height, scripts/clips.py).
            for _ in range(3 if self.settings.get("resize") else 0):
                _, _, width, height = self.bench.display.client_rect(window)
                video_width = found[2] * 720 / 96 * 16 / 9
                # The marker's side is read to the pixel: 1/96 of its side is 13 points of the width.
                if abs(video_width - VIDEO_AREA[0]) < 8:
                    break
                size = (round(width - video_width + VIDEO_AREA[0]),
                        round(height - video_width * 9 / 16 + VIDEO_AREA[1] - 2 * LETTERBOX))
                self.resize(window, size)
                time.sleep(1)   # the video is laid out again in the window's next frames
                found = wait_until(lambda: self.find_video(window), timeout=30, interval=0.5,
                                   what="%s's video, resized" % self.settings["name"])
            self.placement[url] = (found[0], found[1], found[2], size)
        finally:
            self.close(process)
            shutil.rmtree(home, ignore_errors=True)

    def resize(self, window, size):
        self.bench.display.resize(window, *size)

    def close(self, process):
        display = self.bench.display
        for window in display.windows_of(process.pid):
            display.close(window)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()

    def play(self, url, length):
        left, top, side, size = self.placement[url]
        dx = round(left + side * MARKER_OFFSET / 67.5)
        frame_dx = round(left + side * FRAME_MARK_OFFSET / 67.5)
        dy = round(top + side * MARKER_OFFSET / 67.5)
        server_before = self.bench.server_cpu()
        spawned = time.monotonic()
        process, home = self.spawn(url)
        try:
            threads = ThreadSampler(process.pid)
            window = self.window(process)
            if size:
                self.resize(window, size)
            counted = self.bench.count_frames(self.settings["title"], dy, START + length - 1, dx=dx, frame_dx=frame_dx)
            counted.collect()
            threads.stop()
            display = self.bench.display
            for shown in display.windows_of(process.pid):
                display.close(shown)
            limit = threading.Timer(10, process.kill)
            limit.start()
            usage = wait4(process)
            limit.cancel()
            ended = time.monotonic()
        except BaseException:
            process.kill()
            process.wait()
            raise
        finally:
            shutil.rmtree(home, ignore_errors=True)
        return figures(usage, spawned, ended, spawned, {}, self.bench.server_cpu() - server_before,
                       threads.groups(spawned), counted.presented())


def warm_up(bench, url):
    """One untimed start of each program, which leaves their shaders in the cache."""
    play_helper(bench, url, 1)
    play_mpv(bench, url, 1)


def startup_and_quit(bench, command, stdin_bytes=None):
    spawned = time.monotonic()
    process = bench.spawn(command, stdin=subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL)
    if stdin_bytes is not None:
        process.stdin.write(stdin_bytes)
        process.stdin.close()
    # A blocking wait, timed to the exit (wait's own timeout polls, in steps
    # of up to 50 ms); a timer ends a program that hangs.
    limit = threading.Timer(STARTUP_LIMIT, process.kill)
    limit.start()
    process.wait()
    took = time.monotonic() - spawned
    limit.cancel()
    if took >= STARTUP_LIMIT:
        raise SystemExit("%s did not quit within %d s on %s" % (os.path.basename(command[0]), STARTUP_LIMIT,
                                                                 bench.kind))
    return took


def airplay_runs(bench, url, runs, idle_seconds):
    """Pick to POST /play, and CPU per second while routed, against the
    receiver double on a private Avahi daemon confined to loopback."""
    from doubles.receiver import VIDEO_TXT, AvahiEnvironment, ReceiverDouble
    display = bench.display
    picks, idle = [], []
    avahi = AvahiEnvironment().start()
    try:
        for _ in range(runs):
            double = ReceiverDouble()
            announcement = avahi.publish("Bench Receiver", double.port, VIDEO_TXT)
            helper = bench.spawn([HELPER], stdin=subprocess.PIPE, env=avahi.env(bench.env()))
            helper.stdin.write(json.dumps({"url": url, "time": START}).encode())
            helper.stdin.close()
            window = wait_until(lambda: display.windows_of(helper.pid), timeout=20)[0]
            x, y, _, _ = display.client_rect(window)
            display.click(x + PICKER_CENTRE[0], y + PICKER_CENTRE[1])
            # This computer and the receiver: the menu's second row is the receiver.
            row = (x + MENU_ROW_LEFT, y + MENU_FIRST_ROW + MENU_ROW_HEIGHT)
            wait_until(lambda: any(colour_near(display.pixel(x + 886 - 8, row[1]), colour, 6)
                                   for colour in MENU_COLOURS), timeout=10, what="the route menu's second row")
            picked = time.monotonic()
            display.click(*row)
            wait_until(lambda: double.requests_to("POST", "/play"), timeout=10)
            picks.append(double.requests_to("POST", "/play")[0]["time"] - picked)
            time.sleep(1)  # let the local engine wind down before measuring
            start_cpu, start_wall = clock_ticks("/proc/%d/stat" % helper.pid), time.monotonic()
            time.sleep(idle_seconds)
            idle.append((clock_ticks("/proc/%d/stat" % helper.pid) - start_cpu) / (time.monotonic() - start_wall))
            display.close(window)
            helper.wait(timeout=10)
            announcement.terminate()
            announcement.wait()
            double.vanish()
    finally:
        avahi.stop()
    return picks, idle


def summary(values):
    values = [value for value in values if value == value]
    if not values:
        return None
    return min(values), statistics.median(values), max(values)


def row(name, helper_values, other_values, unit, goal, fmt="%.3f", ratio=True):
    helper, other = summary(helper_values), summary(other_values)
    if helper is None or other is None:
        return "| %s | n/a | n/a | | %s |" % (name, goal)
    cell = lambda s: " / ".join(fmt % value for value in s) + " " + unit  # noqa: E731
    relation = ("%.2f×" % (helper[1] / other[1])) if ratio else ("%+.1f %s" % (helper[1] - other[1], unit))
    return "| %s | %s | %s | %s | %s |" % (name, cell(helper), cell(other), relation, goal)


def thread_table(results):
    """Median CPU per second by kind of thread, helper and mpv, per display and size."""
    lines = ["| display, clip | kind of thread | helper s/s | mpv s/s |", "|---|---|---|---|"]
    for (kind, size), (helper_runs, mpv_runs) in results.items():
        medians = {}
        for side, runs in (("helper", helper_runs), ("mpv", mpv_runs)):
            names = {name for entry in runs for name in entry["threads"]}
            for name in names:
                medians.setdefault(name, {})[side] = statistics.median(entry["threads"].get(name, 0.0)
                                                                       for entry in runs)
        ordered = sorted(medians.items(), key=lambda item: -max(item[1].values()))
        for name, sides in ordered:
            if max(sides.values()) < 0.0005:
                continue
            cells = ["%.4f" % sides[side] if side in sides else "" for side in ("helper", "mpv")]
            lines.append("| %s, %s | %s | %s | %s |" % (kind, size, name, *cells))
    return lines


def peer_table(results, peer_results):
    """Every player's medians, per display and clip: the helper, mpv and the peers."""
    lines = ["| display, clip | player | whole machine s/s | own CPU s/s | display server s/s | frames presented/s "
             "| never shown/s | peak memory MiB | runs |", "|---|---|---|---|---|---|---|---|---|"]
    for (kind, size), (helper_runs, mpv_runs) in results.items():
        players = [("helper", helper_runs), ("mpv", mpv_runs)]
        players += [(PEERS[key]["name"], runs_) for key, runs_ in peer_results.get((kind, size), {}).items()]
        for name, runs_ in players:
            medians = []
            for key, fmt in (("machine_cpu", "%.3f"), ("cpu", "%.3f"), ("server_cpu", "%.3f"), ("fps", "%.2f"),
                             ("skipped", "%.2f"), ("rss", "%.0f")):
                values = [entry[key] for entry in runs_ if entry[key] == entry[key]]
                medians.append(fmt % statistics.median(values) if values else "n/a")
            lines.append("| %s, %s | %s | %s | %d |" % (kind, size, name, " | ".join(medians), len(runs_)))
    return lines


def intake_figures():
    result = subprocess.run([INTAKE, "--benchmark_format=json"], capture_output=True, text=True, check=True)
    benchmarks = {entry["name"].split("/")[0]: entry for entry in json.loads(result.stdout)["benchmarks"]}
    decode = benchmarks["DecodeFullSizeRequest"]
    drain = benchmarks["DrainOneGibibyte"]
    return [
        "| decode a 16 KiB request | %.1f µs | | | ≤ 50 µs |" % decode["real_time"],
        "| drain 1 GiB of stdin through a pipe | %.2f GB/s, %d KiB memory growth | | | ≥ 1 GB/s, < 2 MiB |"
        % (drain["bytes_per_second"] / 1e9, drain.get("rss_growth_KiB", 0)),
    ]


def open_display(kind, xwayland=False):
    """The display, started; None (said loudly) where it cannot run outside CI.
    `xwayland`: sway with XWayland, for the peers that need X11."""
    import unittest
    try:
        display = make_display(kind)
        display.xwayland = xwayland and kind == "wayland"
        return display.start()
    except unittest.SkipTest as reason:
        # harness.cannot_run raises in CI; here the run goes on without this display.
        print("*** %s left out: %s" % (kind, reason), file=sys.stderr)
        return None


def load_average():
    with open("/proc/loadavg") as handle:
        return handle.read().split()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--startup-runs", type=int, default=20)
    parser.add_argument("--length", type=int, default=12, help="seconds of playback per run")
    parser.add_argument("--smoke", action="store_true", help="one short run of everything: checks that it works")
    parser.add_argument("--displays", default="x11,wayland")
    parser.add_argument("--sizes", default="1280x720,1920x1080")
    parser.add_argument("--helper-env", action="append", default=[], metavar="KEY=VALUE")
    parser.add_argument("--no-startup", action="store_true")
    parser.add_argument("--no-airplay", action="store_true")
    parser.add_argument("--no-intake", action="store_true")
    parser.add_argument("--peers", default=None,
                        help="other players to measure beside mpv, of %s (default: all, none with --smoke)"
                        % ",".join(PEERS))
    parser.add_argument("--cold-shaders", action="store_true",
                        help="no shader cache: every start compiles every shader, as the very first one does")
    parser.add_argument("--out", default=os.path.join(BUILD, "bench", "results.md"))
    options = parser.parse_args()
    length = 2 if options.smoke else options.length
    runs = 1 if options.smoke else options.runs
    startup_runs = 2 if options.smoke else options.startup_runs
    sizes = ["1280x720"] if options.smoke else options.sizes.split(",")
    helper_env = dict(item.split("=", 1) for item in options.helper_env)
    peers = [name for name in (options.peers if options.peers is not None else
                               "" if options.smoke else ",".join(PEERS)).split(",") if name]
    for name in list(peers):
        if shutil.which(PEERS[name]["argv"]("")[0]) is None:
            print("*** %s left out: not installed (scripts/common.sh, BENCH_PACKAGES)" % PEERS[name]["name"],
                  file=sys.stderr)
            peers.remove(name)

    cert, key = os.path.join(BUILD, "tls", "cert.pem"), os.path.join(BUILD, "tls", "key.pem")
    for size in sizes:
        clips.make_paced_clip(os.path.join(WWW, "paced-%s.mp4" % size), seconds=30, size=size)
    results, peer_results, startup, airplay, loads = {}, {}, {}, None, []
    with tempfile.TemporaryDirectory() as state, mediaserver.MediaServer(WWW, cert, key, state) as server:
        for kind in options.displays.split(","):
            display = open_display(kind, xwayland=any(PEERS[name].get("x11_on_wayland") for name in peers))
            if display is None:
                continue
            bench, players = None, []
            try:
                bench = Bench(display, helper_env, options.cold_shaders)
                players = [Peer(bench, name) for name in peers]
                if kind == "x11" and os.geteuid() == 0 and not options.no_airplay:
                    airplay = airplay_runs(bench, server.url("paced-%s.mp4" % sizes[0]), 1 if options.smoke else 5,
                                           2 if options.smoke else 8)
                for size in sizes:
                    url = server.url("paced-%s.mp4" % size)
                    if not options.cold_shaders:
                        warm_up(bench, url)
                    placed = []
                    for peer in players:
                        # A peer that cannot be placed is left out of this clip, said loudly, not the run.
                        try:
                            peer.place(url)
                            placed.append(peer)
                        except (AssertionError, RuntimeError, subprocess.SubprocessError) as problem:
                            print("*** %s left out on %s, %s: %s" % (peer.settings["name"], kind, size, problem),
                                  file=sys.stderr)
                    helper_runs, mpv_runs = [], []
                    peer_runs = {peer.key: [] for peer in placed}
                    for run in range(runs):
                        loads.append(load_average())
                        order = [(helper_runs, play_helper), (mpv_runs, play_mpv)]
                        if run % 2:
                            order.reverse()
                        for into, play in order:
                            into.append(play(bench, url, length))
                        for peer in placed:
                            try:
                                peer_runs[peer.key].append(peer.play(url, length))
                            except (AssertionError, RuntimeError, subprocess.SubprocessError) as problem:
                                print("*** a run of %s failed on %s, %s: %s" % (peer.settings["name"], kind, size,
                                                                                problem), file=sys.stderr)
                    results[(kind, size)] = (helper_runs, mpv_runs)
                    peer_results[(kind, size)] = peer_runs
                if not options.no_startup:
                    rejections, quick, widgets = [], [], []
                    for _ in range(startup_runs):
                        rejections.append(startup_and_quit(bench, [HELPER], b"{}"))
                        quick.append(startup_and_quit(bench, [BARE_QT_QUICK]))
                        widgets.append(startup_and_quit(bench, [BARE_QT]))
                    startup[kind] = (rejections, quick, widgets)
            finally:
                for peer in players:
                    peer.cleanup()
                if bench:
                    bench.cleanup()
                display.stop()

    lines = []
    for kind in options.displays.split(","):
        measured = [(size, runs_) for (kind_, size), runs_ in results.items() if kind_ == kind]
        if not measured and kind not in startup:
            continue
        mpv_name = "mpv --vo=gpu" + (" --gpu-context=wayland" if kind == "wayland" else "")
        lines += ["", "### %s" % {"x11": "X11 (Xvfb, openbox)", "wayland": "Wayland (headless sway)"}[kind], "",
                  "| figure | helper min / median / max | %s min / median / max | helper ÷ mpv | goal |" % mpv_name,
                  "|---|---|---|---|---|"]
        for size, (helper_runs, mpv_runs) in measured:
            pick = lambda runs_, key_: [entry[key_] for entry in runs_]  # noqa: E731
            lines.append(row("whole machine: CPU per second of playback, program + display server, %s" % size,
                             pick(helper_runs, "machine_cpu"), pick(mpv_runs, "machine_cpu"), "s/s", "≤ 0.85×"))
            lines.append(row("the program's own CPU per second of playback, %s" % size, pick(helper_runs, "cpu"),
                             pick(mpv_runs, "cpu"), "s/s", "≤ 0.95×"))
            lines.append(row("display server's CPU per second meanwhile, %s" % size, pick(helper_runs, "server_cpu"),
                             pick(mpv_runs, "server_cpu"), "s/s", "(reported)"))
            lines.append(row("video frames presented per second, %s" % size, pick(helper_runs, "fps"),
                             pick(mpv_runs, "fps"), "/s", "≥ 1.00×", fmt="%.2f"))
            lines.append(row("video frames never shown per second, %s" % size, pick(helper_runs, "skipped"),
                             pick(mpv_runs, "skipped"), "/s", "(reported)", fmt="%.2f", ratio=False))
            lines.append(row("peak resident memory, %s" % size, pick(helper_runs, "rss"), pick(mpv_runs, "rss"),
                             "MiB", "≤ mpv + 12 MiB", fmt="%.0f", ratio=False))
            lines.append(row("first frame at the start position, %s" % size, pick(helper_runs, "first_frame"),
                             pick(mpv_runs, "first_frame"), "s", "≤ 1.00×"))
            # A Wayland window maps with its first buffer: later than X's map (docs/benchmarks.md).
            lines.append(row("window mapped, %s" % size, pick(helper_runs, "mapped"), pick(mpv_runs, "mapped"), "s",
                             "≤ 0.4 s" if kind == "x11" else "(first buffer; reported)"))
        if kind in startup:
            rejections, quick, widgets = startup[kind]
            lines.append(row("rejected request: start to exit (vs a bare Qt 6 Quick start and quit)", rejections,
                             quick, "s", "≤ 1.10×"))
            lines.append(row("rejected request: start to exit (vs a bare Qt 6 Widgets start and quit)", rejections,
                             widgets, "s", "(reported)"))
        if kind == "x11" and airplay:
            picks, idle = airplay
            pick, cpu = summary(picks), summary(idle)
            lines.append("| AirPlay: from the pick to POST /play sent | %s s | | | (reported) |"
                         % " / ".join("%.3f" % value for value in pick))
            lines.append("| AirPlay: CPU per second while routed | %s s/s | | | near idle |"
                         % " / ".join("%.3f" % value for value in cpu))
    if not options.no_intake:
        lines += ["", "### Intake", "", "| figure | helper | | | goal |", "|---|---|---|---|---|"]
        lines.extend(intake_figures())
    if any(peer_results.values()):
        lines += ["", "### Beside other players (medians)", ""] + peer_table(results, peer_results)
    if results:
        lines += ["", "### Where the CPU goes (median per kind of thread)", ""] + thread_table(results)

    header = ["Machine: %s, %d cores, %s; %d playback runs of %d s and %d start-up runs per program; %s."
              % (platform.platform(), os.cpu_count(), platform.processor() or platform.machine(), runs, length,
                 startup_runs, time.strftime("%Y-%m-%d %H:%M")),
              "Load average (1 min) before each pair of runs: %s." % (", ".join(loads) or "n/a"),
              "Shader cache: %s." % ("none (--cold-shaders), every start compiles every shader" if options.cold_shaders
                                     else "one per display, warmed by an untimed start of each program per clip")]
    if helper_env:
        header.append("Helper's extra environment: %s." % " ".join("%s=%s" % item for item in helper_env.items()))
    text = "\n".join(header + lines) + "\n"
    os.makedirs(os.path.dirname(options.out), exist_ok=True)
    with open(options.out, "w") as handle:
        handle.write(text)
    print(text)
    # Not a timing check: a run that saw no window or no first frame did not work.
    unseen = ["%s %s %s" % (kind, size, side) for (kind, size), sides in results.items()
              for side, runs_ in zip(("helper", "mpv"), sides) for entry in runs_
              if entry["first_frame"] != entry["first_frame"] or entry["mapped"] != entry["mapped"]
              or entry["fps"] != entry["fps"]]
    missing = [kind for kind in options.displays.split(",") if not any(k == kind for k, _ in results)]
    if unseen:
        print("*** no window, first frame or counted frames seen in: " + ", ".join(unseen), file=sys.stderr)
    if options.smoke and (unseen or (IN_CI and missing)):
        raise SystemExit("the smoke run did not work: " + ", ".join(unseen + ["nothing on " + k for k in missing]))


if __name__ == "__main__":
    main()
