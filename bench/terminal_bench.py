#!/usr/bin/env python3
"""Whole-program figures of the terminal host, measured on a pseudo-terminal of 80x25.

  start      time from starting melodium to its menu being written to the terminal
  menu       bytes written for the first menu
  redraws    bytes written after a key: one that changes nothing, "D" without CHAT.DAT (its message,
             then the menu again), and klavir's Z (row 20)
  idle       processor time and wake-ups of melodium at its menu over a span with no input
  editor     bytes written after each of the song editor's keys (Right, Down within the window,
             PgDn, Alt-R, a letter at the end of a line and inside one), beside a key without a
             command in the same run, on a song of 750 lines of 19 characters

Usage: bench/terminal_bench.py [--build DIR] [--idle-seconds N] [--sound SETTING] [--runs N]
"""

import argparse
import fcntl
import os
import select
import signal
import statistics
import struct
import subprocess
import tempfile
import termios
import time

PROMPT = b"DPEQ"


class Pty:
    """A program on a pseudo-terminal of its own; everything it writes is read and counted."""

    def __init__(self, argv, env, cwd):
        self.leader, follower = os.openpty()
        fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.started = time.monotonic()
        self.process = subprocess.Popen(argv, stdin=follower, stdout=follower, stderr=follower, env=env,
                                        cwd=cwd, start_new_session=True)
        os.close(follower)
        self.output = bytearray()

    def read_for(self, seconds):
        """Reads until seconds have passed; returns what came."""
        got = bytearray()
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([self.leader], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.leader, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                got += chunk
        self.output += got
        return bytes(got)

    def read_until(self, needle, timeout=10):
        """Reads until needle has come; returns the moment it came."""
        deadline = time.monotonic() + timeout
        while needle not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"{needle!r} did not come within {timeout} s")
            ready, _, _ = select.select([self.leader], [], [], left)
            if ready:
                self.output += os.read(self.leader, 65536)
        return time.monotonic()

    def settle(self, quiet=0.3):
        """Reads until nothing has come for quiet seconds; returns the bytes."""
        got = bytearray()
        while True:
            chunk = self.read_for(quiet)
            if not chunk:
                return bytes(got)
            got += chunk

    def send(self, data):
        os.write(self.leader, data)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.close(self.leader)


def cpu_and_switches(pid):
    """Processor seconds of the process, and the context switches of all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
    return cpu, switches


def environment(sound):
    env = dict(os.environ)
    env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "MELODIUM_SOUND": sound})
    env.pop("NO_COLOR", None)
    return env


def measure_melodium(binary, sound, idle_seconds, runs):
    starts, first_menu = [], []
    with tempfile.TemporaryDirectory() as directory:
        for _ in range(runs):
            program = Pty([binary], environment(sound), directory)
            try:
                starts.append(program.read_until(PROMPT) - program.started)
                program.settle()
                first_menu.append(len(program.output))
            finally:
                program.close()

        program = Pty([binary], environment(sound), directory)
        try:
            program.read_until(PROMPT)
            program.settle()
            program.send(b"x")
            ignored = program.settle()
            program.send(b"D")
            message = program.read_for(1.0)
            menu_again = program.settle(2.5)

            before = cpu_and_switches(program.process.pid)
            program.read_for(idle_seconds)
            after = cpu_and_switches(program.process.pid)
        finally:
            program.close()
    return {
        "start": starts,
        "first_menu": first_menu,
        "ignored_key": len(ignored),
        "d_message": len(message),
        "d_menu_again": len(menu_again),
        "idle_cpu": after[0] - before[0],
        "idle_switches": after[1] - before[1],
    }


# (name, keys that place the cursor first, the key measured), in xterm-256color's bytes.
HOME, END, RIGHT = b"\x1b[H", b"\x1b[F", b"\x1b[C"
EDITOR_KEYS = [
    ("key without a command", HOME, b"."),
    ("Right within a line", b"", RIGHT),
    ("Down within the window", HOME, b"\x1b[B"),
    ("PgDn", b"", b"\x1b[6~"),
    ("Alt-R", b"", b"\x1br"),
    ("letter at a line's end", END, b"q"),
    ("letter inside a line", HOME + RIGHT, b"q"),
]


def measure_editor(binary, sound):
    """Bytes for each key alone: the keys that place the cursor are sent and settled before it."""
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "SONG.MLD"), "wb") as f:
            f.write(b"".join(b"TONE %3d 10 ;a note\r\n" % (100 + n % 900) for n in range(750)))
        program = Pty([binary], environment(sound), directory)
        figures = []
        try:
            program.read_until(PROMPT)
            program.settle()
            program.send(b"E")
            program.read_until(b"directory")
            program.send(b"SONG\r")
            program.read_until(b"Alt-P=Play")
            program.settle()
            for name, placing, key in EDITOR_KEYS:
                if placing:
                    program.send(placing)
                    program.settle()
                program.send(key)
                figures.append((name, len(program.settle())))
            program.send(b"\x1bx")  # Alt-X: leave without saving
            program.settle()
        finally:
            program.close()
    return figures


def measure_klavir(binary, sound):
    with tempfile.TemporaryDirectory() as directory:
        program = Pty([binary], environment(sound), directory)
        try:
            program.read_until(b"space bar")
            program.settle()
            program.send(b"Z")
            return len(program.settle())
        finally:
            program.close()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--sound", default="none", help="MELODIUM_SOUND for the runs (default none)")
    parser.add_argument("--runs", type=int, default=5, help="starts to time")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    melodium = measure_melodium(os.path.join(args.build, "melodium"), args.sound, args.idle_seconds, args.runs)
    klavir_z = measure_klavir(os.path.join(args.build, "klavir"), args.sound)
    editor = measure_editor(os.path.join(args.build, "melodium"), args.sound)
    starts_ms = [s * 1000 for s in melodium["start"]]
    idle = args.idle_seconds
    print(f"MELODIUM_SOUND={args.sound}, TERM=xterm-256color, 80x25")
    print(f"start to menu         median {statistics.median(starts_ms):.1f} ms, "
          f"best {min(starts_ms):.1f} ms, worst {max(starts_ms):.1f} ms ({args.runs} runs)")
    print(f"first menu            {statistics.median(melodium['first_menu']):.0f} bytes")
    print(f"key that changes nothing  {melodium['ignored_key']} bytes")
    print(f"D without CHAT.DAT    {melodium['d_message']} bytes for its message, "
          f"{melodium['d_menu_again']} bytes for the menu again")
    print(f"klavir Z              {klavir_z} bytes")
    print(f"idle at the menu      {melodium['idle_cpu'] * 1000:.1f} ms of processor in {idle:.0f} s "
          f"({100 * melodium['idle_cpu'] / idle:.3f} % of one core), "
          f"{melodium['idle_switches']} context switches")
    for name, count in editor:
        print(f"editor: {name:<24} {count} bytes")


if __name__ == "__main__":
    main()
