"""mld listen on a pseudo-terminal of its own, with the pages of MELODIUM_SOUND=listener:SOCKET
mld play: the DECPS it sends its terminal read back by tone_replay's decoder, page by page after
each page's line; messages that are not pages refused; its end by the keys and the signals, with
the terminal's modes as they were and the socket gone."""

import fcntl
import os
import pwd
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import test_terminal_sound as terminal_sound  # noqa: E402
from tmux_harness import main, require_binary, wait_until  # noqa: E402

USER = pwd.getpwuid(os.getuid()).pw_name
MAGIC, VERSION, START, EVENTS = 0x50444C4D, 1, 1, 2


def page_message(kind, records, count=None):
    """A page message as the listener reads them: header, then (offset, divisor) records."""
    header = struct.pack("<IHHI", MAGIC, VERSION, kind, len(records) if count is None else count)
    return header + b"".join(struct.pack("<qHH", offset, divisor, 0) for offset, divisor in records)


class ListenerRun(terminal_sound.PtyRun):
    """PtyRun whose pseudo-terminal the test keeps a side of, to read its modes before the program
    starts and after it ends."""

    def __init__(self, argv, env, cwd):
        self.chunks = []
        self.unanswered = []
        self.lock = threading.Lock()
        self.fd, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.before = termios.tcgetattr(self.slave)
        self.process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=self.slave, stdout=self.slave,
                                        stderr=self.slave, start_new_session=True,
                                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.pid = self.process.pid
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def finish(self, timeout=20):
        wait_until(lambda: self.process.poll() is not None, timeout, "the listener's end")
        self.after = termios.tcgetattr(self.slave)
        os.close(self.slave)
        self.thread.join(timeout=5)
        os.close(self.fd)
        return self.process.returncode


class Stretch(terminal_sound.PtyRun):
    """A stretch of a run's output, for tone_replay (no program of its own)."""

    def __init__(self, chunks):
        self.chunks = chunks
        self.lock = threading.Lock()


def parts_after(run, pattern):
    """Each match of pattern in the output, with the output from it to the next match."""
    with run.lock:
        chunks = list(run.chunks)
    everything = b"".join(data for _, data in chunks)
    starts = [match.start() for match in re.finditer(pattern, everything)]
    parts = []
    for begin, end in zip(starts, starts[1:] + [len(everything)]):
        kept, at = [], 0
        for micros, data in chunks:
            piece = data[max(begin - at, 0):max(end - at, 0)]
            if piece:
                kept.append((micros, piece))
            at += len(data)
        parts.append((re.match(pattern, everything[begin:]), Stretch(kept)))
    return parts


class ListenTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.socket = os.path.join(self.dir, "page.sock")
        self.mld = require_binary(self, "mld")

    def listener(self):
        env = terminal_sound.environment("")
        del env["MELODIUM_SOUND"]  # DECPS on its terminal
        run = ListenerRun([self.mld, "listen", self.socket], env, self.dir)
        run.wait_for(rb"listening at")
        return run

    def page(self, text, name):
        song = os.path.join(self.dir, name)
        with open(song, "w") as f:
            f.write(text)
        env = dict(os.environ, MELODIUM_SOUND="listener:" + self.socket)
        return subprocess.Popen([self.mld, "play", "--quiet", song], env=env, stderr=subprocess.PIPE)

    def assert_ended(self, run, how):
        self.assertEqual(run.finish(), -how)
        self.assertEqual(run.after, run.before, "the terminal's modes as they were")
        self.assertFalse(os.path.exists(self.socket), "the socket removed")

    def test_pages_at_once_play_one_after_the_other_and_bad_messages_are_refused(self):
        run = self.listener()
        # Each after a page's start, so only what is wrong with it is refused: the oversized one
        # begins as a whole message of the most changes, the rest cut by the socket.
        bad = {
            "not a page": b"hello, listener",
            "oversized": page_message(EVENTS, [(n * 1000, 2000) for n in range(64)]) + bytes(24),
        }
        refused = rb"refused a malformed page from " + re.escape(USER.encode())
        for count, (what, message) in enumerate(bad.items(), 1):
            with self.subTest(message=what), socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as sender:
                sender.connect(self.socket)
                sender.send(page_message(START, []))
                sender.send(message)
                wait_until(lambda: len(re.findall(refused, run.output())) == count, 20, "the refusal")
        # Within C5 to C7, so DECPS plays them where they are.
        songs = {"first.mld": ("TONE 600 30\nTONE 800 20\n", [(0, 600, 0.3), (0.3, 800, 0.2)]),
                 "second.mld": ("TONE 1000 20\nWAIT 10\nTONE 1200 40\n", [(0, 1000, 0.2), (0.3, 1200, 0.4)])}
        senders = [(self.page(text, name), heard) for name, (text, heard) in songs.items()]
        for sender, _ in senders:
            _, err = sender.communicate(timeout=30)
            self.assertEqual(sender.returncode, 0, err)
        heard_by_pid = {sender.pid: heard for sender, heard in senders}
        who = rb"\d\d:\d\d:\d\d  page from " + re.escape(USER.encode()) + rb" \(pid (\d+)\)"
        run.wait_for(who + rb"(.|\n)*" + who)

        def whole(match, part):
            tones, heard = part.replay(self)[0], heard_by_pid.get(int(match.group(1)), [])
            return bool(heard) and len(tones) == len(heard) and tones[-1][2] >= heard[-1][2] - terminal_sound.UNIT

        wait_until(lambda: all(whole(match, part) for match, part in parts_after(run, who)), 30, "both pages whole")
        run.type(b"\x03")
        self.assert_ended(run, signal.SIGINT)
        parts = parts_after(run, who)
        self.assertEqual(sorted(int(match.group(1)) for match, _ in parts), sorted(heard_by_pid))
        for match, part in parts:
            tones, errors, _, _ = part.replay(self)
            self.assertEqual(errors, [])
            terminal_sound.TerminalSoundTest.assert_song(self, tones, heard_by_pid[int(match.group(1))], 0)

    def test_each_page_moves_into_decps_as_a_whole(self):
        # The low page's first tone fits as it is and the rest lie two octaves below C5: they move up
        # alike, and the first, moved past C7, folds back one octave. The page after it lies in C5
        # to C7 and stays.
        low = ("TONE 1000 20\nTONE 131 20\nTONE 165 20\nTONE 196 20\nTONE 262 20\n",
               [(0, 131, 0.2), (0.2, 165, 0.2), (0.4, 196, 0.2), (0.6, 262, 0.2)], 2)
        high = ("TONE 600 30\nTONE 800 20\n", [(0, 600, 0.3), (0.3, 800, 0.2)], 0)
        run = self.listener()
        who = rb"\d\d:\d\d:\d\d  page from " + re.escape(USER.encode()) + rb" \(pid (\d+)\)"
        for number, (text, _, _) in enumerate((low, high), 1):
            sender = self.page(text, "page%d.mld" % number)
            _, err = sender.communicate(timeout=30)
            self.assertEqual(sender.returncode, 0, err)
            wait_until(lambda: len(parts_after(run, who)) == number, 30, "the page's line")

        def heard_whole():
            tones = parts_after(run, who)[-1][1].replay(self)[0]
            return len(tones) == len(high[1]) and tones[-1][2] >= high[1][-1][2] - terminal_sound.UNIT
        wait_until(heard_whole, 30, "the last page whole")
        os.kill(run.pid, signal.SIGTERM)
        self.assert_ended(run, signal.SIGTERM)
        (_, first), (_, second) = parts_after(run, who)
        tones = first.replay(self)[0]
        self.assertLess(abs(terminal_sound.cents(tones[0][1], 1976)), 50, "1000 Hz as B6")
        terminal_sound.TerminalSoundTest.assert_song(self, tones[1:], low[1], low[2])
        terminal_sound.TerminalSoundTest.assert_song(self, second.replay(self)[0], high[1], high[2])

    def test_a_page_that_stalls_gives_way_to_one_that_waits(self):
        run = self.listener()
        who = rb"\d\d:\d\d:\d\d  page from " + re.escape(USER.encode()) + rb" \(pid (\d+)\)"
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as stalled:
            stalled.connect(self.socket)
            # A tone begun, and then nothing: the sender hangs with its connection open.
            stalled.send(page_message(START, []))
            stalled.send(page_message(EVENTS, [(0, 2000)]))
            run.wait_for(who)
            sender = self.page("TONE 600 30\nTONE 800 20\n", "waiting.mld")
            _, err = sender.communicate(timeout=30)
            self.assertEqual(sender.returncode, 0, err)
            run.wait_for(rb"the page from " + re.escape(USER.encode()) + rb" has sent nothing for 10 s: the next page plays",
                         timeout=40)
            run.wait_for(who + rb"(.|\n)*" + who)

            def second_whole():
                tones = parts_after(run, who)[-1][1].replay(self)[0]
                return len(tones) == 2 and tones[-1][2] >= 0.2 - terminal_sound.UNIT
            wait_until(second_whole, 30, "the waiting page played")
        os.kill(run.pid, signal.SIGTERM)
        self.assert_ended(run, signal.SIGTERM)
        (_, stalled), (_, waiting) = parts_after(run, who)
        arrived, _, seconds = stalled.replay(self)[0][-1]
        self.assertLessEqual(arrived + seconds, waiting.replay(self)[0][0][0], "the stalled tone ended first")

    def test_a_page_that_sends_more_than_is_kept_is_cut_with_a_line(self):
        run = self.listener()
        # Silences, all due seconds after the start: every one is kept until the cut.
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as sender:
            sender.connect(self.socket)
            sender.send(page_message(START, []))
            try:
                for first in range(0, 30000, 64):
                    sender.send(page_message(EVENTS, [(3000000 + first + i, 0) for i in range(64)]))
            except (BrokenPipeError, ConnectionResetError):
                pass  # the listener hangs up at the cut
        run.wait_for(rb"the page from " + re.escape(USER.encode()) + rb" was cut")
        os.kill(run.pid, signal.SIGTERM)
        self.assert_ended(run, signal.SIGTERM)

    def test_each_ending_signal_gives_back_the_terminal_and_removes_the_socket(self):
        for how in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=how.name):
                run = self.listener()
                os.kill(run.pid, how)
                self.assert_ended(run, how)

    def test_the_socket_path_is_made_or_taken_over_only_when_free_or_stale(self):
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        stale.bind(self.socket)
        stale.close()
        run = self.listener()
        with self.subTest(path="a live listener's"):
            taken = subprocess.run([self.mld, "listen", self.socket], capture_output=True, text=True, timeout=20,
                                   env=dict(os.environ, MELODIUM_SOUND="none"))
            self.assertEqual(taken.returncode, 1)
            self.assertIn("a listener listens at", taken.stderr)
        with self.subTest(path="taken over since"):
            os.unlink(self.socket)
            successor = self.listener()
            os.kill(run.pid, signal.SIGTERM)
            self.assertEqual(run.finish(), -signal.SIGTERM)
            self.assertTrue(os.path.exists(self.socket), "the successor's socket stays")
        os.kill(successor.pid, signal.SIGTERM)
        self.assert_ended(successor, signal.SIGTERM)
        with open(self.socket, "w") as f:
            f.write("the sysop's notes\n")
        with self.subTest(path="a file's"):
            refused = subprocess.run([self.mld, "listen", self.socket], capture_output=True, text=True, timeout=20,
                                     env=dict(os.environ, MELODIUM_SOUND="none"))
            self.assertEqual(refused.returncode, 1)
            self.assertIn("is not a socket", refused.stderr)
            with open(self.socket) as f:
                self.assertEqual(f.read(), "the sysop's notes\n")

    def test_a_page_with_no_listener_says_so_and_fails(self):
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        stale.bind(os.path.join(self.dir, "stale.sock"))
        stale.close()
        with open(os.path.join(self.dir, "notes"), "w") as f:
            f.write("not a socket\n")
        for name in ("missing.sock", "stale.sock", "notes"):
            with self.subTest(path=name):
                self.socket = os.path.join(self.dir, name)
                page = self.page("TONE 600 5\n", "song.mld")
                _, err = page.communicate(timeout=20)
                self.assertEqual(page.returncode, 1)
                self.assertIn(b"no listener at \"" + self.socket.encode() + b"\"", err)


if __name__ == "__main__":
    main()
