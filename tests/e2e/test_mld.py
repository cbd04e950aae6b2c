"""mld as a shell runs it: render against a real-time recording of melodium, import, check, the
command line and the manual page."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import BUILD, SOURCE, TerminalTestCase, main, require_binary  # noqa: E402
from wav_tones import read_samples, tones  # noqa: E402

BANNER = 'MELODIUM - "CHAT.DAT" Chat file player for VORTEL 2.7b'


def menu_shown(screen):
    return screen.row_text(1) == BANNER and screen.cursor == (24, 11)


def random_song(seed):
    """A few seconds of song lines in and out of range, comments and a TONE line that also waits."""
    rng = random.Random(seed)
    lines, length = [], 0
    while length < 250:
        kind = rng.randrange(6)
        if kind == 0:
            lines.append(";part " + str(len(lines)))
        elif kind == 1:
            wait = rng.randint(0, 30)
            lines.append(f"WAIT {wait}")
            length += wait
        elif kind == 2:
            lines.append(f"TONE {rng.randint(30, 4100)} {rng.randint(0, 40)}")
        else:
            hundredths = rng.randint(1, 40)
            lines.append(f"TONE {rng.randint(45, 4050)} {hundredths}")
            length += hundredths
    lines.append("TONE 300 10 ;wait 20")
    return "\r\n".join(lines) + "\r\n"


class MldTest(TerminalTestCase):
    def setUp(self):
        self.mld = require_binary(self, "mld")
        self.dir = tempfile.mkdtemp(prefix="mld-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def run_mld(self, *args, stdin=b""):
        return subprocess.run([self.mld, *args], input=stdin, capture_output=True, timeout=60, cwd=self.dir)

    def recorded_by_melodium(self, song):
        """The song played by melodium's D in real time, recorded with MELODIUM_SOUND=wav:."""
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        with open(os.path.join(terminal.workdir, "CHAT.DAT"), "wb") as f:
            f.write(song)
        wav = os.path.join(terminal.dir, "recorded.wav")
        terminal.start([path], {"MELODIUM_SOUND": "wav:" + wav})
        terminal.wait_for(menu_shown, what="the menu")
        terminal.type("D")
        terminal.wait_for_text("Playing CHAT.DAT")
        terminal.wait_for(lambda s: menu_shown(s) and not s.contains("Playing"), timeout=30, what="the song's end")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        return read_samples(wav)

    def test_render_gives_the_samples_of_a_real_time_recording(self):
        songs = {}
        for name in sorted(os.listdir(os.path.join(SOURCE, "examples"))):
            with open(os.path.join(SOURCE, "examples", name), "rb") as f:
                songs[name] = f.read()
        for seed in (1, 2):
            songs[f"random {seed}"] = random_song(seed).encode("ascii")
        for name, song in songs.items():
            with self.subTest(song=name):
                path = os.path.join(self.dir, "SONG.MLD")
                with open(path, "wb") as f:
                    f.write(song)
                rendered_wav = os.path.join(self.dir, "rendered.wav")
                result = self.run_mld("render", path, rendered_wav)
                self.assertEqual(result.returncode, 0, result.stderr)
                rendered = read_samples(rendered_wav)
                recorded = self.recorded_by_melodium(song)
                start = next(i for i, s in enumerate(rendered) if s != 0)
                recorded_start = next(i for i, s in enumerate(recorded) if s != 0)
                sound = rendered[start:]
                self.assertGreaterEqual(len(recorded) - recorded_start, len(sound))
                same = recorded[recorded_start:recorded_start + len(sound)]
                if same != sound:
                    first = next(i for i in range(len(sound)) if same[i] != sound[i])
                    self.fail(f"{name}: the samples differ from sample {first} of the sound on")
                # After the song the recording is silent.
                self.assertFalse(any(recorded[recorded_start + len(sound):]))

    def test_render_at_another_rate_and_its_failures(self):
        song = os.path.join(self.dir, "A.MLD")
        with open(song, "wb") as f:
            f.write(b"TONE 440 50\r\nWAIT 20\r\nTONE 880 30\r\n")
        result = self.run_mld("render", song, os.path.join(self.dir, "a.wav"))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        played = tones(os.path.join(self.dir, "a.wav"))
        self.assertEqual([round(t.duration_ms) for t in played], [500, 300])
        self.assertEqual(played[0].start, 0)
        self.assertAlmostEqual(played[1].hz, 1193181 / (1193181 // 880), delta=2)
        result = self.run_mld("render", "--rate", "22050", song, "b.wav")
        self.assertEqual(result.returncode, 0, result.stderr)
        import wave
        with wave.open(os.path.join(self.dir, "b.wav")) as sound:
            self.assertEqual((sound.getframerate(), sound.getnframes()), (22050, 22050))
        result = self.run_mld("render", "MISSING.MLD", "c.wav")
        self.assertEqual((result.returncode, result.stderr), (1, b"mld: MISSING.MLD: no such file\n"))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "c.wav")))
        # A name from the command line never reaches the terminal with its control bytes.
        result = self.run_mld("render", "NO\x1b[2J.MLD", "c.wav")
        self.assertEqual((result.returncode, result.stderr), (1, b"mld: NO?[2J.MLD: no such file\n"))
        # The file-size limit is a failed write, said as such; the cut WAV does not stay.
        import resource
        limited = subprocess.run([self.mld, "render", song, "d.wav"], capture_output=True, timeout=60, cwd=self.dir,
                                 preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096)))
        self.assertEqual(limited.returncode, 1, limited.stderr)
        self.assertEqual(limited.stderr, b"mld: d.wav: File too large; it is left as it was\n")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "d.wav")))

    def test_import_from_a_file_and_from_standard_input(self):
        with open(os.path.join(self.dir, "tunes.txt"), "w") as f:
            f.write("Scale:d=8,o=5,b=100:c,d,e,f,g,a,b,c6\nsecond:d=4,o=5,b=100:2a.,p,a9\n")
        result = self.run_mld("import", "tunes.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b";Scale\r\nTONE 523 30\r\nTONE 587 30\r\nTONE 659 30\r\nTONE 698 30\r\n"
                                        b"TONE 784 30\r\nTONE 880 30\r\nTONE 988 30\r\nTONE 1047 30\r\n"
                                        b";second\r\nTONE 880 180\r\nWAIT 60\r\nTONE 3520 60\r\n")
        self.assertEqual(result.stderr, b"mld: tunes.txt:2:28: warning: note a9 (14080.00 Hz) is outside 45 to "
                                        b"4050 Hz, moved down 2 octaves to 3520 Hz\n")
        result = self.run_mld("import", "-", stdin=b"T240 ML L4 CEG >C\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b";standard input\r\nTONE 523 25\r\nTONE 659 25\r\nTONE 784 25\r\n"
                                        b"TONE 1047 25\r\n")
        result = self.run_mld("import", "--from", "play", "-", stdin=b"ML A\nX\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"mld: -:2:1: unknown command \"X\"\n")
        self.assertEqual(result.stdout, b";standard input\r\nTONE 880 50\r\n")

    def test_check_and_its_exit_codes(self):
        with open(os.path.join(self.dir, "S.MLD"), "wb") as f:
            f.write(b";Song\r\nTONE 440 10\r\nTOEN 440 10\r\nTONE 440 10 ;wait here\r\n\r\n")
        result = self.run_mld("check", "S.MLD")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.decode(),
                         'line 3: "TOEN 440 10": the line does nothing: is its first word a misspelt TONE?\n'
                         'line 4: "TONE 440 10 ;wait here": it also waits 4.40 s, as the line holds WAIT\n'
                         "playing time 0:04.60\n")
        result = self.run_mld("check", os.path.join(SOURCE, "examples", "POLKA.MLD"))
        self.assertEqual((result.returncode, result.stdout), (0, b"playing time 0:03.00\n"))
        # A long song: the file reading looks at the clock now and then, and mld has no screen.
        with open(os.path.join(self.dir, "LONG.MLD"), "wb") as f:
            f.write(b"TONE 440 1\r\n" * 3000)
        result = self.run_mld("check", "LONG.MLD")
        self.assertEqual((result.returncode, result.stdout), (0, b"playing time 0:30.00\n"))

    def test_endless_and_huge_input_is_refused_in_bounded_memory(self):
        import resource
        huge = os.path.join(self.dir, "HUGE.MLD")
        with open(huge, "wb") as f:
            f.truncate(9 * 1024 * 1024)
        cases = [
            (("import", "/dev/zero"), None, b"/dev/zero: more than 8 MiB, too large for a tune file"),
            (("import", "-"), "/dev/zero", b"-: more than 8 MiB, too large for a tune file"),
            (("import", huge), None, huge.encode() + b": more than 8 MiB, too large for a tune file"),
            (("check", "/dev/zero"), None, b"/dev/zero: cannot be read (not a readable file)"),
            (("check", huge), None, huge.encode() + b": more than 8 MiB, too large for a song"),
            (("render", huge, "huge.wav"), None, huge.encode() + b": more than 8 MiB, too large for a song"),
        ]
        # The address space is capped so that a reader without a bound fails at once, not the machine;
        # a sanitized build reserves far more address space for itself, and gets only the measure.
        with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
            sanitized = "-fsanitize=address" in cache.read()
        limit = 256 * 1024 * 1024

        def cap():
            if not sanitized:
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        for arguments, stdin_path, message in cases:
            with self.subTest(arguments=arguments), tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
                process = subprocess.Popen([self.mld, *arguments], stdin=stdin, stdout=out, stderr=err, cwd=self.dir,
                                           preexec_fn=cap)
                if stdin_path:
                    stdin.close()
                # Reaped here, for its peak memory; a hang is ended after a generous time.
                watchdog = threading.Timer(60, process.kill)
                watchdog.start()
                _, status, usage = os.wait4(process.pid, 0)
                watchdog.cancel()
                process.returncode = os.waitstatus_to_exitcode(status)
                out.seek(0)
                err.seek(0)
                self.assertEqual((process.returncode, out.read(), err.read()), (1, b"", b"mld: " + message + b"\n"))
                self.assertLess(usage.ru_maxrss * 1024, 128 * 1024 * 1024)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "huge.wav")))

    def test_command_line(self):
        result = self.run_mld()
        self.assertEqual(result.returncode, 2)
        self.assertTrue(result.stderr.startswith(b"mld: a subcommand is needed\nUsage: mld render"))
        self.assertEqual(result.stdout, b"")
        result = self.run_mld("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, rb"^mld \d+\.\d+\.\d+\n$")
        result = self.run_mld("--help")
        self.assertEqual(result.returncode, 0)
        for listed in (b"mld import [--from FORMAT]", b"mld export --to FORMAT", b"FORMAT is midi|ansi|rtttl|grub|beep|ton|play."):
            self.assertIn(listed, result.stdout)

    def test_manual_page_reads_without_warnings(self):
        if shutil.which("man") is None:
            self.skipTest("man is not installed")
        page = os.path.join(SOURCE, "man", "mld.1")
        result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, timeout=30,
                                env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertIn(b"render, import, export, check and play chat songs", result.stdout)


if __name__ == "__main__":
    main()
