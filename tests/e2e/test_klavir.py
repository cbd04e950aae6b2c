"""klavir in a real terminal: notes on row 20, the space bar to quit, Ctrl-C and signals."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, main, require_binary  # noqa: E402
from wav_tones import tones  # noqa: E402

ROW_20 = 20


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


if __name__ == "__main__":
    main()
