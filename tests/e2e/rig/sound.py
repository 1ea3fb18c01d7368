"""A sound server of the test's own, to hear what the helper plays.

PipeWire with WirePlumber, on a private session bus, in a folder of their
own (PIPEWIRE_RUNTIME_DIR: nothing else on the machine reaches it, nor it
anything else), with one null sink: whatever plays goes there, and its
monitor is recorded on demand. The helper joins it through client_env().
Everything runs as the display's account, the one the helper runs as (the
socket is the account's own).
"""

import math
import os
import shutil
import struct
import subprocess
import wave

from rig.harness import cannot_run, stop_processes, wait_until

SINK = "tormalune-test-sink"
RATE = 48000


def tone_power(samples, frequency, rate=RATE):
    """The power of one frequency in `samples` (Goertzel)."""
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    previous = before = 0.0
    for sample in samples:
        previous, before = sample + coefficient * previous - before, previous
    return previous * previous + before * before - coefficient * previous * before


class SoundServer:

    def __init__(self, account):
        self.account = account
        self.directory = None
        self.processes = []
        self.bus_address = None

    def start(self):
        for program in ("pipewire", "wireplumber", "pw-cli", "pw-record", "dbus-daemon"):
            if shutil.which(program) is None:
                cannot_run("no %s to hear the sound with" % program)
        self.directory = self.account.private_directory("tormalune-sound-")
        try:
            bus = subprocess.Popen(self.account.wrap(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                    "--address=unix:path=%s/bus" % self.directory]),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.processes.append(bus)
            self.bus_address = bus.stdout.readline().strip()
            log = open(os.path.join(self.directory, "server.log"), "w")
            self.processes.append(subprocess.Popen(self.account.wrap(["pipewire"]), env=self.env(), stdout=log,
                                                   stderr=log))
            wait_until(lambda: os.path.exists(os.path.join(self.directory, "pipewire-0")), what="PipeWire's socket")
            self.processes.append(subprocess.Popen(self.account.wrap(["wireplumber"]), env=self.env(), stdout=log,
                                                   stderr=log))
            wait_until(lambda: self._run(["pw-cli", "create-node", "adapter",
                                          "{ factory.name=support.null-audio-sink node.name=%s "
                                          "media.class=Audio/Sink audio.position=[FL FR] object.linger=true }"
                                          % SINK]).returncode == 0, what="the null sink")
            wait_until(lambda: SINK in self._run(["pw-cli", "ls", "Node"]).stdout, what="the null sink listed")
        except BaseException:
            self.stop()
            raise
        return self

    def env(self):
        env = dict(os.environ)
        env.update(self.client_env(), XDG_RUNTIME_DIR=self.directory, HOME=self.directory,
                   DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        return env

    def client_env(self):
        """What a client needs to play here, and only here."""
        return {"PIPEWIRE_RUNTIME_DIR": self.directory, "PULSE_SERVER": "unix:%s/no-pulse" % self.directory}

    def _run(self, command, timeout=10):
        return subprocess.run(self.account.wrap(command), env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              timeout=timeout)

    def record(self, seconds=0.6):
        """Mono samples of what the sink played during the next `seconds`."""
        path = os.path.join(self.directory, "recording.wav")
        if os.path.exists(path):
            os.remove(path)
        recorder = subprocess.Popen(self.account.wrap(["pw-record", "-P", "stream.capture.sink=true", "--target", SINK,
                                     "--rate", str(RATE), "--channels", "1", "--format", "s16", path]),
                                    env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The window of sound measured, not a wait for something to happen.
            recorder.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            recorder.send_signal(2)  # SIGINT: pw-record closes its file whole
            recorder.wait(timeout=5)
        if not os.path.exists(path):
            return []
        with wave.open(path) as recording:
            data = recording.readframes(recording.getnframes())
        return struct.unpack("<%dh" % (len(data) // 2), data)

    def tone(self, candidates, seconds=0.6):
        """Which of the `candidates` (in Hz) plays now: the one that stands
        out by a hundredfold over the others, or None (silence, or none does)."""
        samples = self.record(seconds)
        # The start of a recording may hold what the sink had before.
        samples = samples[len(samples) // 4:]
        if len(samples) < RATE // 10 or max(abs(sample) for sample in samples) < 300:
            return None
        powers = sorted(((tone_power(samples, frequency), frequency) for frequency in candidates), reverse=True)
        strongest, frequency = powers[0]
        return frequency if all(strongest > 100 * other for other, _ in powers[1:]) else None

    def stop(self):
        stop_processes(self.processes)
        self.processes = []
        if self.directory:
            shutil.rmtree(self.directory, ignore_errors=True)
            self.directory = None
