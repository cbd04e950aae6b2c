"""Time while the program is held up: a stop in the middle of a song, a terminal that stops taking
output, long work without a wait. The song is never cut or rushed by the host."""

import fcntl
import os
import pty
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import BUILD, TerminalTestCase, main, require_binary, wait_until  # noqa: E402
from wav_tones import tones  # noqa: E402

BANNER = 'MELODIUM - "CHAT.DAT" Chat file player for VORTEL 2.7b'
PITCHES = [440, 550, 660, 770, 880]


def menu_shown(screen):
    return screen.row_text(1) == BANNER and screen.cursor == (24, 11)


def song_of(count, tone_units, wait_units):
    return "".join(f"TONE {PITCHES[i % len(PITCHES)]} {tone_units}\nWAIT {wait_units}\n" for i in range(count))


def write_chat_dat(directory, song):
    with open(os.path.join(directory, "CHAT.DAT"), "wb") as f:
        f.write(song.replace("\n", "\r\n").encode("ascii"))


def pc_hz(hz):
    return 1193181 / (1193181 // hz)


class TerminalTimeTest(TerminalTestCase):
    def assert_song(self, played, count, tone_ms, wait_ms, pause_ms):
        """Every note in order with its length and every wait with its own, but for one pause of
        silence at least pause_ms long, inside a note (which it splits) or inside a wait."""
        notes, pauses = [], 0
        for tone in played:
            gap_ms = (tone.start - notes[-1][2]) / 48 if notes else None
            if gap_ms is not None and gap_ms >= pause_ms and abs(tone.hz - notes[-1][0]) < 5 \
                    and notes[-1][1] < tone_ms - 1.5:
                pauses += 1  # the rest of a note that the stop split
                notes[-1][1] += tone.duration_ms
                notes[-1][2] = tone.end
                continue
            if gap_ms is not None:
                expected = wait_ms
                if gap_ms >= pause_ms:
                    pauses += 1
                    expected = gap_ms
                self.assertAlmostEqual(gap_ms, expected, delta=1.5, msg=played)
            notes.append([tone.hz, tone.duration_ms, tone.end])
        self.assertEqual(pauses, 1, played)
        self.assertEqual(len(notes), count, played)
        for i, (hz, ms, _) in enumerate(notes):
            expected_hz = pc_hz(PITCHES[i % len(PITCHES)])
            self.assertAlmostEqual(hz, expected_hz, delta=expected_hz * 0.005, msg=f"note {i}: {played}")
            self.assertAlmostEqual(ms, tone_ms, delta=1.5, msg=f"note {i}: {played}")

    def test_a_song_stopped_and_continued_goes_on_where_it_was(self):
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        write_chat_dat(terminal.workdir, song_of(20, 25, 3))
        wav = os.path.join(terminal.dir, "song.wav")
        terminal.start([path], {"MELODIUM_SOUND": "wav:" + wav}, job_control=True)
        terminal.wait_for(menu_shown, what="the menu")
        terminal.type("D")
        # A dot comes as a sleep begins: 100 ms after one, a note of 250 ms is sounding either way
        # (after a wait's dot, the next note begins 30 ms later).
        terminal.wait_for(lambda s: any(s.row_text(r).count(".") >= 6 for r in range(1, 26)), what="six dots")
        time.sleep(0.1)
        terminal.send_signal(signal.SIGTSTP)
        time.sleep(2.5)
        terminal.send_signal(signal.SIGCONT)
        terminal.wait_for(lambda s: menu_shown(s) and not s.contains("Playing"), timeout=15, what="the menu again")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_terminal_restored(terminal)
        self.assert_song(tones(wav), 20, 250, 30, pause_ms=2400)

    def test_a_terminal_that_stops_taking_output_holds_up_nothing(self):
        # A frozen link: the terminal's output is stopped (as by XOFF) for three seconds mid-song.
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()  # for its directories only
        write_chat_dat(terminal.workdir, song_of(60, 5, 3))
        wav = os.path.join(terminal.dir, "song.wav")
        leader, follower = pty.openpty()
        fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", MELODIUM_SOUND="wav:" + wav, LANG="C.UTF-8")
        program = subprocess.Popen([path], stdin=follower, stdout=follower, stderr=subprocess.PIPE,
                                   cwd=terminal.workdir, env=env, start_new_session=True)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        output = bytearray()

        def read_all():
            while True:
                try:
                    data = os.read(leader, 65536)
                except OSError:
                    return
                if not data:
                    return
                output.extend(data)

        reader = threading.Thread(target=read_all, daemon=True)
        reader.start()

        def wait_for_output(text, count, timeout):
            deadline = time.monotonic() + timeout
            while bytes(output).count(text) < count:
                self.assertLess(time.monotonic(), deadline, f"{text!r} did not come")
                time.sleep(0.02)

        wait_for_output(b"What'll it be?", 1, 10)
        os.write(leader, b"D")
        wait_for_output(b"Playing", 1, 10)
        started = time.monotonic()
        time.sleep(0.5)
        termios.tcflow(follower, termios.TCOOFF)
        time.sleep(3)
        termios.tcflow(follower, termios.TCOON)
        # The song takes 4.8 s; a key before its end would stop it, and the notes would be missing.
        time.sleep(max(0.0, started + 6.5 - time.monotonic()))
        os.write(leader, b"q")
        self.assertEqual(program.wait(10), 0)
        stderr = program.stderr.read().decode()
        program.stderr.close()
        self.assertNotRegex(stderr, "Sanitizer|runtime error:")
        os.close(follower)
        os.close(leader)
        played = tones(wav)
        self.assertEqual(len(played), 60, played)
        for i, tone in enumerate(played):
            expected_hz = pc_hz(PITCHES[i % len(PITCHES)])
            self.assertAlmostEqual(tone.hz, expected_hz, delta=expected_hz * 0.005, msg=f"note {i}: {played}")
            self.assertAlmostEqual(tone.duration_ms, 50, delta=1.5, msg=f"note {i}: {played}")
            if i > 0:
                self.assertAlmostEqual((tone.start - played[i - 1].end) / 48, 30, delta=1.5, msg=f"wait {i}")

    def test_long_work_without_a_wait_shows_what_it_wrote(self):
        # Twenty million lines that do nothing after a comment (a second of work, far more than the
        # tenth of a second after which the screen is shown): the comment goes out while they are
        # read. The frame may stand for a moment only, so the bytes the terminal got are searched:
        # after the work the menu covers that row, and without a frame in between it never goes out.
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        write_chat_dat(terminal.workdir, ";Start\n" + "x\n" * 20000000 + ";End\n")
        terminal.start([path])
        terminal.wait_for(menu_shown, what="the menu")
        terminal.type("D")
        terminal.wait_for(lambda s: menu_shown(s) and not s.contains("Start"), timeout=60, what="the menu again")
        wait_until(lambda: b"Start" in terminal.output(), 30, "the comment in the terminal's output")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)


if __name__ == "__main__":
    main()
