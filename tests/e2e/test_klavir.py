"""klavir in a real terminal: notes on row 20, the space bar to quit, Ctrl-C and signals; the
recording of what is played as a song."""

import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, main, require_binary  # noqa: E402
from wav_tones import RATE, tones  # noqa: E402

ROW_20 = 20
ROW_24 = 24


class KlavirTest(TerminalTestCase):
    def start(self, term="tmux-256color", env=None):
        path = require_binary(self, "klavir")
        terminal = self.open_terminal(term)
        terminal.start([path], env)
        terminal.wait_for_text("Press the space bar to quit")
        return terminal

    def test_notes_show_on_row_20_and_space_quits(self):
        terminal = self.start()
        self.assertEqual(terminal.pane_flag("alternate_on"), "0", "the chart is drawn on the normal screen")
        terminal.type("Z")
        terminal.wait_for(lambda s: s.row_text(ROW_20) == "Last Note Hit: Z  Hz value: 45", what="Z on row 20")
        terminal.type(")")
        screen = terminal.wait_for(lambda s: s.row_text(ROW_20) == "Last Note Hit: )  Hz value: 4050",
                                   what=") on row 20")
        self.assertEqual(screen.cursor, (33, ROW_20))
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)
        # The last screen stays, with the cursor two lines below row 20.
        screen = terminal.capture()
        self.assertEqual(screen.row_text(ROW_20), "Last Note Hit: )  Hz value: 4050")
        self.assertEqual(screen.row_text(18), "               Press the space bar to quit")
        self.assertEqual(screen.cursor, (1, 22))
        self.assert_terminal_restored(terminal)

    def test_the_wav_holds_each_note_for_250_ms(self):
        terminal = self.open_terminal()
        wav = os.path.join(terminal.dir, "piano.wav")
        terminal.start([require_binary(self, "klavir")], {"MELODIUM_SOUND": "wav:" + wav})
        terminal.wait_for_text("Press the space bar to quit")
        terminal.type("Z")
        terminal.wait_for(lambda s: s.row_text(ROW_20) == "Last Note Hit: Z  Hz value: 45", what="Z on row 20")
        time.sleep(0.5)  # the row shows as the note begins; let it end, so the two stand apart
        terminal.type(")")
        terminal.wait_for(lambda s: s.row_text(ROW_20).endswith("4050"), what=") on row 20")
        time.sleep(0.5)
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)
        played = tones(wav)
        self.assertEqual(len(played), 2, played)
        for tone, hz in zip(played, (45, 4050)):
            self.assertAlmostEqual(tone.duration_ms, 250, delta=1.5, msg=played)
            self.assertAlmostEqual(tone.hz, 1193181 / (1193181 // hz), delta=hz * 0.005, msg=played)

    def test_arrow_and_function_keys_arrive_as_the_pc_gives_them(self):
        # Up is 0 then scan code 72, which the piano takes for "H" (134 Hz); F1 (59, ";") plays nothing.
        terminal = self.start()
        terminal.send_keys("Up")
        terminal.wait_for(lambda s: s.row_text(ROW_20) == "Last Note Hit: H  Hz value: 134", what="Up as H")
        terminal.send_keys("F1", "Left")
        terminal.wait_for(lambda s: s.row_text(ROW_20) == "Last Note Hit: K  Hz value: 150", what="Left as K")
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)

    def test_mouse_reports_and_unknown_sequences_never_become_keys(self):
        # Every one of them holds digits or letters that are notes of the piano.
        terminal = self.start()
        terminal.send_bytes(b"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<35;12;6M\x1b[<64;1;1M"  # SGR mouse
                            b"\x1b[M !!\x1b[M#!!"                                     # X10 mouse
                            b"\x1b[I\x1b[?1;2c\x1b[200~\x1b[1;5A\x1b[27;5;9~")        # focus, replies, no PC key
        terminal.type("z")
        screen = terminal.wait_for(lambda s: s.row_text(ROW_20) != "", what="a note")
        self.assertEqual(screen.row_text(ROW_20), "Last Note Hit: z  Hz value: 536")
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)

    def test_ctrl_c_breaks_with_exit_code_255(self):
        terminal = self.start()
        terminal.send_keys("C-c")
        self.assertEqual(terminal.wait_exit(), 255)
        screen = terminal.capture()
        self.assertEqual(screen.row_text(19), "^C")
        self.assert_terminal_restored(terminal)

    def test_ctrl_c_breaks_while_the_terminal_is_small(self):
        # Keys are dropped behind the size notice, but the break still arrives.
        terminal = self.open_terminal(width=60, height=20)
        terminal.start([require_binary(self, "klavir")])
        terminal.wait_for_text("Until then keys and the mouse are ignored.")
        terminal.type(" ")
        terminal.send_keys("Escape")
        terminal.send_keys("C-c")
        self.assertEqual(terminal.wait_exit(), 255)
        self.assert_terminal_restored(terminal)

    def test_sigint_from_outside_is_ctrl_c(self):
        terminal = self.start()
        terminal.send_signal(signal.SIGINT)
        self.assertEqual(terminal.wait_exit(), 255)
        self.assertEqual(terminal.capture().row_text(19), "^C")
        self.assert_terminal_restored(terminal)

    def test_signals_that_end_it_leave_a_sane_terminal(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=signal.Signals(number).name):
                terminal = self.start()
                terminal.send_signal(number)
                self.assertEqual(terminal.wait_exit(), 128 + number)
                self.assert_terminal_restored(terminal)
                self.assertTrue(terminal.capture().contains("Press the space bar to quit"))

    def test_crash_resets_the_terminal(self):
        terminal = self.start()
        terminal.send_signal(signal.SIGSEGV)
        self.assertEqual(terminal.wait_exit(), 128 + signal.SIGSEGV)
        self.assert_terminal_restored(terminal)

    def test_linux_console_and_screen_entries(self):
        for term in ("screen", "linux"):
            with self.subTest(term=term):
                terminal = self.start(term)
                terminal.type("z")
                terminal.wait_for(lambda s: s.row_text(ROW_20) == "Last Note Hit: z  Hz value: 536",
                                  what="z on row 20")
                terminal.type(" ")
                self.assertEqual(terminal.wait_exit(), 0)
                self.assert_terminal_restored(terminal)


class KlavirRecordingTest(TerminalTestCase):
    def start(self, song="tune", env=None, wrapper=()):
        terminal = self.open_terminal()
        terminal.start([*wrapper, require_binary(self, "klavir"), "--record", song], env)
        return terminal

    def song_lines(self, path):
        with open(path, "rb") as f:
            text = f.read()
        self.assertTrue(text.endswith(b"\r\n"), text)
        lines = text.decode("ascii").split("\r\n")[:-1]
        self.assertRegex(lines[0], r"^;klavir \d{4}-\d\d-\d\d \d\d:\d\d$")
        return lines[1:]

    def play(self, terminal, keys_and_pauses):
        """Types each key once the one before has sounded, the given seconds after it was sent;
        the times each was sent."""
        sent = []
        for number, (key, pause) in enumerate(keys_and_pauses, 1):
            if sent:
                time.sleep(max(0.0, sent[-1] + 0.25 + pause - time.monotonic()))
            sent.append(time.monotonic())
            terminal.type(key)
            terminal.wait_for(lambda s: s.row_text(ROW_24).endswith(f": {number} note" + ("s" if number > 1 else "")),
                              what=f"note {number} on row 24")
        return sent

    def test_what_is_played_becomes_the_song_that_mld_plays_alike(self):
        terminal = self.open_terminal()
        wav = os.path.join(terminal.dir, "piano.wav")
        terminal.start([require_binary(self, "klavir"), "-r", "tune"], {"MELODIUM_SOUND": "wav:" + wav})
        screen = terminal.wait_for(lambda s: s.row_text(ROW_24) == "Recording tune.MLD: 0 notes",
                                   what="the recording line")
        # In the console's colour, as the rest of the piano; the cursor where it stood.
        colour = lambda cell: (cell.fg, cell.bg, cell.bold, cell.blink)  # noqa: E731
        self.assertEqual({colour(screen.cell(c, ROW_24)) for c in range(1, 28)}, {colour(screen.cell(16, 18))})
        self.assertEqual(screen.cursor, (1, 19))
        sent = self.play(terminal, [("Z", None), ("x", 0.6), ("5", 0.35), (")", 0.8)])
        screen = terminal.capture()
        self.assertEqual(screen.row_text(ROW_20), "Last Note Hit: )  Hz value: 4050")
        self.assertEqual(screen.cursor, (33, ROW_20))
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assertEqual(terminal.stderr(), "klavir: the song is in tune.MLD\n")
        song = os.path.join(terminal.workdir, "tune.MLD")
        lines = self.song_lines(song)
        self.assertEqual([line for line in lines if line.startswith("TONE")],
                         ["TONE 45 25", "TONE 568 25", "TONE 379 25", "TONE 4050 25"])
        waits = [int(line[5:]) / 100 for line in lines if line.startswith("WAIT")]
        self.assertEqual(len(waits), 3, lines)
        for wait, pause in zip(waits, [b - a - 0.25 for a, b in zip(sent, sent[1:])]):
            self.assertAlmostEqual(wait, pause, delta=0.1, msg=(lines, sent))
        # mld renders the song with the notes where the piano played them.
        rendered = os.path.join(terminal.dir, "rendered.wav")
        result = subprocess.run([require_binary(self, "mld"), "render", song, rendered], capture_output=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        played, replayed = tones(wav), tones(rendered)
        self.assertEqual(len(played), 4, played)
        self.assertEqual(len(replayed), 4, replayed)
        for one, other in zip(played, replayed):
            self.assertAlmostEqual(one.hz, other.hz, delta=one.hz * 0.002, msg=(played, replayed))
            self.assertAlmostEqual(one.duration_ms, other.duration_ms, delta=0.5, msg=(played, replayed))
            at, again = (one.start - played[0].start) / RATE, (other.start - replayed[0].start) / RATE
            self.assertAlmostEqual(at, again, delta=0.0055, msg=(played, replayed))

    def test_an_existing_file_is_refused_and_left_alone(self):
        terminal = self.open_terminal()
        song = os.path.join(terminal.workdir, "TUNE.MLD")
        with open(song, "wb") as f:
            f.write(b"theirs")
        terminal.start([require_binary(self, "klavir"), "--record=TUNE.MLD"])
        self.assertEqual(terminal.wait_exit(), 1)
        self.assertEqual(terminal.stderr(), "klavir: TUNE.MLD: the file exists, and a recording never replaces one\n")
        self.assertFalse(terminal.capture().contains("Press the space bar"))
        with open(song, "rb") as f:
            self.assertEqual(f.read(), b"theirs")
        self.assertEqual(os.listdir(terminal.workdir), ["TUNE.MLD"])

    def test_a_hang_up_writes_the_song_before_the_terminal_is_given_back(self):
        for number in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=signal.Signals(number).name):
                terminal = self.start()
                terminal.wait_for_text("Recording tune.MLD: 0 notes")
                self.play(terminal, [("q", None), ("w", 0.2)])
                terminal.send_signal(number)
                self.assertEqual(terminal.wait_exit(), 128 + number)
                # The shell adds its word for the signal.
                self.assertTrue(terminal.stderr().startswith("klavir: the song is in tune.MLD\n"), terminal.stderr())
                lines = self.song_lines(os.path.join(terminal.workdir, "tune.MLD"))
                self.assertEqual(lines[0], "TONE 1351 25")
                self.assertRegex(lines[1], r"^WAIT \d+$")
                self.assertEqual(lines[2:], ["TONE 1432 25"])
                self.assert_terminal_restored(terminal)

    def test_a_crash_keeps_the_recording_in_the_state_directory(self):
        for number in (signal.SIGSEGV, signal.SIGABRT, signal.SIGXCPU):
            with self.subTest(signal=signal.Signals(number).name):
                terminal = self.start()
                terminal.wait_for_text("Recording tune.MLD: 0 notes")
                self.play(terminal, [("q", None)])
                terminal.send_signal(number)
                self.assertEqual(terminal.wait_exit(), 128 + number)
                kept = os.path.join(terminal.dir, "state", "melodium", "tune.MLD")
                self.assertTrue(terminal.stderr().startswith(f"klavir: crashed; the recording was kept in {kept}\n"),
                                terminal.stderr())
                self.assertEqual(self.song_lines(kept), ["TONE 1351 25"])
                self.assertEqual(os.listdir(terminal.workdir), [])
                self.assert_terminal_restored(terminal)
                terminal.close()

    def test_a_song_that_a_kill_cut_short_is_named_by_the_next_recording(self):
        terminal = self.open_terminal()
        # What a kill -9 during the song's write leaves.
        left = "old.MLD.~recording~Ab12Cd"
        with open(os.path.join(terminal.workdir, left), "wb") as f:
            f.write(b";klavir 2026-12-24 19:40\r\nTONE 45 25\r\n")
        terminal.start([require_binary(self, "klavir"), "-r", "tune"])
        terminal.wait_for_text("Recording tune.MLD: 0 notes")
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assertEqual(terminal.stderr(),
                         f"klavir: the song is in tune.MLD; a recording cut short before left its song in {left}\n")
        self.assertEqual(sorted(os.listdir(terminal.workdir)), [left, "tune.MLD"])

    def test_a_directory_that_takes_no_file_is_said_with_exit_code_1(self):
        # Root writes into any directory: the piano runs as an ordinary user then.
        as_user = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") if os.geteuid() == 0 else ()
        if as_user and subprocess.run(["setpriv", "--version"], capture_output=True).returncode != 0:
            self.skipTest("setpriv is not installed")
        for early in (True, False):
            with self.subTest(read_only="from the start" if early else "meanwhile"):
                terminal = self.open_terminal()
                state = os.path.join(terminal.dir, "state")
                os.mkdir(state)
                for directory in (terminal.dir, terminal.workdir, state):
                    os.chmod(directory, 0o777)
                if early:
                    os.chmod(terminal.workdir, 0o555)
                terminal.start([*as_user, require_binary(self, "klavir"), "-r", "tune"],
                               {"XDG_STATE_HOME": state, "HOME": state})
                if early:
                    self.assertEqual(terminal.wait_exit(), 1)
                    self.assertEqual(terminal.stderr(),
                                     "klavir: tune.MLD: no song can be written there: Permission denied\n")
                    continue
                terminal.wait_for_text("Recording tune.MLD: 0 notes")
                self.play(terminal, [("Z", None)])
                os.chmod(terminal.workdir, 0o555)
                terminal.type(" ")
                self.assertEqual(terminal.wait_exit(), 1)
                kept = os.path.join(state, "melodium", "tune.MLD")
                self.assertEqual(terminal.stderr(), "klavir: tune.MLD: the song could not be written: "
                                 f"Permission denied; it was kept in {kept}\n")
                self.assertEqual(self.song_lines(kept), ["TONE 45 25"])
                self.assertEqual(os.listdir(terminal.workdir), [])

    def test_the_command_line_is_read_as_linux_programs_read_it(self):
        klavir = require_binary(self, "klavir")
        cases = [(["--record"], "klavir: option '--record' needs a song file name\n"),
                 (["-r"], "klavir: option '-r' needs a song file name\n"),
                 (["--record", ""], "klavir: the song file name is empty\n"),
                 (["--recrod", "x"], "klavir: unknown option '--recrod'\n"),
                 (["-x"], "klavir: unknown option '-x'\n"),
                 (["tune"], "klavir: unexpected argument 'tune'\n")]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([klavir, *arguments], capture_output=True, text=True, timeout=10,
                                        stdin=subprocess.DEVNULL)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, message + "Try 'klavir --help' for more information.\n"))
        result = subprocess.run([klavir, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith("Usage: klavir [--record SONG] [--help | --version]\n"))
        self.assertIn("-r, --record SONG", result.stdout)


if __name__ == "__main__":
    main()
