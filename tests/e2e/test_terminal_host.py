"""The terminal host around both programs: small terminals, no colours, no terminal at all."""

import os
import pty
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, TmuxTerminal, main, require_binary  # noqa: E402
from wav_tones import tones  # noqa: E402

BANNER = 'MELODIUM - "CHAT.DAT" Chat file player for VORTEL 2.7b'


def menu_shown(screen):
    return screen.row_text(1) == BANNER and screen.cursor == (24, 11)


class TerminalHostTest(TerminalTestCase):
    def test_small_terminal_shows_a_notice_and_drops_keys_until_it_is_large_enough(self):
        path = require_binary(self, "melodium")
        terminal = TmuxTerminal(width=60, height=20)
        self.addCleanup(terminal.close)
        terminal.start([path])
        screen = terminal.wait_for_text("Please make the terminal at least 80x25")
        self.assertEqual(screen.row_text(1), "Please make the terminal at least 80x25; it is 60x20.")
        self.assertEqual(screen.row_text(2), "Until then keys and the mouse are ignored.")
        # Keys typed at the notice would open the editor unseen: they are dropped.
        terminal.type("e")
        terminal.type("abc")
        terminal.send_keys("Enter")
        # One column or one row short is still too small.
        for width, height in ((79, 25), (80, 24)):
            terminal.resize(width, height)
            terminal.wait_for_text(f"it is {width}x{height}.")
        terminal.resize(80, 25)
        screen = terminal.wait_for(lambda s: s.row_text(1) == BANNER and s.cursor == (24, 11),
                                   what="the whole menu")
        self.assertEqual(screen.row_text(11), "What'll it be? (DPEQ):")
        self.assertEqual(screen.cell(1, 1).pc_foreground(), 14)
        self.assert_still_at_the_menu(terminal, "a key typed at the notice was taken")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_terminal_restored(terminal)

    def test_ending_while_small_leaves_the_prompt_a_line_of_its_own(self):
        terminal = self.open_terminal(width=60, height=20)
        terminal.start([require_binary(self, "melodium")])
        terminal.wait_for_text("Until then keys and the mouse are ignored.")
        terminal.type("q")
        # The resize is seen in the same wait that reads the q: once it shows, the q was dropped.
        terminal.resize(61, 20)
        terminal.wait_for_text("it is 61x20.")
        terminal.send_signal(signal.SIGTERM)
        self.assertEqual(terminal.wait_exit(), 128 + signal.SIGTERM)
        # The shell's word on the signal comes on the line below the notice.
        terminal.wait_for(lambda s: s.row_text(3) == "Terminated", what="the shell's note below the notice")
        self.assert_terminal_restored(terminal)

    def start_menu(self, env=None):
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        terminal.start([path], env)
        terminal.wait_for(menu_shown, what="the menu")
        return terminal

    def assert_still_at_the_menu(self, terminal, what):
        time.sleep(0.5)
        self.assertFalse(terminal.exited(), what)
        screen = terminal.capture()
        self.assertTrue(menu_shown(screen), f"{what}\n{screen.dump()}")

    def test_escape_strings_and_slow_sequences_are_no_menu_keys(self):
        terminal = self.start_menu()
        strings = [b"\x1b]0;quit dpeq\x07", b"\x1b]2;q\x1b\\", b"\x1bPq\x1b\\", b"\x1b_q\x1b\\",
                   b"\x1b^q\x1b\\", b"\x1bXq\x1b\\"]
        for string in strings:
            terminal.send_bytes(string)
        self.assert_still_at_the_menu(terminal, "a string from the terminal was taken for keys")
        # A network link that splits a key: ESC, 30 ms, the rest. Left and F2 are no menu keys;
        # their letters would play a song and quit.
        for rest in (b"[D", b"OQ"):
            terminal.send_bytes(b"\x1b")
            time.sleep(0.03)
            terminal.send_bytes(rest)
        self.assert_still_at_the_menu(terminal, "a split key was taken for its letters")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_terminal_restored(terminal)

    def test_every_signal_that_ends_the_program_restores_the_terminal_first(self):
        ending = [signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM,
                  signal.SIGPROF, signal.SIGXCPU, signal.SIGIO, signal.SIGPWR, signal.SIGRTMIN + 2]
        for number in ending:
            with self.subTest(signal=number):
                terminal = self.start_menu()
                terminal.send_signal(number)
                self.assertEqual(terminal.wait_exit(), 128 + number)
                self.assert_terminal_restored(terminal)
                terminal.close()
        # A closed pipe and the file-size limit fail as writes; the program goes on.
        terminal = self.start_menu()
        for number in (signal.SIGPIPE, signal.SIGXFSZ):
            terminal.send_signal(number)
        self.assert_still_at_the_menu(terminal, "SIGPIPE or SIGXFSZ ended the program")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)

    def test_a_stop_that_never_comes_gives_the_terminal_back_at_once(self):
        # The harness starts the program without job control: its process group is orphaned, and
        # the system discards the stop that SIGTSTP asks for.
        terminal = self.start_menu()
        terminal.send_signal(signal.SIGTSTP)
        time.sleep(0.3)
        terminal.type("q")  # in cooked mode it would wait for Enter, echoed over the screen
        self.assertEqual(terminal.wait_exit(5), 0)
        self.assert_terminal_restored(terminal)

    def test_keys_typed_while_the_terminal_is_small_are_dropped(self):
        path = require_binary(self, "klavir")
        terminal = TmuxTerminal(width=70, height=25)
        self.addCleanup(terminal.close)
        wav = os.path.join(terminal.dir, "piano.wav")
        terminal.start([path], {"MELODIUM_SOUND": "wav:" + wav})
        terminal.wait_for_text("Please make the terminal")
        terminal.type("h")
        terminal.resize(80, 25)
        terminal.wait_for_text("Press the space bar to quit")
        terminal.type("j")
        terminal.wait_for(lambda s: s.row_text(20) == "Last Note Hit: j  Hz value: 1136", what="the note of j")
        terminal.type(" ")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assertEqual([round(t.hz) for t in tones(wav)], [1136], "only the key typed at the piano sounds")

    def test_no_color_gives_the_monochrome_adapter(self):
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        terminal.start([path], {"NO_COLOR": "1"})
        screen = terminal.wait_for(lambda s: s.row_text(1) == BANNER and s.cursor == (24, 11), what="the menu")
        for row in screen.rows:
            for cell in row:
                self.assertIsNone(cell.fg, cell)
                self.assertIsNone(cell.bg, cell)
        # Bright colours are intense on the monochrome adapter, foreground 1 and 9 underlined.
        self.assertTrue(screen.cell(1, 1).bold)
        self.assertTrue(screen.cell(1, 6).underline)
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_terminal_restored(terminal)

    def run_on_pty(self, path, env):
        leader, follower = pty.openpty()
        try:
            result = subprocess.run([path], stdin=follower, stdout=follower, stderr=subprocess.PIPE,
                                    env=env, timeout=10)
        finally:
            os.close(follower)
            os.close(leader)
        return result

    def test_refuses_what_is_no_terminal_or_an_unknown_one(self):
        for name in ("klavir", "melodium"):
            path = require_binary(self, name)
            env = dict(os.environ, MELODIUM_SOUND="none", TERM="xterm-256color")
            with self.subTest(program=name, case="no terminal"):
                result = subprocess.run([path], stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=10)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode().count("\n"), 1, result.stderr)
                self.assertIn("terminal", result.stderr.decode())
            with self.subTest(program=name, case="unknown TERM"):
                result = self.run_on_pty(path, dict(env, TERM="no-such-terminal"))
                self.assertEqual(result.returncode, 1)
                self.assertIn("no-such-terminal", result.stderr.decode())
            with self.subTest(program=name, case="TERM with control bytes"):
                result = self.run_on_pty(path, dict(env, TERM="evil\x1b]0;x\x07\x1b[2J"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"evil?]0;x??[2J", result.stderr)
                self.assertNotIn(b"\x1b", result.stderr)
            with self.subTest(program=name, case="no TERM"):
                result = self.run_on_pty(path, {k: v for k, v in env.items() if k != "TERM"})
                self.assertEqual(result.returncode, 1)
                self.assertIn("TERM", result.stderr.decode())


if __name__ == "__main__":
    main()
