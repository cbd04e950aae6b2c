"""MELODIUM_SOUND=terminal:decps and terminal:ansi of the real programs on a pseudo-terminal of
their own (tmux and screen drop DECPS, so they run without one): every byte recorded with its
arrival time, the tones read back by tone_replay's decoder against the song, and the screen that
libvterm shows from all the bytes the same as from the bytes that are not music."""

import fcntl
import math
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import BUILD, main, require_binary, wait_until  # noqa: E402

LEAD = 0.1  # the terminal outputs' lead
UNIT = 1 / 32  # DECPS's length unit
# The arrival of a tone against the song's time: the lead, and as much again for a busy machine.
ARRIVAL = 2 * LEAD


class PtyRun:
    """A program on a pseudo-terminal of 80 x 25 that is its controlling terminal, its output kept
    with the time (CLOCK_MONOTONIC) each read came. answers: (question, answer) pairs, each answer
    typed once its question has been seen, as a terminal answers."""

    def __init__(self, argv, env, cwd, answers=()):
        self.chunks = []
        self.unanswered = list(answers)
        self.lock = threading.Lock()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0.5)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append((time.monotonic_ns() // 1000, data))
                seen = b"".join(data for _, data in self.chunks)
            for pair in list(self.unanswered):
                if pair[0] in seen:
                    self.unanswered.remove(pair)
                    os.write(self.fd, pair[1])

    def output(self):
        with self.lock:
            return b"".join(data for _, data in self.chunks)

    def wait_for(self, pattern, timeout=20):
        wait_until(lambda: re.search(pattern, self.output()), timeout, repr(pattern))

    def wait_for_screen(self, test, text, timeout=20):
        wait_until(lambda: any(text in row for row in self.replay(test)[3]), timeout, repr(text))

    def type(self, keys):
        os.write(self.fd, keys)

    def finish(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.thread.join(timeout=5)
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        raise AssertionError("the program did not end")

    def replay_lines(self, test, wide=False):
        with tempfile.NamedTemporaryFile("wb", delete=False) as recording:
            with self.lock:
                for micros, data in self.chunks:
                    recording.write(b"%d %d\n" % (micros, len(data)) + data)
        tool = require_binary(test, "tone_replay")
        lines = subprocess.run([tool] + (["--wide"] if wide else []) + [recording.name], capture_output=True,
                               text=True, check=True, timeout=30).stdout.splitlines()
        os.unlink(recording.name)
        return lines

    @staticmethod
    def notes(lines, label):
        return [(int(w[1]) / 1e6, float(w[2]), float(w[3])) for w in (line.split() for line in lines)
                if w[0] == label]

    def pieces(self, test):
        """The notes as the terminal was sent them, not joined: (arrived seconds, hz, seconds)."""
        return self.notes(self.replay_lines(test), "piece")

    def replay(self, test, wide=False):
        """tone_replay's reading: (tones as (arrived seconds, hz, seconds), errors, screen from all
        bytes, screen from the bytes that are not music); wide: the terminal plays DECPS's wide
        range."""
        lines = self.replay_lines(test, wide)
        tones = self.notes(lines, "tone")
        errors = [line for line in lines if line.startswith("error")]
        shown = {label: [line[len(label) + 1:] for line in lines if line.startswith(label + " ")]
                 for label in ("all", "screen")}
        return tones, errors, shown["all"], shown["screen"]


def environment(sound):
    env = {key: value for key, value in os.environ.items() if not key.startswith("TMUX")}
    env.update({"TERM": "xterm-256color", "MELODIUM_SOUND": sound})
    return env


def cents(played, wanted):
    return 1200 * math.log2(played / wanted)


class TerminalSoundTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def assert_song(self, tones, song, octaves):
        """Each of song's (start seconds, hz, seconds) heard once: its note moved by octaves, its
        length within one unit, its arrival within ARRIVAL of its time after the first's."""
        self.assertEqual(len(tones), len(song), tones)
        first = tones[0][0]
        for (arrived, hz, seconds), (start, wanted_hz, wanted_seconds) in zip(tones, song):
            with self.subTest(tone=wanted_hz):
                self.assertLess(abs(cents(hz, wanted_hz) - 1200 * octaves), 50)
                self.assertLessEqual(abs(seconds - wanted_seconds), UNIT + 1e-6)
                self.assertLessEqual(abs(arrived - first - start), ARRIVAL)

    def melodium_playing(self, sound, answers=()):
        with open(os.path.join(self.dir, "CHAT.DAT"), "w") as chat:
            chat.write("TONE 440 30\nTONE 494 30\nTONE 523 30\nWAIT 10\nTONE 587 8\n;Coda\nWAIT 300\n")
        run = PtyRun([require_binary(self, "melodium")], environment(sound), self.dir, answers)
        run.wait_for(rb"Play default CHAT\.DAT file")
        run.type(b"D")
        run.wait_for(rb"Coda")
        run.type(b"q")
        self.assertEqual(run.finish(), 0)
        return run

    def test_melodiums_song_as_decps_with_the_screen_untouched(self):
        tones, errors, everything, screen = self.melodium_playing("terminal:decps").replay(self)
        self.assertEqual(errors, [])
        # The first tone, A4, moves the song up an octave into DECPS's C5 to C7.
        self.assert_song(tones, [(0, 440, 0.3), (0.3, 494, 0.3), (0.6, 523, 0.3), (1.0, 587, 0.08)], 1)
        self.assertEqual(everything, screen, "a tone inside a screen update")
        _, _, silent, _ = self.melodium_playing("none").replay(self)
        self.assertEqual(everything, silent, "the screen is the same as without sound")

    def test_melodium_plays_the_wide_range_only_where_its_terminal_says_it_has_it(self):
        song = [(0, 440, 0.3), (0.3, 494, 0.3), (0.6, 523, 0.3), (1.0, 587, 0.08)]
        attributes = (b"\x1b[c", b"\x1b[?62;22c")
        cases = [
            ("mintty 3.5.2", [(b"\x1b[>0q", b"\x1bP>|mintty 3.5.2\x1b\\"), attributes], True, 0),
            ("mintty 3.5.1", [(b"\x1b[>0q", b"\x1bP>|mintty 3.5.1\x1b\\"), attributes], False, 1),
            ("no answer to the version", [attributes], False, 1),
        ]
        for what, answers, wide, octaves in cases:
            with self.subTest(what):
                tones, errors, everything, screen = self.melodium_playing("terminal:decps", answers).replay(self, wide)
                self.assertEqual(errors, [])
                # A4 at its own pitch is only in the wide range: the standard's lowest note is C5.
                self.assert_song(tones, song, octaves)
                self.assertEqual(everything, screen)

    def test_melodiums_song_as_ansi_music_ended_by_so_si(self):
        run = self.melodium_playing("terminal:ansi")
        tones, errors, _, _ = run.replay(self)
        self.assertEqual(errors, [])
        self.assert_song(tones, [(0, 440, 0.3), (0.3, 494, 0.3), (0.6, 523, 0.3), (1.0, 587, 0.08)], 0)
        for string in re.findall(rb"\x1b\[\|([^\x0e]*)\x0e", run.output()):
            self.assertRegex(string, rb"^[A-GLMNOPT0-9#.]+$", "only PLAY letters and numbers")

    def test_klavirs_key_as_decps(self):
        run = PtyRun([require_binary(self, "klavir")], environment("terminal:decps"), self.dir)
        run.wait_for(rb"Press the space bar to quit")
        run.type(b"W")  # 179 Hz: two octaves up into C5 to C7
        run.wait_for(rb"179")
        wait_until(lambda: len(run.replay(self)[0]) == 1 and run.replay(self)[0][0][2] >= 0.25 - UNIT,
                   10, "the key's whole tone")
        run.type(b" ")
        self.assertEqual(run.finish(), 0)
        tones, errors, everything, screen = run.replay(self)
        self.assertEqual(errors, [])
        self.assertEqual(len(tones), 1)
        self.assertLess(abs(cents(tones[0][1], 179) - 2400), 50)
        self.assertLessEqual(abs(tones[0][2] - 0.25), UNIT)
        self.assertEqual(everything, screen)

    def test_a_held_key_goes_in_pieces_that_end_with_its_release(self):
        # The terminal answers the keyboard protocol's question as kitty does, and sends the key's
        # press and release as it does with the flags klavir pushes.
        kitty = [(b"\x1b[?u", b"\x1b[?0u"), (b"\x1b[c", b"\x1b[?62;22c")]
        for sound in ("terminal:decps", "terminal:ansi"):
            with self.subTest(sound=sound):
                directory = tempfile.mkdtemp(dir=self.dir)
                run = PtyRun([require_binary(self, "klavir"), "--hold", "--record", "tune"], environment(sound),
                             directory, kitty)
                run.wait_for(rb"\x1b\[>27u")
                run.wait_for(rb"Press the space bar to quit")
                pressed = time.monotonic()  # before the key: nothing can answer it sooner
                run.type(b"\x1b[122;;122u")  # z: 536 Hz, C5 on either terminal
                run.wait_for(rb"536")
                # The key is held for 1.5 s: the pieces go out meanwhile.
                time.sleep(max(0.0, pressed + 1.5 - time.monotonic()))
                released = time.monotonic()
                run.type(b"\x1b[122;1:3u")
                run.wait_for_screen(self, "tune.MLD: 1 note")
                # Half a second more to hear: a sound the release failed to end would go on meanwhile.
                time.sleep(max(0.0, released + 0.5 - time.monotonic()))
                run.type(b"\x1b[32;;32u")
                self.assertEqual(run.finish(), 0)
                with open(os.path.join(directory, "tune.MLD"), "rb") as song:
                    tone_lines = [line for line in song.read().decode("ascii").split("\r\n") if line.startswith("TONE")]
                self.assertEqual(len(tone_lines), 1, tone_lines)
                held = int(tone_lines[0].split()[2]) / 100  # as long as klavir heard the key held
                self.assertLess(abs(held - (released - pressed)), ARRIVAL)
                self.assertEqual(run.replay(self)[1], [])
                pieces = run.pieces(self)
                self.assertLess(abs(cents(pieces[0][1], 536)), 50)
                self.assertEqual({hz for _, hz, _ in pieces}, {pieces[0][1]}, "one note")
                starts = [sum(seconds for _, _, seconds in pieces[:i]) for i in range(len(pieces))]
                since = [arrived - pressed for arrived, _, _ in pieces]
                late = [after - start for after, start in zip(since, starts)]
                self.assertLessEqual(max(late), ARRIVAL, "a gap before a piece")
                # DECPS cannot be stopped: all a release can end is what has not been sent, so
                # no piece may reach more than a unit past the moment it came.
                ahead = [start + seconds - after for after, start, (_, _, seconds) in zip(since, starts, pieces)]
                self.assertLessEqual(max(ahead), UNIT + 0.001, pieces)
                self.assertLessEqual(abs(sum(seconds for _, _, seconds in pieces) - held), UNIT + 0.005,
                                     "the sound ends within a unit of the release")

    def test_mld_play_on_its_own_terminal(self):
        song = os.path.join(self.dir, "song.mld")
        with open(song, "w") as f:
            f.write("TONE 1000 20\nWAIT 10\nTONE 2000 45\nTONE 100 20\n")
        run = PtyRun([require_binary(self, "mld"), "play", song], environment("terminal:decps"), self.dir)
        self.assertEqual(run.finish(), 0)
        tones, errors, _, screen = run.replay(self)
        self.assertEqual(errors, [])
        self.assertEqual(len(tones), 3, tones)
        self.assert_song(tones[:2], [(0, 1000, 0.2), (0.3, 2000, 0.45)], 0)
        moved = cents(tones[2][1], 100) % 1200
        self.assertLess(min(moved, 1200 - moved), 50, "folded by octaves into the range")
        self.assertGreaterEqual(tones[2][1], 523)
        self.assertIn(b"mld: sound: DECPS plays the song at its own pitch, its notes at most 35 cents off; 1 note folded"
                      b" into C5 to C7\r\n", run.output())

    def test_mld_play_moves_the_whole_song_and_says_so_once(self):
        # The first tone fits as it is; the song lies two octaves below C5 (C3 B3 C4 B4, and C3
        # again, so that a repeated tone counts): all move up alike.
        song = os.path.join(self.dir, "low.mld")
        with open(song, "w") as f:
            f.write("TONE 1000 20\nTONE 131 20\nTONE 247 20\nTONE 262 20\nTONE 494 20\nTONE 131 20\n")
        run = PtyRun([require_binary(self, "mld"), "play", "--loop", "2", song], environment("terminal:decps"),
                     self.dir)
        self.assertEqual(run.finish(), 0)
        tones, errors, _, _ = run.replay(self)
        self.assertEqual(errors, [])
        low = [(0, 131, 0.2), (0.2, 247, 0.2), (0.4, 262, 0.2), (0.6, 494, 0.2), (0.8, 131, 0.2)]
        self.assert_song(tones[1:6], low, 2)
        notes = re.findall(rb"mld: sound: DECPS plays the song ([^\r\n]*)", run.output())
        self.assertEqual(notes, [b"2 octaves higher, its notes at most 22 cents off; 1 note folded into C5 to C7"])


if __name__ == "__main__":
    main()
