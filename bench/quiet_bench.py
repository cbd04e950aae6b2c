#!/usr/bin/env python3
"""What the programs cost a sound server while silent and while mld plays, and what they hold in memory.

Runs in the tests' own PipeWire (tests/pipewire/private_pipewire.py: a null sink with a clock, the
programs on its ALSA default device, no sound card needed) and prints:

  idle    melodium at its menu and klavir, over --idle-seconds before any key and again after a
          sound (melodium's D playing CHAT.DAT, klavir's "a"), counted from the moment the
          program's stream stopped (the output streams its silence for half a second after a
          sound, then stops): the program's wake-ups a second (context switches of all its threads)
          and processor milliseconds, and the server's (the pipewire daemon), beside the server
          alone with no client
  play    mld play of a song of --play-seconds of mixed notes and rests against aplay of the same
          song rendered to WAV by mld render, over the song less its first 3 s: wake-ups a second
          and processor seconds a minute of each, and the server's meanwhile
  signal  mld play of a long tone ended by SIGINT: from the signal to the first sample of silence
          leaving the graph (the capture of the sink's monitor), --signals times
  memory  melodium's picker on 30,000 files: the peak resident size at the listing and the
          resident size after Esc, beside nano's file browser on the same directory when nano is
          installed; mld export --to play of a song of 20,000 lines: its peak resident size

--baseline DIR measures another build's binaries too, in the same run, beside this one's.

Usage: bench/quiet_bench.py [--build DIR] [--baseline DIR] [--idle-seconds N] [--play-seconds N]
                            [--signals N] [--only idle,play,signal,memory]
"""

import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pipewire"))
from private_pipewire import MonitorCapture, PrivatePipeWire  # noqa: E402
from terminal_bench import Pty, cpu_and_switches  # noqa: E402

MENU = b"DPEQ"


def terminal_environment(base, sound):
    env = dict(base, TERM="xterm-256color", LANG="C.UTF-8", MELODIUM_SOUND=sound)
    env.pop("NO_COLOR", None)
    return env


def over(seconds, *pids):
    """[(wake-ups a second, processor seconds)] of each pid over the next seconds."""
    before = [cpu_and_switches(pid) for pid in pids]
    time.sleep(seconds)
    after = [cpu_and_switches(pid) for pid in pids]
    return [((a[1] - b[1]) / seconds, a[0] - b[0]) for a, b in zip(after, before)]


def resident_kib(pid):
    sizes = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                sizes[name] = int(value.split()[0])
    return sizes


def wait_stream_stopped(server, pid, timeout=20):
    deadline = time.monotonic() + timeout
    while "running" in server.streams_of(pid):
        if time.monotonic() > deadline:
            raise RuntimeError("the program's stream still runs")
        time.sleep(0.1)


def idle_figures(server, build, seconds, source):
    """Before any key and after a sound, for melodium and klavir: (program, server) each."""
    rows = {}
    with tempfile.TemporaryDirectory() as directory:
        shutil.copy(os.path.join(source, "examples", "CHAT.DAT"), directory)
        env = terminal_environment(server.env, "alsa")
        for name, ready, key in (("melodium", MENU, b"D"), ("klavir", b"space bar", b"a")):
            program = Pty([os.path.join(build, name)], env, directory)
            try:
                program.read_until(ready)
                program.settle()
                rows[(name, "before any key")] = over(seconds, program.process.pid, server.daemon_pid())
                program.output = bytearray()
                program.send(key)
                if name == "melodium":
                    program.read_until(MENU, timeout=30)
                program.settle(1.0)
                wait_stream_stopped(server, program.process.pid)
                rows[(name, "after a sound")] = over(seconds, program.process.pid, server.daemon_pid())
            finally:
                program.close()
    return rows


def long_song(path, seconds):
    """Mixed TONE lines (45 to 4050 Hz, mostly short) each followed by a WAIT, as the render benchmark's."""
    rng = random.Random(20240601)
    lines, hundredths = [], 0
    while hundredths < seconds * 100:
        tone = min(1 + int(rng.expovariate(0.08)), 320)
        wait = rng.randint(1, 30)
        lines += [f"TONE {rng.randint(45, 4050)} {tone}", f"WAIT {wait}"]
        hundredths += tone + wait
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def play_figures(server, builds, seconds, directory):
    song = os.path.join(directory, "long.mld")
    wav = os.path.join(directory, "long.wav")
    long_song(song, seconds)
    subprocess.run([os.path.join(builds[0][1], "mld"), "render", "--force", song, wav], check=True)
    players = [("aplay", ["aplay", "-q", wav])]
    players += [(f"mld play ({label})", [os.path.join(build, "mld"), "play", "--quiet", song]) for label, build in builds]
    rows = {}
    for name, argv in players:
        player = subprocess.Popen(argv, env=dict(server.env, MELODIUM_SOUND="alsa"), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)
            rows[name] = over(seconds - 5, player.pid, server.daemon_pid())
        finally:
            player.kill()
            player.wait()
    return rows


def signal_figures(server, builds, tool, count, directory):
    """For a long tone, and for short notes (a change is always made ahead of the signal): the
    delays in ms from SIGINT to silence."""
    songs = {"a long tone": "TONE 440 320\r\n" * 10, "short notes": "TONE 440 10\r\nTONE 880 10\r\n" * 150}
    capture = MonitorCapture(server, tool, "4096/48000")
    rows = {}
    try:
        for label, build in builds:
            for kind, text in songs.items():
                song = os.path.join(directory, "signal.mld")
                with open(song, "w", newline="") as f:
                    f.write(text)
                delays = []
                for _ in range(count):
                    while capture.next_event(0):
                        pass
                    player = subprocess.Popen([os.path.join(build, "mld"), "play", song],
                                              env=dict(server.env, MELODIUM_SOUND="alsa"), stderr=subprocess.DEVNULL)
                    onset = capture.next_event(10)
                    time.sleep(0.5 + random.random() * 0.2)
                    sent = time.monotonic_ns() // 1000
                    player.send_signal(signal.SIGINT)
                    player.wait()
                    # The last offset: with notes that touch, the capture sees one burst.
                    last = None
                    while (event := capture.next_event(0.3)) is not None:
                        last = event
                    if onset and last and last[0] == "OFFSET":
                        delays.append((last[1] - sent) / 1000)
                rows[(label, kind)] = delays
    finally:
        capture.close()
    return rows


def song_directory(path, count=30000):
    """A third short upper-case names, a third short lower-case, a third long names seen through
    aliases, as bench_picker's."""
    for i in range(count):
        number = str(1000000 + (i * 7919) % count)
        name = (f"Long song number {i}.mld" if i % 3 == 0 else
                "s" + number + ".mld" if i % 3 == 1 else "T" + number + ".MLD")
        open(os.path.join(path, name), "w").close()
    hour_ago = time.time() - 3600
    os.utime(path, (hour_ago, hour_ago))


class Measured:
    """A command run under /usr/bin/time, which reports its peak resident size as it ends (a
    child forked by this script would count this script's size as its own)."""

    def __init__(self, argv):
        handle, self.report = tempfile.mkstemp(prefix="quiet-bench-")
        os.close(handle)
        self.argv = ["/usr/bin/time", "-q", "-f", "%M", "-o", self.report, *argv]

    def peak_kib(self):
        with open(self.report) as f:
            kib = int(f.read().split()[-1])
        os.remove(self.report)
        return kib


def ended(program, keys):
    """Sends the keys that end the program and waits for it."""
    program.send(keys)
    deadline = time.monotonic() + 10
    while program.process.poll() is None:
        if time.monotonic() > deadline:
            raise RuntimeError(f"{program.process.args[-1]} did not end")
        program.read_for(0.05)


def measured_pid(program):
    """The measured program's process: the only child of /usr/bin/time."""
    with open(f"/proc/{program.process.pid}/task/{program.process.pid}/children") as f:
        return int(f.read().split()[0])


def picker_memory(binary, directory):
    """Resident sizes at the menu and after Esc, and the peak, in KiB."""
    measured = Measured([binary])
    program = Pty(measured.argv, terminal_environment(os.environ, "none"), directory)
    try:
        program.read_until(MENU)
        program.settle()
        at_menu = resident_kib(measured_pid(program))["VmRSS"]
        program.send(b"P")
        program.settle(1.0)
        program.send(b"\x1b")
        program.settle(1.0)
        closed = resident_kib(measured_pid(program))["VmRSS"]
        ended(program, b"Q")
    finally:
        program.close()
    return at_menu, measured.peak_kib(), closed


def nano_memory(directory):
    measured = Measured(["nano", "--ignorercfiles"])
    program = Pty(measured.argv, terminal_environment(os.environ, "none"), directory)
    try:
        program.settle()
        for key in (b"\x12", b"\x14", b"\x03", b"\x03"):  # ^R insert, ^T browse; ^C out of both
            program.send(key)
            program.settle(1.0 if key == b"\x14" else 0.5)
        ended(program, b"\x18")  # ^X
    finally:
        program.close()
    return measured.peak_kib()


def peak_of(argv):
    measured = Measured(argv)
    subprocess.run(measured.argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return measured.peak_kib()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--baseline", help="another build's directory, measured beside this one")
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--play-seconds", type=int, default=60)
    parser.add_argument("--signals", type=int, default=10)
    parser.add_argument("--only", default="idle,play,signal,memory")
    args = parser.parse_args()
    parts = set(args.only.split(","))
    builds = [("this build", os.path.abspath(args.build))]
    if args.baseline:
        builds.append(("baseline", os.path.abspath(args.baseline)))
    source = os.path.join(HERE, "..")
    tool = os.path.join(builds[0][1], "pipewire_monitor_capture")

    with tempfile.TemporaryDirectory() as directory, PrivatePipeWire() as server:
        if "idle" in parts:
            alone = over(args.idle_seconds, server.daemon_pid())[0]
            print(f"idle, over {args.idle_seconds:.0f} s: wake-ups a second, processor ms")
            print(f"  server with no client: {alone[0]:.1f}/s, {alone[1] * 1000:.0f} ms")
            for label, build in builds:
                for (name, when), ((wakes, cpu), (server_wakes, server_cpu)) in idle_figures(
                        server, build, args.idle_seconds, source).items():
                    print(f"  {label:<10} {name:<8} {when:<15} program {wakes:6.1f}/s {cpu * 1000:5.0f} ms   "
                          f"server {server_wakes:6.1f}/s {server_cpu * 1000:5.0f} ms")
        if "play" in parts:
            print(f"play, a song of {args.play_seconds} s: wake-ups a second, processor s a minute")
            for name, ((wakes, cpu), (server_wakes, server_cpu)) in play_figures(
                    server, builds, args.play_seconds, directory).items():
                span = args.play_seconds - 5
                print(f"  {name:<22} player {wakes:6.1f}/s {cpu * 60 / span:5.2f} s   "
                      f"server {server_wakes:6.1f}/s {server_cpu * 60 / span:5.2f} s")
        if "signal" in parts and os.access(tool, os.X_OK):
            print("signal: SIGINT to the first sample of silence, ms")
            for (label, kind), delays in signal_figures(server, builds, tool, args.signals, directory).items():
                if delays:
                    print(f"  mld play ({label}), {kind}: median {statistics.median(delays):.1f}, "
                          f"best {min(delays):.1f}, worst {max(delays):.1f} ({len(delays)} runs)")
    if "memory" in parts:
        with tempfile.TemporaryDirectory() as songs, tempfile.TemporaryDirectory() as scratch:
            song_directory(songs)
            print("memory, KiB")
            if shutil.which("nano"):
                print(f"  nano's file browser on 30,000 files: peak {nano_memory(songs)}")
            for label, build in builds:
                menu, peak, closed = picker_memory(os.path.join(build, "melodium"), songs)
                print(f"  {label:<10} picker on 30,000 files: at the menu {menu}, peak {peak}, after Esc {closed}")
            song = os.path.join(scratch, "export.mld")
            with open(song, "w", newline="") as f:
                f.write("".join(f"TONE {100 + n % 900} 2\r\nWAIT 1\r\n" for n in range(10000)))
            for label, build in builds:
                peak = peak_of([os.path.join(build, "mld"), "export", "--to", "play", song])
                print(f"  {label:<10} mld export of 20,000 lines: peak {peak}")


if __name__ == "__main__":
    main()
