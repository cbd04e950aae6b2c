"""mld play as a board's page command runs it: in real time through MELODIUM_SOUND=wav:, comments on
a pipe as the song reaches them, no terminal, ended by signals and stopped and continued."""

import os
import queue
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import SANITIZER_REPORT, SOURCE, main, require_binary, wait_until  # noqa: E402
from wav_tones import RATE, read_samples, tones  # noqa: E402
from speaker_fifo import SpeakerFifo  # noqa: E402

CRASH_SIGNALS = (signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP,
                 signal.SIGSYS, signal.SIGXCPU)

# Comments, waits, lines that do nothing and a tone that also waits, about two seconds.
SONG = (b";Here we go\r\nTONE 440 20\r\nWAIT 15\r\nTONE 30 10\r\n; second: \x1b[2Jpart\r\nTONE 1500 7\r\n"
        b"TONE 660 33 ;wait 4\r\n;\r\nWAIT 11\r\nTONE 990 25\r\n;end\r\n")
SONG_COMMENTS = b"Here we go\n second: ?[2Jpart\n\nend\n"
SONG_SECONDS = (20 + 15 + 7 + 33 + 4 + 11 + 25) / 100

LONG_TONE = b";ringing\r\n" + b"TONE 440 320\r\n" * 3 + b";never\r\n"


def sound_start(samples):
    return next(i for i, s in enumerate(samples) if s != 0)


class Lines:
    """A pipe's lines as they come, read on a thread of their own."""

    def __init__(self, pipe):
        self.lines = queue.Queue()
        self.thread = threading.Thread(target=self._read, args=(pipe,), daemon=True)
        self.thread.start()

    def _read(self, pipe):
        for line in iter(pipe.readline, b""):
            self.lines.put(line)
        self.lines.put(None)

    def next(self, timeout=30):
        return self.lines.get(timeout=timeout)

    def rest(self):
        self.thread.join(timeout=30)
        lines = []
        while (line := self.lines.get(timeout=1)) is not None:
            lines.append(line)
        return b"".join(lines)


class MldPlayTest(unittest.TestCase):
    def setUp(self):
        self.mld = require_binary(self, "mld")
        self.dir = tempfile.mkdtemp(prefix="mld-play-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.wav = os.path.join(self.dir, "played.wav")
        self.env = dict(os.environ, MELODIUM_SOUND="wav:" + self.wav)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)
        return name

    def play(self, *args, stdin=b""):
        result = subprocess.run([self.mld, "play", *args], input=stdin, capture_output=True, timeout=120,
                                cwd=self.dir, env=self.env)
        self.assertNotRegex(result.stderr.decode(errors="replace"), SANITIZER_REPORT)
        return result

    def start(self, *args, **options):
        """mld play with stdin /dev/null and stdout a pipe, read as it comes."""
        process = subprocess.Popen([self.mld, "play", *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.dir, env=self.env, **options)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process, Lines(process.stdout)

    def finish(self, process, timeout=30):
        returncode = process.wait(timeout=timeout)
        stderr = process.stderr.read()
        self.assertNotRegex(stderr.decode(errors="replace"), SANITIZER_REPORT)
        return returncode, stderr

    def recording_sounds(self):
        try:
            return any(abs(s) > 3000 for s in read_samples(self.wav))
        except (EOFError, OSError, wave.Error):
            return False  # a header written but no frames yet

    def assertPlayedAsRendered(self, expected):
        """The recording, from its first sound on, is the rendered samples and then silence."""
        expected = expected[sound_start(expected):]
        played = read_samples(self.wav)
        played = played[sound_start(played):]
        self.assertGreaterEqual(len(played), len(expected))
        if played[:len(expected)] != expected:
            first = next(i for i in range(len(expected)) if played[i] != expected[i])
            self.fail(f"the samples differ from sample {first} of the sound on")
        self.assertFalse(any(played[len(expected):]))

    def rendered(self, name):
        path = os.path.join(self.dir, name + ".wav")
        result = subprocess.run([self.mld, "render", name, path], capture_output=True, timeout=60, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        return read_samples(path)

    def test_songs_play_in_real_time_as_render_renders_them(self):
        self.write("SONG.MLD", SONG)
        shutil.copy(os.path.join(SOURCE, "examples", "CHAT.DAT"), self.dir)
        began = time.monotonic()
        result = self.play("SONG.MLD", "CHAT.DAT")
        elapsed = time.monotonic() - began
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, SONG_COMMENTS + b"Knock knock: the sysop wants a word\nPick up the keyboard!\n")
        # The two songs back to back, sample for sample, as render gives each of them.
        self.assertPlayedAsRendered(self.rendered("SONG.MLD") + self.rendered("CHAT.DAT"))
        self.assertGreaterEqual(elapsed, SONG_SECONDS + 0.92)

    def test_the_list_twice_and_a_file_that_cannot_be_read(self):
        self.write("A.MLD", b";a\r\nTONE 440 10\r\nWAIT 5\r\n")
        self.write("B.TXT", b"b:d=4,o=5,b=150:e6,p\r\n")
        result = self.play("--loop", "2", "A.MLD", "NONE.MLD", "B.TXT")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"mld: NONE.MLD: no such file\n")
        self.assertEqual(result.stdout, b"a\nb\na\nb\n")
        self.assertEqual([round(t.hz / 10) * 10 for t in tones(self.wav)], [440, 1320, 440, 1320])
        # Nothing that can be played leaves no recording behind.
        os.remove(self.wav)
        result = self.play("NONE.MLD")
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertFalse(os.path.exists(self.wav))
        # --quiet keeps the comments to itself.
        result = self.play("--quiet", "A.MLD")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_ring_tone_text_on_standard_input(self):
        tune = b"Scale:d=8,o=5,b=200:c,e,g\n"
        result = self.play("-", stdin=tune)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"Scale\n", b""))
        # Played as the song that import makes of it.
        imported = subprocess.run([self.mld, "import", "-"], input=tune, capture_output=True, timeout=60)
        self.write("SCALE.MLD", imported.stdout)
        self.assertPlayedAsRendered(self.rendered("SCALE.MLD"))
        # A song on standard input, and --from deciding against the recognition.
        result = self.play("-", stdin=b";song\r\nTONE 440 10\r\n")
        self.assertEqual((result.returncode, result.stdout), (0, b"song\n"))
        result = self.play("--from", "play", "-", stdin=b";song\r\nTONE 440 10\r\n")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(b"mld: -:1:1: "), result.stderr)

    def test_a_wrong_command_line(self):
        for args, problem in (((), b"play takes one file or more, or - for standard input"),
                              (("--loud", "A.MLD"), b"unknown option --loud"),
                              (("--loop", "twice", "A.MLD"),
                               b"--loop must be a number of times to play, 0 for until stopped")):
            with self.subTest(args=args):
                result = self.play(*args)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith(b"mld: " + problem + b"\nUsage: mld render"), result.stderr)
                self.assertFalse(os.path.exists(self.wav))

    def test_ending_signals_silence_at_once_and_end_by_the_signal(self):
        self.write("LONG.MLD", LONG_TONE)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                process, lines = self.start("LONG.MLD")
                # The comment comes through the pipe as the tone begins, long before the song ends.
                self.assertEqual(lines.next(), b"ringing\n")
                self.assertIsNone(process.poll())
                process.send_signal(number)
                self.assertEqual(self.finish(process), (-number, b""))
                self.assertEqual(lines.rest(), b"")
                samples = read_samples(self.wav)
                played = tones(self.wav)
                self.assertEqual(len(played), 1)
                # Cut in the first tone, and the recording ends where the tone was cut.
                self.assertLess(played[0].duration_ms, 3200)
                self.assertLess(len(samples) - played[0].end, RATE // 1000)

    def test_a_crash_silences_the_pc_speaker_and_dies_of_its_signal(self):
        # A board's pager that crashes, or that a service's processor limit stops, leaves no tone.
        self.write("LONG.MLD", LONG_TONE)
        for number in CRASH_SIGNALS:
            with self.subTest(signal=number.name):
                fifo = SpeakerFifo(tempfile.mkdtemp(dir=self.dir))
                self.addCleanup(fifo.close)
                self.env["MELODIUM_SOUND"] = "pcspkr:" + fifo.path
                process, _ = self.start("--quiet", "LONG.MLD",
                                        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
                fifo.wait_for_tone(440)
                process.send_signal(number)
                self.assertEqual(self.finish(process), (-number, b""))
                wait_until(lambda: fifo.tones()[-1] == 0, 10, f"the silence after the crash: {fifo.tones()}")
                fifo.assert_events_are_tones(self)

    def test_a_recording_replaces_only_a_wav_it_can_read_and_no_other_recording_holds(self):
        self.write("A.MLD", b";a\r\nTONE 440 10\r\n")
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        song = os.path.join(self.dir, "SONG.MLD")
        cases = [(fifo, "not a file but a FIFO; left as it is"), ("/dev/null", "not a file but a device; left as it is"),
                 (self.dir, "not a file but a directory; left as it is")]
        if os.geteuid() == 0:
            # A song its owner may write but not read: as that user, it cannot be told from a WAV.
            self.write("SONG.MLD", b"TONE 440 10\r\n")
            os.chmod(self.dir, 0o755)
            os.chown(song, 65534, 65534)
            os.chmod(song, 0o200)
            cases.append((song, "cannot be read to tell whether it is a WAV file; left as it is"))
        for path, problem in cases:
            with self.subTest(path=path):
                env = dict(self.env, MELODIUM_SOUND="wav:" + path)
                ordinary = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if path == song else []
                result = subprocess.run([*ordinary, self.mld, "play", "A.MLD"], capture_output=True, timeout=60,
                                        cwd=self.dir, env=env, stdin=subprocess.DEVNULL)
                self.assertEqual((result.returncode, result.stdout), (1, b"a\n"))
                self.assertEqual(result.stderr, f'mld: sound: cannot write "{path}": {problem}; no sound\n'.encode())
        if os.geteuid() == 0:
            os.chmod(song, 0o600)
            with open(song, "rb") as f:
                self.assertEqual(f.read(), b"TONE 440 10\r\n")
        # Two pages recording into one file: the second is refused, the first records on alone.
        self.write("RING.MLD", b";ring\r\nTONE 880 5\r\nWAIT 5\r\n")
        process, lines = self.start("--loop", "0", "RING.MLD")
        self.assertEqual(lines.next(), b"ring\n")
        second = self.play("A.MLD")
        self.assertEqual(second.returncode, 1)
        self.assertEqual(second.stderr, f'mld: sound: cannot write "{self.wav}": another recording is being made '
                                        'into it; left as it is; no sound\n'.encode())
        process.terminate()
        self.assertEqual(self.finish(process), (-signal.SIGTERM, b""))
        self.assertEqual({round(t.hz / 10) * 10 for t in tones(self.wav)}, {880})

    def test_until_stopped_away_from_any_terminal(self):
        # As a service manager starts it: a session of its own, no terminal at all.
        self.write("RING.MLD", b";ring\r\nTONE 880 5\r\nWAIT 5\r\n")
        process, lines = self.start("--loop", "0", "RING.MLD", start_new_session=True)
        for _ in range(3):
            self.assertEqual(lines.next(), b"ring\n")
        process.terminate()
        self.assertEqual(self.finish(process), (-signal.SIGTERM, b""))
        self.assertGreaterEqual(len(tones(self.wav)), 3)
        # A list that takes no time plays once even so.
        self.write("QUIET.MLD", b";no sound\r\nTONE 30 10\r\n")
        result = self.play("--loop", "0", "QUIET.MLD")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"no sound\n", b""))

    def test_a_stop_silences_and_the_song_keeps_its_rhythm(self):
        self.write("STOP.MLD", b";go\r\nTONE 440 300\r\nWAIT 10\r\nTONE 880 50\r\nWAIT 10\r\nTONE 660 50\r\n;end\r\n")
        # A process group of its own, as a shell's job: its stop is not discarded.
        process, lines = self.start("STOP.MLD", process_group=0)
        self.assertEqual(lines.next(), b"go\n")
        wait_until(self.recording_sounds, 30, "the tone in the recording")
        process.send_signal(signal.SIGTSTP)

        def state():
            with open(f"/proc/{process.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0]

        wait_until(lambda: state() == "T", 30, "the stop")
        stopped = 0.5
        time.sleep(stopped)  # the length of the stop, not a wait for something to happen
        process.send_signal(signal.SIGCONT)
        self.assertEqual(self.finish(process), (0, b""))
        self.assertEqual(lines.rest(), b"end\n")
        first, rest, high, middle = tones(self.wav)
        ms = 1000 / RATE
        self.assertEqual([round(t.hz / 10) * 10 for t in (first, rest, high, middle)], [440, 440, 880, 660])
        # Silent while stopped; the tone then sounds its remaining time and the rest follows in time.
        self.assertGreaterEqual((rest.start - first.end) * ms, stopped * 1000)
        self.assertAlmostEqual(first.duration_ms + rest.duration_ms, 3000, delta=1)
        self.assertAlmostEqual((high.start - rest.end) * ms, 100, delta=1)
        self.assertAlmostEqual(high.duration_ms, 500, delta=1)
        self.assertAlmostEqual((middle.start - high.end) * ms, 100, delta=1)
        self.assertAlmostEqual(middle.duration_ms, 500, delta=1)


if __name__ == "__main__":
    main()
