"""klavir --hold in real terminals: in kitty, whose keyboard protocol reports releases, a note
sounds as long as its key is held, keys held together give the newest and then the older again,
the recording keeps the lengths, and the keyboard's mode is given back on every way out; in tmux,
which passes no releases, a note sounds on while its key's repeats come."""

import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from kitty_harness import KittyTestCase  # noqa: E402
from tmux_harness import TerminalTestCase, main, require_binary, wait_until  # noqa: E402
from wav_tones import RATE, notes, tones  # noqa: E402

ROW_20 = "Last Note Hit: "
Z_HZ, W_HZ = 536, 1432


def divided(hz):
    return 1193181 / (1193181 // hz)


def song_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("ascii").split("\r\n")[1:-1]


class KlavirHoldInKitty(KittyTestCase):
    def start(self, *options, env=None):
        terminal = self.open_kitty()
        terminal.start([require_binary(self, "klavir"), "--hold", *options], env)
        terminal.wait_for_text("Press the space bar to quit")
        return terminal

    def start_recording_sound(self, *options):
        terminal = self.open_kitty()
        wav = os.path.join(terminal.dir, "piano.wav")
        terminal.start([require_binary(self, "klavir"), "--hold", *options], {"MELODIUM_SOUND": "wav:" + wav})
        terminal.wait_for_text("Press the space bar to quit")
        return terminal, wav

    def quit(self, terminal):
        terminal.keys("key", "space")
        self.assertEqual(terminal.wait_exit(), 0, terminal.stderr())
        self.assert_terminal_restored(terminal)

    def test_a_key_held_sounds_as_long_as_it_is_held(self):
        terminal, wav = self.start_recording_sound()
        terminal.keys("keydown", "z", "sleep", "1.2", "keyup", "z")
        wait_until(lambda: "Hz value: 536" in terminal.text(), 20, "z on row 20")
        self.quit(terminal)
        played = tones(wav)
        self.assertEqual(len(played), 1, played)
        self.assertAlmostEqual(played[0].duration_ms, 1200, delta=30, msg=played)
        self.assertAlmostEqual(played[0].hz, divided(Z_HZ), delta=Z_HZ * 0.005, msg=played)

    def test_keys_held_together_give_the_newest_then_the_older_again(self):
        terminal, wav = self.start_recording_sound()
        terminal.keys("keydown", "z", "sleep", "0.5", "keydown", "w", "sleep", "0.5", "keyup", "w",
                      "sleep", "0.5", "keyup", "z")
        wait_until(lambda: re.search(r"Last Note Hit: z  Hz value: 536", terminal.text()), 20, "z again on row 20")
        self.quit(terminal)
        played = notes(wav)
        self.assertEqual([round(n.hz) for n in played], [round(divided(hz)) for hz in (Z_HZ, W_HZ, Z_HZ)], played)
        for note in played:
            self.assertAlmostEqual(note.duration_ms, 500, delta=30, msg=played)
        self.assertLess(played[1].start - played[0].end, RATE // 1000, "one note gives way to the next")

    def test_the_recording_keeps_the_held_lengths(self):
        terminal = self.start("--record", "tune")
        terminal.keys("keydown", "z", "sleep", "0.5", "keyup", "z", "sleep", "0.3", "keydown", "w", "sleep", "0.8",
                      "keyup", "w")
        wait_until(lambda: "tune.MLD: 2 notes" in terminal.text(), 20, "two notes on row 24")
        self.quit(terminal)
        lines = song_lines(os.path.join(terminal.workdir, "tune.MLD"))
        self.assertEqual([line.rsplit(" ", 1)[0] for line in lines], ["TONE 536", "WAIT", "TONE 1432"], lines)
        for line, hundredths in zip(lines, (50, 30, 80)):
            self.assertAlmostEqual(int(line.rsplit(" ", 1)[1]), hundredths, delta=3, msg=lines)

    def test_every_way_out_gives_the_keyboard_back(self):
        def signalled(number):
            return lambda t: t.send_signal(number)

        def held_then(number):
            return lambda t: (t.keys("keydown", "z", "sleep", "0.6"), t.send_signal(number))
        ways = [("the space bar", lambda t: t.keys("key", "space"), 0),
                ("Ctrl-C", lambda t: t.keys("key", "ctrl+c"), 255),
                ("SIGTERM while a key is held", held_then(signal.SIGTERM), 128 + signal.SIGTERM),
                ("a hang-up", signalled(signal.SIGHUP), 128 + signal.SIGHUP),
                ("a crash", signalled(signal.SIGSEGV), 128 + signal.SIGSEGV)]
        for name, leave, code in ways:
            with self.subTest(way=name):
                terminal = self.start("--record", "tune")
                terminal.keys("keydown", "w", "sleep", "0.3", "keyup", "w")
                wait_until(lambda: "tune.MLD: 1 note" in terminal.text(), 20, "a note on row 24")
                leave(terminal)
                self.assertEqual(terminal.wait_exit(), code, terminal.stderr())
                terminal.keys("keyup", "z")
                self.assert_terminal_restored(terminal)
                if code == 128 + signal.SIGSEGV:
                    continue  # a crash keeps the song by the crash procedure, not here
                self.assertTrue(terminal.stderr().startswith("klavir: the song is in tune.MLD\n"), terminal.stderr())
                lines = song_lines(os.path.join(terminal.workdir, "tune.MLD"))
                self.assertEqual(lines[0].rsplit(" ", 1)[0], "TONE 1432", lines)
                self.assertAlmostEqual(int(lines[0].rsplit(" ", 1)[1]), 30, delta=3, msg=lines)
                if code == 128 + signal.SIGTERM:
                    # The note still held when the program was ended goes as far as it sounded.
                    self.assertEqual(lines[2].rsplit(" ", 1)[0], "TONE 536", lines)
                    self.assertAlmostEqual(int(lines[2].rsplit(" ", 1)[1]), 60, delta=10, msg=lines)


class KlavirHoldInTmux(TerminalTestCase):
    def test_without_releases_a_note_lasts_while_its_repeats_come(self):
        terminal = self.open_terminal()
        wav = os.path.join(terminal.dir, "piano.wav")
        terminal.start([require_binary(self, "klavir"), "--hold"], {"MELODIUM_SOUND": "wav:" + wav})
        terminal.wait_for_text("Press the space bar to quit")
        # A key held: its character, the terminal's repeat delay, then repeats every 30 ms.
        pressed = time.monotonic()
        terminal.type("z")
        sent = []
        for repeat in range(40):
            time.sleep(max(0.0, pressed + 0.5 + repeat * 0.03 - time.monotonic()))
            sent.append(time.monotonic())
            terminal.type("z")
        terminal.wait_for(lambda s: s.row_text(20) == "Last Note Hit: z  Hz value: 536", what="z on row 20")
        time.sleep(0.5)
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_terminal_restored(terminal)
        played = tones(wav)
        # The press as a note of its own, a gap, then one note from the first repeat to after the last.
        self.assertEqual(len(played), 2, played)
        self.assertAlmostEqual(played[0].duration_ms, 250, delta=1.5, msg=played)
        first, last = ((t - pressed) * 1000 for t in (sent[0], sent[-1]))
        ends = (played[1].end - played[0].start) * 1000 / RATE
        self.assertAlmostEqual((played[1].start - played[0].start) * 1000 / RATE, first, delta=100, msg=played)
        self.assertGreater(ends, last - 50, played)
        self.assertLess(ends, last + 250, played)


if __name__ == "__main__":
    main()
