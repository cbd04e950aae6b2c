"""A FIFO in place of the PC speaker's event device (MELODIUM_SOUND=pcspkr:FIFO), read by a thread:
each event with its arrival time; and a process's state, to see it stopped."""

import os
import select
import struct
import threading
import time

from tmux_harness import wait_until

EV_SND, SND_TONE = 0x12, 0x02
EVENT = struct.Struct("qqHHi")  # struct input_event on a 64-bit machine


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]



class SpeakerFifo:
    """A FIFO that a thread reads: each event with its arrival time."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "spkr")
        os.mkfifo(self.path, 0o600)
        self.reader = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        # Held open, so that the reader never sees an end of file between two programs.
        self.keep_open = os.open(self.path, os.O_WRONLY)
        self.events = []  # (monotonic seconds, type, code, value)
        self.lock = threading.Lock()
        self.done = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        pending = b""
        while not self.done:
            ready, _, _ = select.select([self.reader], [], [], 0.05)
            if not ready:
                continue
            try:
                pending += os.read(self.reader, 4096)
            except BlockingIOError:
                continue
            now = time.monotonic()
            with self.lock:
                while len(pending) >= EVENT.size:
                    _, _, kind, code, value = EVENT.unpack(pending[:EVENT.size])
                    self.events.append((now, kind, code, value))
                    pending = pending[EVENT.size:]

    def tones(self):
        with self.lock:
            return [value for _, _, _, value in self.events]

    def wait_for_tone(self, hz, after=0):
        wait_until(lambda: hz in self.tones()[after:], 10, f"a tone of {hz} Hz in {self.tones()}")

    def close(self):
        self.done = True
        self.thread.join()
        os.close(self.reader)
        os.close(self.keep_open)

    def assert_events_are_tones(self, test):
        with self.lock:
            for _, kind, code, _ in self.events:
                test.assertEqual((kind, code), (EV_SND, SND_TONE))
