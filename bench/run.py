"""Benchmarks the helper against mpv's own player, side by side, on one machine.

    python3 bench/run.py [--runs N] [--smoke] [--out FILE]

Both play the same clips over HTTPS on loopback (nginx, mkcert certificate),
under the same Xvfb with software GL, alternating which goes first. Reported:
min / median / max per figure and the ratio of the medians, because shared
machines are noisy; a lone absolute time means little.
"""

import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import clips  # noqa: E402
import mediaserver  # noqa: E402
from harness import VirtualDisplay, wait_until  # noqa: E402

BUILD = os.environ.get("TORMALUNE_BUILD_DIR", os.path.join(ROOT, "build"))
HELPER = os.path.join(BUILD, "tormalune-airplay")
PIXELWATCH = os.path.join(BUILD, "bench", "pixelwatch")
BARE_QT = os.path.join(BUILD, "bench", "bare_qt")
INTAKE = os.path.join(BUILD, "bench", "intake_benchmark")
WWW = os.path.join(BUILD, "bench", "www")

START = 5
MARKER_OFFSET = 20   # points into the marker square from the video's top-left corner
BAND = 50            # the helper's band above its video
LETTERBOX = 2        # 16:9 video in a 900x510 view leaves 2 points above and below


class Watch:
    """pixelwatch started before the program it watches."""

    def __init__(self, display, title, dy, second, interval_ms, timeout=60):
        colour = "%02x%02x%02x" % clips.colour_of_second(second)
        self.process = subprocess.Popen(
            [PIXELWATCH, title, str(MARKER_OFFSET), str(dy), colour, "30", str(timeout), str(interval_ms)],
            env=display.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        assert self.process.stdout.readline().startswith("ready")
        self.times = {}

    def collect(self):
        for line in self.process.stdout:
            key, value = line.split()
            self.times[key] = float(value)
        self.process.wait()
        return self.times


def wait4(process):
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return usage


def play_helper(display, url, length):
    """Plays `length` s from START; returns the run's figures."""
    first = Watch(display, "Tormalune", BAND + LETTERBOX + MARKER_OFFSET, START, 5)
    spawned = time.monotonic()
    helper = subprocess.Popen([HELPER], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=display.env())
    helper.stdin.write(json.dumps({"url": url, "time": START}).encode())
    helper.stdin.close()
    input_ended = time.monotonic()
    shown = first.collect()
    end = Watch(display, "Tormalune", BAND + LETTERBOX + MARKER_OFFSET, START + length, 50).collect()
    if "matched" in end:
        display.run(["wmctrl", "-c", "Tormalune"], check=False)
    usage = wait4(helper)
    ended = time.monotonic()
    return figures(usage, spawned, ended, input_ended, shown)


def play_mpv(display, url, length):
    first = Watch(display, "mpv", LETTERBOX + MARKER_OFFSET, START, 5)
    spawned = time.monotonic()
    mpv = subprocess.Popen(["mpv", "--no-config", "--ytdl=no", "--tls-verify=yes", "--gpu-sw", "--vo=gpu",
                            "--geometry=900x510", "--start=%d" % START, "--length=%d" % length, url],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=display.env())
    shown = first.collect()
    usage = wait4(mpv)
    ended = time.monotonic()
    return figures(usage, spawned, ended, spawned, shown)


def figures(usage, spawned, ended, reference, shown):
    wall = ended - spawned
    return {
        "cpu": (usage.ru_utime + usage.ru_stime) / wall,
        "rss": usage.ru_maxrss / 1024.0,
        "mapped": shown["mapped"] - reference if "mapped" in shown else float("nan"),
        "first_frame": shown["matched"] - reference if "matched" in shown else float("nan"),
    }


def startup_and_quit(command, env, stdin_bytes=None):
    spawned = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    if stdin_bytes is not None:
        process.stdin.write(stdin_bytes)
        process.stdin.close()
    process.wait()
    return time.monotonic() - spawned


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as handle:
        fields = handle.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def airplay_runs(display, url, runs, idle_seconds):
    """Pick to POST /play, and CPU per second while routed, against the
    receiver double on a private Avahi daemon confined to loopback."""
    from receiver import VIDEO_TXT, AvahiEnvironment, ReceiverDouble
    picks, idle = [], []
    avahi = AvahiEnvironment().start()
    try:
        for _ in range(runs):
            double = ReceiverDouble()
            announcement = avahi.publish("Bench Receiver", double.port, VIDEO_TXT)
            helper = subprocess.Popen([HELPER], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, env=avahi.env(display.env()))
            helper.stdin.write(json.dumps({"url": url, "time": START}).encode())
            helper.stdin.close()
            window = wait_until(lambda: display.windows_of(helper.pid), timeout=20)[0]
            x, y, _, _ = display.client_rect(window)
            display.run(["xdotool", "mousemove", str(x + 864), str(y + 25), "click", "1", "sleep", "0.5"])
            display.run(["xdotool", "key", "Down", "Down"])
            picked = time.monotonic()
            display.run(["xdotool", "key", "Return"])
            wait_until(lambda: double.requests_to("POST", "/play"), timeout=10)
            picks.append(double.requests_to("POST", "/play")[0]["time"] - picked)
            time.sleep(1)  # let the local engine wind down before measuring
            start_cpu, start_wall = cpu_seconds(helper.pid), time.monotonic()
            time.sleep(idle_seconds)
            idle.append((cpu_seconds(helper.pid) - start_cpu) / (time.monotonic() - start_wall))
            display.run(["wmctrl", "-c", "Tormalune"], check=False)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--startup-runs", type=int, default=20)
    parser.add_argument("--smoke", action="store_true", help="one short run of everything: checks that it works")
    parser.add_argument("--out", default=os.path.join(BUILD, "bench", "results.md"))
    options = parser.parse_args()
    length = 2 if options.smoke else 12
    runs = 1 if options.smoke else options.runs
    startup_runs = 2 if options.smoke else options.startup_runs
    sizes = ["1280x720"] if options.smoke else ["1280x720", "1920x1080"]

    cert, key = os.path.join(BUILD, "tls", "cert.pem"), os.path.join(BUILD, "tls", "key.pem")
    lines = []
    with VirtualDisplay(1600, 1000) as display, tempfile.TemporaryDirectory() as state:
        for size in sizes:
            clips.make_marked_clip(os.path.join(WWW, "marked-%s.mp4" % size), seconds=30, size=size)
        with mediaserver.MediaServer(WWW, cert, key, state) as server:
            airplay = None
            if os.geteuid() == 0:
                airplay = airplay_runs(display, server.url("marked-%s.mp4" % sizes[0]), 1 if options.smoke else 5,
                                       2 if options.smoke else 8)
            results = {}
            for size in sizes:
                url = server.url("marked-%s.mp4" % size)
                helper_runs, mpv_runs = [], []
                for run in range(runs):
                    order = [("helper", play_helper), ("mpv", play_mpv)]
                    if run % 2:
                        order.reverse()
                    for name, play in order:
                        (helper_runs if name == "helper" else mpv_runs).append(play(display, url, length))
                results[size] = (helper_runs, mpv_runs)

        env = display.env()
        rejections, bare = [], []
        for _ in range(startup_runs):
            rejections.append(startup_and_quit([HELPER], env, b"{}"))
            bare.append(startup_and_quit([BARE_QT], env))

    lines.append("| figure | helper min / median / max | mpv min / median / max | helper ÷ mpv | goal |")
    lines.append("|---|---|---|---|---|")
    for size, (helper_runs, mpv_runs) in results.items():
        pick = lambda runs_, key_: [entry[key_] for entry in runs_]  # noqa: E731
        lines.append(row("CPU per second of playback, %s" % size, pick(helper_runs, "cpu"), pick(mpv_runs, "cpu"),
                         "s/s", "≤ 1.10×"))
        lines.append(row("peak resident memory, %s" % size, pick(helper_runs, "rss"), pick(mpv_runs, "rss"),
                         "MiB", "≤ mpv + 32 MiB", fmt="%.0f", ratio=False))
        lines.append(row("first frame at the start position, %s" % size, pick(helper_runs, "first_frame"),
                         pick(mpv_runs, "first_frame"), "s", "≤ 1.10×"))
        lines.append(row("window mapped, %s" % size, pick(helper_runs, "mapped"), pick(mpv_runs, "mapped"), "s",
                         "(reported)"))
    lines.append(row("rejected request: start to exit (vs a bare Qt 6 Widgets start and quit)", rejections, bare,
                     "s", "≤ 1.20×"))
    if airplay:
        picks, idle = airplay
        pick, cpu = summary(picks), summary(idle)
        lines.append("| AirPlay: from the pick to POST /play sent | %s s | | | (reported) |"
                     % " / ".join("%.3f" % value for value in pick))
        lines.append("| AirPlay: CPU per second while routed | %s s/s | | | near idle |"
                     % " / ".join("%.3f" % value for value in cpu))
    lines.extend(intake_figures())

    header = ["Machine: %s, %d cores, %s; %d playback runs and %d start-up runs per program; %s."
              % (platform.platform(), os.cpu_count(), platform.processor() or platform.machine(), runs, startup_runs,
                 time.strftime("%Y-%m-%d %H:%M")), ""]
    text = "\n".join(header + lines) + "\n"
    os.makedirs(os.path.dirname(options.out), exist_ok=True)
    with open(options.out, "w") as handle:
        handle.write(text)
    print(text)


if __name__ == "__main__":
    main()
