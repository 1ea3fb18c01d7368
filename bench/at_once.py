"""The helper and mpv playing the same clip at the same time, on one display:
their CPU over the same seconds of steady playback, round after round.

    python3 bench/at_once.py [--display x11] [--rounds N] [--size 1280x720]
                             [--variant-env KEY=VALUE ...] [--smoke]

bench/run.py runs the programs one after the other, so each figure carries
the machine's mood of its own seconds: on a shared machine one program's
CPU per second moves by 5-10 % from one run to the next, as much as the
goals' margins. Here every round plays both at once (started together, in
alternating order) and reads each one's CPU, by kind of thread, from /proc
over the same 8 s of steady playback. Their ratio then moves by 1-2 % from
round to round, which shows differences of a few per cent that the
benchmark cannot.

It measures a busier machine than the benchmark, though (two players on two
cores), and which regime a program is measured in can matter: see
docs/benchmarks.md. Use it to compare two builds or environments of the
helper (--variant-env adds a second helper with those variables, played in
the same rounds), or to see where the helper's CPU goes next to mpv's; the
goals are judged by bench/run.py.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import run  # noqa: E402

SETTLE_SECONDS = 3     # after the start: the first frame and the controls' first seconds
WINDOW_SECONDS = 8     # the steady playback measured


def thread_ticks(name, process):
    """CPU seconds by kind of thread of a running process."""
    threads = run.thread_seconds(process.pid)
    if threads is None:
        raise SystemExit("%s ended before its round did" % name)
    return run.by_kind(threads.values())


def start(bench, name, env, url, seconds):
    if name == "mpv":
        return bench.spawn(run.mpv_command(bench.kind, url, seconds))
    return run.start_helper(bench, url, env)


def one_round(bench, programs, order, url, settle, window):
    processes = {name: start(bench, name, programs[name], url, settle + window + 5) for name in order}
    try:
        time.sleep(settle)
        before = {name: thread_ticks(name, process) for name, process in processes.items()}
        began = time.monotonic()
        time.sleep(window)
        after = {name: thread_ticks(name, process) for name, process in processes.items()}
        wall = time.monotonic() - began
    finally:
        for process in processes.values():
            process.kill()
            process.wait()
    threads = {}
    for name in processes:
        # A thread that ended in the window is left out; one that began in it counts from 0.
        threads[name] = {kind: (seconds - before[name].get(kind, 0.0)) / wall for kind, seconds in after[name].items()}
    return threads


def report(programs, rounds):
    lines = ["| round | " + " | ".join(programs) + " | " + " | ".join("%s ÷ mpv" % name for name in programs
                                                                         if name != "mpv") + " |",
             "|---" * (2 * len(programs)) + "|"]
    totals = {name: [sum(r[name].values()) for r in rounds] for name in programs}
    for index in range(len(rounds)):
        cells = ["%.3f" % totals[name][index] for name in programs]
        cells += ["%.3f" % (totals[name][index] / totals["mpv"][index]) for name in programs if name != "mpv"]
        lines.append("| %d | %s |" % (index + 1, " | ".join(cells)))
    lines.append("")
    for name in programs:
        if name == "mpv":
            continue
        ratios = sorted(helper / mpv for helper, mpv in zip(totals[name], totals["mpv"]))
        lines.append("%s ÷ mpv, round by round: median %.3f, from %.3f to %.3f" % (
            name, statistics.median(ratios), ratios[0], ratios[-1]))
    if "variant" in programs:
        ratios = sorted(v / h for v, h in zip(totals["variant"], totals["helper"]))
        lines.append("variant ÷ helper, round by round: median %.3f, from %.3f to %.3f" % (
            statistics.median(ratios), ratios[0], ratios[-1]))
    lines += ["", "Median s/s by kind of thread:", ""]
    for name in programs:
        kinds = sorted({kind for r in rounds for kind in r[name]},
                       key=lambda kind: -statistics.median(r[name].get(kind, 0.0) for r in rounds))
        shown = ["%s %.4f" % (kind, statistics.median(r[name].get(kind, 0.0) for r in rounds)) for kind in kinds]
        lines.append("- %s: %s" % (name, ", ".join(item for item in shown if not item.endswith(" 0.0000"))))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", default="x11", choices=["x11", "wayland"])
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--variant-env", action="append", default=[], metavar="KEY=VALUE",
                        help="also play a second helper with these variables, in the same rounds")
    parser.add_argument("--smoke", action="store_true", help="one short round: checks that it works")
    options = parser.parse_args()
    rounds = 1 if options.smoke else options.rounds
    settle, window = (1, 2) if options.smoke else (SETTLE_SECONDS, WINDOW_SECONDS)
    programs = {"helper": {}, "mpv": {}}
    if options.variant_env:
        programs["variant"] = dict(item.split("=", 1) for item in options.variant_env)

    cert, key = os.path.join(run.BUILD, "tls", "cert.pem"), os.path.join(run.BUILD, "tls", "key.pem")
    run.clips.make_marked_clip(os.path.join(run.WWW, "marked-%s.mp4" % options.size), seconds=30, size=options.size)
    results = []
    with tempfile.TemporaryDirectory() as state, run.mediaserver.MediaServer(run.WWW, cert, key, state) as server:
        display = run.open_display(options.display)
        if display is None:
            return
        bench = run.Bench(display, {})
        try:
            url = server.url("marked-%s.mp4" % options.size)
            run.warm_up(bench, url)
            names = list(programs)
            for index in range(rounds):
                order = names if index % 2 == 0 else list(reversed(names))
                results.append(one_round(bench, programs, order, url, settle, window))
        finally:
            bench.cleanup()
            display.stop()
    for result in results:
        for name in programs:
            if not result[name] or sum(result[name].values()) <= 0:
                raise SystemExit("%s used no CPU in a round: it did not play" % name)
    print("%s, %s, %d round(s) of %d s, load average %s" % (options.display, options.size, rounds, window,
                                                            run.load_average()))
    print(report(programs, results))


if __name__ == "__main__":
    main()
