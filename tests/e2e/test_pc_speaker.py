"""The real PC speaker (MELODIUM_SOUND=pcspkr:DEVICE) of the real programs, with a FIFO as the device:
the tone events in order, a silence first and last on every way out and before every stop (of
melodium and mld play alike), and the reasons when it cannot be used."""

import grp
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from speaker_fifo import SpeakerFifo, process_state  # noqa: E402
from tmux_harness import SOURCE, TerminalTestCase, main, require_binary, wait_until  # noqa: E402

BANNER = 'MELODIUM - "CHAT.DAT" Chat file player for VORTEL 2.7b'
# Long enough for every stop of the stop tests, which end it early.
LONG_TONE = "TONE 440 300\n" * 4
STOPS = 30


def menu_shown(screen):
    return screen.row_text(1) == BANNER and screen.cursor == (24, 11)


def machine_lists_a_speaker():
    try:
        with open("/proc/bus/input/devices") as f:
            return 'Name="PC Speaker"' in f.read()
    except OSError:
        return False


class PcSpeakerTest(TerminalTestCase):
    def speaker(self):
        directory = tempfile.mkdtemp(prefix="melodium-spkr-")
        self.addCleanup(shutil.rmtree, directory, True)
        fifo = SpeakerFifo(directory)
        self.addCleanup(fifo.close)
        return fifo

    def start_melodium(self, fifo, song, job_control=False):
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        with open(os.path.join(terminal.workdir, "CHAT.DAT"), "wb") as f:
            f.write(song.replace("\n", "\r\n").encode("ascii"))
        terminal.start([path], {"MELODIUM_SOUND": "pcspkr:" + fifo.path}, job_control=job_control)
        terminal.wait_for(menu_shown, what="the menu")
        return terminal

    def test_a_song_is_its_tones_in_order_between_two_silences(self):
        fifo = self.speaker()
        terminal = self.start_melodium(fifo, "TONE 440 20\nWAIT 10\nTONE 880 20\nTONE 660 30\n")
        terminal.type("D")
        terminal.wait_for(lambda s: menu_shown(s) and not s.contains("Playing"), what="the menu again")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assertEqual(terminal.stderr(), "")
        fifo.assert_events_are_tones(self)
        tones = fifo.tones()
        self.assertEqual(tones[0], 0, "a speaker left sounding falls silent at the start")
        self.assertEqual(tones[-1], 0)
        self.assertEqual([hz for hz in tones if hz != 0], [440, 880, 660], tones)
        with fifo.lock:
            onsets = [at for at, _, _, value in fifo.events if value != 0]
        # 200 ms of tone and 100 of wait, then 200 ms: no change is made before its time.
        self.assertGreaterEqual(onsets[1] - onsets[0], 0.300 - 0.002)
        self.assertGreaterEqual(onsets[2] - onsets[1], 0.200 - 0.002)

    def test_every_way_out_leaves_the_speaker_silent(self):
        # The ending signals the host catches, and a crash, which resets from its handler.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM,
                       signal.SIGSEGV):
            with self.subTest(signal=number.name):
                fifo = self.speaker()
                terminal = self.start_melodium(fifo, "TONE 440 300\n")
                terminal.type("D")
                fifo.wait_for_tone(440)
                terminal.send_signal(number)
                self.assertEqual(terminal.wait_exit(), 128 + number)
                tones = fifo.tones()
                self.assertEqual(tones[-1], 0, tones)

    def assert_silent_through_stops(self, fifo, pid, send_signal):
        """SIGTSTP while the tone sounds, again and again: each time the silence reaches the device
        before the process stops (a stopped process writes nothing, so a silence that comes while it
        stays stopped was written before), and the tone comes back after SIGCONT. A host that does
        not wait for the silence loses the race to the stop only now and then, hence the repeats."""
        for stop in range(STOPS):
            sounding = len(fifo.tones())
            send_signal(signal.SIGTSTP)
            wait_until(lambda: process_state(pid) == "T", 10, "the program to stop")
            wait_until(lambda: 0 in fifo.tones()[sounding:], 10, f"the silence of stop {stop + 1}: {fifo.tones()}")
            self.assertEqual(process_state(pid), "T", "stopped all along")
            silenced = len(fifo.tones())
            send_signal(signal.SIGCONT)
            fifo.wait_for_tone(440, after=silenced)

    def test_a_stop_is_silent_and_the_tone_comes_back_after_it(self):
        fifo = self.speaker()
        terminal = self.start_melodium(fifo, LONG_TONE, job_control=True)
        terminal.type("D")
        fifo.wait_for_tone(440)
        self.assert_silent_through_stops(fifo, terminal.pid(), terminal.send_signal)
        terminal.send_signal(signal.SIGTERM)
        self.assertEqual(terminal.wait_exit(), 128 + signal.SIGTERM)
        self.assertEqual(fifo.tones()[-1], 0)

    def test_mld_play_is_silent_through_a_stop_too(self):
        fifo = self.speaker()
        directory = os.path.dirname(fifo.path)
        with open(os.path.join(directory, "LONG.MLD"), "wb") as f:
            f.write(LONG_TONE.replace("\n", "\r\n").encode("ascii"))
        # A process group of its own, as a shell's job: a stop sent to an orphaned group is discarded.
        process = subprocess.Popen([require_binary(self, "mld"), "play", "LONG.MLD"], cwd=directory,
                                   env=dict(os.environ, MELODIUM_SOUND="pcspkr:" + fifo.path),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   process_group=0)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.addCleanup(process.stderr.close)
        fifo.wait_for_tone(440)
        self.assert_silent_through_stops(fifo, process.pid, process.send_signal)
        process.terminate()
        self.assertEqual(process.wait(timeout=30), -signal.SIGTERM)
        self.assertEqual(process.stderr.read(), b"")
        fifo.assert_events_are_tones(self)
        self.assertEqual(fifo.tones()[-1], 0)

    def test_a_kill_that_cannot_be_caught_is_silenced_by_the_next_start(self):
        fifo = self.speaker()
        terminal = self.start_melodium(fifo, "TONE 440 300\n")
        terminal.type("D")
        fifo.wait_for_tone(440)
        terminal.send_signal(signal.SIGKILL)
        self.assertEqual(terminal.wait_exit(), 128 + signal.SIGKILL)
        killed = fifo.tones()
        self.assertEqual(killed[-1], 440, "nothing could silence it")
        self.start_melodium(fifo, "")
        wait_until(lambda: len(fifo.tones()) > len(killed), 10, "the next start's first event")
        self.assertEqual(fifo.tones()[len(killed)], 0)

    def test_klavir_sounds_its_keys_there(self):
        fifo = self.speaker()
        terminal = self.open_terminal()
        terminal.start([require_binary(self, "klavir")], {"MELODIUM_SOUND": "pcspkr:" + fifo.path})
        terminal.wait_for_text("Press the space bar to quit")
        terminal.type("Z")
        fifo.wait_for_tone(45)
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)
        tones = fifo.tones()
        self.assertEqual(tones[0], 0)
        self.assertEqual(tones[-1], 0)
        self.assertIn(45, tones)

    def quit_at_menu(self, setting, wrapper=(), env=None):
        terminal = self.open_terminal()
        terminal.start([*wrapper, require_binary(self, "melodium")], {"MELODIUM_SOUND": setting, **(env or {})})
        terminal.wait_for(menu_shown, what="the menu")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        return terminal.stderr()

    def test_a_speaker_that_cannot_be_used_is_silent_and_says_why(self):
        directory = tempfile.mkdtemp(prefix="melodium-spkr-")
        self.addCleanup(shutil.rmtree, directory, True)
        os.chmod(directory, 0o755)  # open to the ordinary user, as /dev/input is
        missing = os.path.join(directory, "event9")
        self.assertEqual(self.quit_at_menu("pcspkr:" + missing),
                         f'melodium: sound: no PC speaker device "{missing}": No such file or directory; no sound\n')

        # A device nobody may write, tried as an ordinary user (root could write it all the same).
        fifo = SpeakerFifo(directory)
        self.addCleanup(fifo.close)
        os.chmod(fifo.path, 0)
        ordinary = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") if os.geteuid() == 0 else ()
        owner, group = pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name
        self.assertEqual(
            self.quit_at_menu("pcspkr:" + fifo.path, ordinary),
            f'melodium: sound: the PC speaker "{fifo.path}" (owner {owner}, group {group}, mode p---------) may not be '
            "written by this user, and this is not a virtual console, whose tone would serve; let a udev rule "
            "give this one device to the user at the seat or to a group of its own (not the \"input\" group, "
            "which can read every keyboard); no sound\n")
        self.assertEqual(fifo.tones(), [], "nothing was written")

        if machine_lists_a_speaker() or os.path.isdir("/dev/input/by-path"):
            self.skipTest("this machine has a PC speaker")
        modprobe = 'no PC speaker: no input device "PC Speaker" (the pcspkr module is not loaded: modprobe pcspkr)'
        self.assertEqual(self.quit_at_menu("pcspkr"), f"melodium: sound: {modprobe}; no sound\n")
        if os.path.exists("/proc/asound/cards"):
            self.skipTest("this machine has a sound card")
        # The default: ALSA, else the speaker, else silence with both reasons. ALSA's configuration
        # without a default device, as on a machine without sound (a sound server's ALSA plugin, as
        # the tests' PipeWire installs it, would otherwise be the default).
        no_default = os.path.join(SOURCE, "tests", "alsa", "record.conf")
        self.assertEqual(self.quit_at_menu("", env={"ALSA_CONFIG_PATH": no_default}),
                         'melodium: sound: cannot play on ALSA device "default": no such device or sound card; '
                         f"{modprobe}; no sound\n")


if __name__ == "__main__":
    main()
