"""mld play as a page that ends by itself: --for, --until-key (on a pipe, on a terminal in the
foreground and in the background of a job-control shell) and --while-exists, the first of them met,
the exit status, the README's recipe for a board that waits for its pager, and the options in the
help and the manual."""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(__file__))
from speaker_fifo import SpeakerFifo, process_state  # noqa: E402
from tmux_harness import SANITIZER_REPORT, SOURCE, TmuxTerminal, main, require_binary, wait_until  # noqa: E402
from wav_tones import RATE, read_samples, tones  # noqa: E402

# One tone of 32 s, far longer than any page here lasts.
RINGING = b";ringing\r\n" + b"TONE 440 320\r\n" * 10
# Two notes back to back, 0.6 s a round: a page that loops them sounds without a break.
TWO_NOTES = b"TONE 440 30\r\nTONE 660 30\r\n"

# A job-control shell in small: a session on its terminal (stdin), and the program a job in the
# foreground, in a process group of its own, whose stop is not discarded; it ends as the program
# ended. No core file for the crash cases.
TERMINAL_SESSION = (
    "import fcntl, os, resource, signal, sys, termios\n"
    "os.setsid()\n"
    "fcntl.ioctl(0, termios.TIOCSCTTY, 0)\n"
    "resource.setrlimit(resource.RLIMIT_CORE, (0, 0))\n"
    "job = os.fork()\n"
    "if job == 0:\n"
    "    os.setpgid(0, 0)\n"
    "    signal.signal(signal.SIGTTOU, signal.SIG_IGN)\n"
    "    os.tcsetpgrp(0, os.getpgrp())\n"
    "    for number in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ):\n"
    "        signal.signal(number, signal.SIG_DFL)\n"
    "    os.execvp(sys.argv[1], sys.argv[1:])\n"
    "code = os.waitstatus_to_exitcode(os.waitpid(job, 0)[1])\n"
    "if code < 0:\n"
    "    signal.signal(-code, signal.SIG_DFL)\n"
    "    os.kill(os.getpid(), -code)\n"
    "sys.exit(code)\n")


def manual():
    with open(os.path.join(SOURCE, "man", "mld.1")) as f:
        return f.read()


def output_buffer_seconds():
    """The bound the manual gives for the speaker to fall silent after a page's end."""
    found = re.search(r"within\s+one output buffer, at most (\d+) ms", manual())
    assert found, "the manual states the output buffer's length"
    return int(found.group(1)) / 1000


def job_of(session):
    """The program that the session runs as its job."""
    with open(f"/proc/{session}/task/{session}/children") as f:
        return int(f.read().split()[0])


def sound_run(path):
    """The recording's one run of sound (notes back to back are one run)."""
    runs = tones(path)
    assert len(runs) == 1, runs
    return runs[0]


class PageTest(unittest.TestCase):
    def setUp(self):
        self.mld = require_binary(self, "mld")
        self.dir = tempfile.mkdtemp(prefix="mld-page-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.wav = os.path.join(self.dir, "page.wav")
        self.env = dict(os.environ, MELODIUM_SOUND="wav:" + self.wav)
        self.write("RING.MLD", RINGING)
        self.write("TWO.MLD", TWO_NOTES)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)
        return os.path.join(self.dir, name)

    def start(self, *args, stdin=subprocess.DEVNULL, env=None, argv=None):
        """mld play --quiet, with a recording of its own."""
        if os.path.exists(self.wav):
            os.remove(self.wav)
        process = subprocess.Popen((argv or []) + [self.mld, "play", "--quiet", *args], stdin=stdin,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.dir,
                                   env=env or self.env)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def finish(self, process, timeout=60):
        """The exit status (negative: the signal) and stderr; nothing on stdout."""
        stdout, stderr = process.communicate(timeout=timeout)
        self.assertNotRegex(stderr.decode(errors="replace"), SANITIZER_REPORT)
        self.assertEqual(stdout, b"")
        return process.returncode, stderr

    def recording_sounds(self):
        try:
            return any(abs(s) > 3000 for s in read_samples(self.wav))
        except (EOFError, OSError, wave.Error):
            return False  # a header written but no frames yet

    def speaker(self):
        fifo = SpeakerFifo(self.dir)
        self.addCleanup(fifo.close)
        return fifo, dict(os.environ, MELODIUM_SOUND="pcspkr:" + fifo.path)

    def silence_after(self, fifo, moment):
        """How long after moment the speaker fell silent, after the tone it sounded."""
        def silenced():
            with fifo.lock:
                events = list(fifo.events)
            sounded = next((i for i, (_, _, _, hz) in enumerate(events) if hz == 440), len(events))
            return next((at for at, _, _, hz in events[sounded:] if hz == 0), None)

        # The reader thread may take the last events a little after mld has ended.
        wait_until(lambda: silenced() is not None, 30, "the silence after the tone")
        self.assertGreaterEqual(silenced(), moment, "silent before the end")
        return silenced() - moment

    def test_for_ends_the_page_on_its_moment_with_exit_3(self):
        for args in (("--for", "1.5", "RING.MLD"), ("--loop", "0", "--for", "1.5", "TWO.MLD")):
            with self.subTest(args=args):
                began = time.monotonic()
                self.assertEqual(self.finish(self.start(*args)), (3, b""))
                self.assertGreaterEqual(time.monotonic() - began, 1.5)
                # Cut on the sample of the end, the recording complete after it.
                run = sound_run(self.wav)
                self.assertAlmostEqual(run.duration_ms, 1500, delta=1000 / RATE)
                self.assertGreaterEqual(len(read_samples(self.wav)), run.end)

    def test_a_key_on_a_pipe_ends_the_page_within_one_output_buffer(self):
        fifo, env = self.speaker()
        reader, writer = os.pipe()
        self.addCleanup(os.close, writer)
        # A line's end left unread before the page began answers nothing.
        os.write(writer, b"\n")
        process = self.start("--until-key", "RING.MLD", stdin=reader, env=env)
        fifo.wait_for_tone(440)
        sent = time.monotonic()
        os.write(writer, b"\x1b[A")  # an arrow key: three bytes that come together
        self.assertEqual(self.finish(process), (0, b""))
        self.assertLessEqual(self.silence_after(fifo, sent), output_buffer_seconds())
        # The whole key was taken, no byte of it left for the board.
        os.set_blocking(reader, False)
        self.assertRaises(BlockingIOError, os.read, reader, 16)
        os.close(reader)

    def test_while_exists_ends_within_a_fifth_of_a_second_of_the_removal(self):
        fifo, env = self.speaker()
        semaphore = os.path.join(self.dir, "syspage.1")
        for how, removal in (("removed", os.remove), ("renamed", lambda path: os.rename(path, path + ".done"))):
            with self.subTest(how=how):
                self.write("syspage.1", b"")
                with fifo.lock:
                    del fifo.events[:]
                process = self.start("--while-exists", semaphore, "RING.MLD", env=env)
                fifo.wait_for_tone(440)
                removed = time.monotonic()
                removal(semaphore)
                self.assertEqual(self.finish(process), (0, b""))
                self.assertLessEqual(self.silence_after(fifo, removed), 0.2)
        # Missing at the start: the page was answered; nothing plays, no recording is made.
        began = time.monotonic()
        self.assertEqual(self.finish(self.start("--while-exists", semaphore, "--for", "30", "RING.MLD")), (0, b""))
        self.assertLess(time.monotonic() - began, 30)
        self.assertFalse(os.path.exists(self.wav))

    def test_the_first_end_met_ends_the_page(self):
        semaphore = self.write("syspage.1", b"")
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        self.addCleanup(os.close, writer)
        ended, closed = os.pipe()
        os.close(closed)
        self.addCleanup(os.close, ended)
        key = lambda: os.write(writer, b"y")  # noqa: E731
        remove = lambda: os.remove(semaphore)  # noqa: E731
        all_three = ("--until-key", "--while-exists", semaphore)
        cases = (
            # (arguments, standard input, what ends it, exit status, the sound's length when exact)
            (("--for", "1.5", *all_three, "RING.MLD"), reader, None, 3, 1.5),
            # An end of file on stdin ends nothing.
            (("--until-key", "--for", "1", "RING.MLD"), ended, None, 3, 1.0),
            (("--until-key", "--for", "1", "RING.MLD"), subprocess.DEVNULL, None, 3, 1.0),
            (("--for", "30", "--loop", "2", "TWO.MLD"), reader, None, 0, 1.2),
            (("--for", "30", *all_three, "RING.MLD"), reader, key, 0, None),
            (("--for", "30", "--loop", "0", *all_three, "TWO.MLD"), reader, remove, 0, None),
        )
        for args, stdin, action, status, seconds in cases:
            with self.subTest(args=args):
                self.write("syspage.1", b"")
                process = self.start(*args, stdin=stdin)
                if action:
                    wait_until(self.recording_sounds, 30, "the page in the recording")
                    action()
                self.assertEqual(self.finish(process), (status, b""))
                run = sound_run(self.wav)
                if seconds:
                    self.assertAlmostEqual(run.duration_ms, seconds * 1000, delta=1000 / RATE)
                else:
                    self.assertLess(run.duration_ms, 30000)
                    self.assertGreaterEqual(len(read_samples(self.wav)), run.end)

    def test_a_sound_output_that_cannot_be_opened_fails_after_a_silent_page(self):
        cases = (
            ("wav:" + os.path.join(self.dir, "missing", "page.wav"), ("--for", "1.5", "RING.MLD"), 1, 1.5),
            ("pcspkr:" + os.path.join(self.dir, "no-speaker"), ("TWO.MLD",), 1, 0.6),
            ("bogus", ("--loop", "0", "--for", "1", "TWO.MLD"), 1, 1.0),
            # Silence asked for is no failure.
            ("none", ("--for", "1", "RING.MLD"), 3, 1.0),
        )
        for setting, args, status, seconds in cases:
            with self.subTest(setting=setting):
                began = time.monotonic()
                code, stderr = self.finish(self.start(*args, env=dict(os.environ, MELODIUM_SOUND=setting)))
                self.assertEqual(code, status, stderr)
                # The page as long as it would have rung.
                self.assertGreaterEqual(time.monotonic() - began, seconds)
                self.assertEqual(stderr.startswith(b"mld: sound: "), status == 1, stderr)

    def test_until_key_on_a_terminal_puts_back_its_modes_on_every_way_out(self):
        def stop_and_continue(page, master, raw, as_before):
            os.kill(page, signal.SIGTSTP)
            wait_until(lambda: process_state(page) == "T", 30, "the stop")
            self.assertTrue(as_before(), "raw while stopped")
            os.kill(page, signal.SIGCONT)
            wait_until(raw, 30, "raw mode again")
            os.write(master, b"q")

        def send(data):
            return lambda page, master, raw, as_before: os.write(master, data)

        def kill(number):
            return lambda page, master, raw, as_before: os.kill(page, number)

        ways_out = (
            ("a key", ("RING.MLD",), send(b"q"), 0),
            ("Ctrl-C, a key here", ("RING.MLD",), send(b"\x03"), 0),
            ("--for", ("--for", "1", "RING.MLD"), None, 3),
            ("the songs' end", ("TWO.MLD",), None, 0),
            ("a stop, then a key", ("RING.MLD",), stop_and_continue, 0),
            ("SIGTERM", ("RING.MLD",), kill(signal.SIGTERM), -signal.SIGTERM),
            ("a crash", ("RING.MLD",), kill(signal.SIGABRT), -signal.SIGABRT),
        )
        for way, args, action, status in ways_out:
            with self.subTest(way=way):
                master, terminal = os.openpty()
                self.addCleanup(os.close, master)
                self.addCleanup(os.close, terminal)
                modes = termios.tcgetattr(terminal)
                # A mode of its own that raw mode changes, to be put back as it was.
                modes[6][termios.VMIN] = 5
                termios.tcsetattr(terminal, termios.TCSANOW, modes)
                before = termios.tcgetattr(terminal)

                def raw():
                    lflag = termios.tcgetattr(terminal)[3]
                    return lflag & (termios.ECHO | termios.ICANON | termios.ISIG) == 0

                session = self.start("--until-key", *args, stdin=terminal,
                                     argv=[sys.executable, "-c", TERMINAL_SESSION])
                wait_until(lambda: raw() or session.poll() is not None, 30, "raw mode")
                if action:
                    action(job_of(session.pid), master, raw, lambda: termios.tcgetattr(terminal) == before)
                self.assertEqual(self.finish(session), (status, b""))
                self.assertEqual(termios.tcgetattr(terminal), before)

    def test_a_board_that_waits_for_its_pager(self):
        """A node's script as a board runs the README's recipe: the pager's stdin a pipe that the
        caller's keys come through, the board waiting for the pager to end."""
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        section = readme.split("\n## Paging the sysop\n", 1)[1].split("\n## ", 1)[0]
        recipe = re.search(r"A board that waits for its pager.*?```\n\s*(mld play [^\n]*)\n", section, re.S).group(1)
        words = shlex.split(recipe)
        self.assertEqual(words[:-1], ["mld", "play", "--loop", "0", "--for", "30", "--until-key", "--quiet"])
        shutil.copy(os.path.join(SOURCE, "examples", "CHAT.DAT"), self.dir)
        pager = " ".join(shlex.quote(word) for word in [self.mld] + words[1:-1] + ["CHAT.DAT"])
        with open(os.path.join(self.dir, "node.sh"), "w") as f:
            f.write(
                "mkfifo input\n"
                f"{pager} < input > pager.out 2> pager.err &\n"
                "pager=$!\n"
                "exec 3> input\n"  # the caller's side
                # The page rings a while (the recording grows) before the caller presses a key.
                "until [ -f page.wav ] && [ \"$(wc -c < page.wav)\" -gt 100000 ]; do sleep 0.05; done\n"
                "printf y >&3\n"
                "wait $pager\n"
                "echo \"pager ended with $?\"\n")
        result = subprocess.run(["sh", "node.sh"], cwd=self.dir, env=self.env, capture_output=True, timeout=60)
        self.assertEqual((result.stdout, result.stderr), (b"pager ended with 0\n", b""))
        for name in ("pager.out", "pager.err"):
            with open(os.path.join(self.dir, name), "rb") as f:
                self.assertNotRegex(f.read().decode(errors="replace"), SANITIZER_REPORT, name)
                self.assertEqual(os.path.getsize(os.path.join(self.dir, name)), 0, name)
        # The song as render plays it, round after round, up to the key, and silence after it.
        rendered = os.path.join(self.dir, "chat.wav")
        subprocess.run([self.mld, "render", "CHAT.DAT", rendered], cwd=self.dir, check=True, timeout=60)
        round_ = read_samples(rendered)
        played = read_samples(self.wav)
        played = played[next(i for i, s in enumerate(played) if s != 0):]
        expected = round_ * (len(played) // len(round_) + 1)
        cut = next((i for i in range(len(played)) if played[i] != expected[i]), len(played))
        self.assertGreater(cut, 100000 // 2 - RATE // 5, "the page rang until the key")
        self.assertFalse(any(played[cut:]), "the page sounded after the key")


# The shell as a terminal starts it: tmux leaves the stops of background reads and writes ignored,
# which a shell takes over for its jobs (a read would fail instead of stopping the job).
DEFAULT_JOB_SIGNALS = (
    "import os, signal, sys\n"
    "for number in (signal.SIGTTIN, signal.SIGTTOU, signal.SIGTSTP):\n"
    "    signal.signal(number, signal.SIG_DFL)\n"
    "os.execvp(sys.argv[1], sys.argv[1:])\n")


class PageInJobControlShellTest(unittest.TestCase):
    def test_in_the_background_the_terminal_is_never_touched(self):
        """A job-control shell runs a page in the background: it neither stops nor changes the
        terminal, and the lines typed meanwhile stay for the shell. Then one in the foreground, raw
        while it rings, the modes put back after it."""
        mld = require_binary(self, "mld")
        terminal = TmuxTerminal()
        self.addCleanup(terminal.close)
        work = terminal.workdir
        with open(os.path.join(work, "RING.MLD"), "wb") as f:
            f.write(RINGING)
        page = f"{shlex.quote(mld)} play --until-key --quiet RING.MLD --for 2"
        with open(os.path.join(work, "shell.sh"), "w") as f:
            f.write(
                # Job control takes the terminal on stderr.
                "exec 2> /dev/tty\n"
                "set -m\n"
                "stty -g > modes.before\n"
                "until [ -e typed ]; do sleep 0.05; done\n"
                f"{page} 2> background.err &\n"
                "echo $! > background.pid\n"
                "wait $!; echo $? > background.status\n"
                "read -r first; read -r second; echo \"$first $second\" > lines\n"
                f"{page} 2> foreground.err\n"
                "echo $? > foreground.status\n"
                "stty -g > modes.after\n")
        terminal.start([sys.executable, "-c", DEFAULT_JOB_SIGNALS, "bash", "--norc", "--noprofile", "shell.sh"])
        path = lambda name: os.path.join(work, name)  # noqa: E731

        def read(name):
            if not os.path.exists(path(name)):
                return ""
            with open(path(name)) as f:
                return f.read()

        def modes(form="-g"):
            tty = terminal.tmux("display", "-p", "-t", "main", "#{pane_tty}").strip()
            return subprocess.run(["stty", "-F", tty, form], capture_output=True, text=True, check=True).stdout

        def state(pid):
            try:
                return process_state(pid)
            except FileNotFoundError:
                return "gone"

        # Lines for the shell, one typed before the page and one while it rings.
        wait_until(lambda: read("modes.before"), 30, "the shell")
        terminal.type("early")
        terminal.send_keys("Enter")
        open(path("typed"), "w").close()
        wait_until(lambda: "keys cannot" in read("background.err"), 30, "the background page's word")
        pid = int(read("background.pid"))
        self.assertEqual(modes(), read("modes.before"))
        terminal.type("x")
        terminal.send_keys("Enter")
        while read("background.status") == "":
            self.assertNotEqual(state(pid), "T", "the background page stopped")
            time.sleep(0.05)
        # Not stopped, not ended by the key, said once; the lines were left to the shell.
        self.assertEqual(read("background.status"), "3\n")
        self.assertEqual(read("background.err"), "mld: --until-key: in the background keys cannot end the page\n")
        wait_until(lambda: read("lines"), 30, "the shell's reading")
        self.assertEqual(read("lines"), "early x\n")
        wait_until(lambda: re.search(r"(^|\s)-echo(\s|$)", modes("-a")), 30, "the foreground page's raw mode")
        wait_until(lambda: os.path.exists(path("modes.after")), 30, "the shell's end")
        self.assertEqual((read("foreground.status"), read("foreground.err")), ("3\n", ""))
        self.assertEqual(read("modes.after"), read("modes.before"))


class PageOptionsTest(unittest.TestCase):
    def test_help_and_manual_list_the_options_of_play(self):
        mld = require_binary(self, "mld")
        shown = subprocess.run([mld, "--help"], capture_output=True, text=True, timeout=10).stdout
        rows = shown.split("\n  play ", 1)[1].split("\n  sound", 1)[0]
        in_help = re.findall(r"^ {6}--([a-z-]+)", rows, re.M)
        self.assertIn("while-exists", in_help)
        page = manual()
        section = page.split("\n.SS play\n", 1)[1].split("\n.SS ", 1)[0]
        listed = re.findall(r"^\.TP\n\.B[IR]? \\-\\-([a-z\\-]+)", section, re.M)
        self.assertEqual([name.replace("\\-", "-") for name in listed], in_help)
        synopsis = page.split("\n.B mld play\n", 1)[1].split("\n.br\n", 1)[0]
        self.assertEqual([name.replace("\\-", "-") for name in re.findall(r"\\-\\-([a-z\\-]+)", synopsis)], in_help)


if __name__ == "__main__":
    main()
