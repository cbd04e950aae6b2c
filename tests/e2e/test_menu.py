"""melodium's menu in a real terminal: its cells and colours, the default song, quitting and signals."""

import os
import signal
import sys
import wave

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, main, require_binary  # noqa: E402
from wav_tones import tones  # noqa: E402

BANNER = 'MELODIUM - "CHAT.DAT" Chat file player for VORTEL 2.7b'
PROMPT = "What'll it be? (DPEQ): "

# Every row of the menu as (column, text, colour) pieces; the rows not named are blank.
MENU = {
    1: [(1, BANNER, 14)],
    4: [(1, "You have the following options:", 14)],
    6: [(1, "(", 9), (2, "D", 14), (3, ")", 9), (4, " Play default CHAT.DAT file", 11)],
    7: [(1, "(", 9), (2, "P", 14), (3, ")", 9), (4, " Pick and play Chat files", 11)],
    8: [(1, "(", 9), (2, "E", 14), (3, ")", 9), (4, " Edit/Compose a Chat song/sound", 11)],
    9: [(1, "(", 9), (2, "Q", 14), (3, ")", 9), (4, "uit to operating system", 11)],
    11: [(1, "What'll it be? ", 11), (16, "(", 9), (17, "DPEQ", 15), (21, ")", 9), (22, ":", 3), (23, " ", 14)],
}
CREDIT_ROW = 2


def menu_shown(screen):
    return screen.row_text(1) == BANNER and screen.row_text(11) == PROMPT.rstrip() and screen.cursor == (24, 11)


class MenuTest(TerminalTestCase):
    def start(self, chat_dat=None, term="tmux-256color", env=None):
        path = require_binary(self, "melodium")
        terminal = self.open_terminal(term)
        if chat_dat is not None:
            with open(os.path.join(terminal.workdir, "CHAT.DAT"), "wb") as f:
                f.write(chat_dat.replace("\n", "\r\n").encode("ascii"))
        terminal.start([path], env)
        terminal.wait_for(menu_shown, what="the menu")
        return terminal

    def assert_menu(self, screen, where):
        for row in range(1, 26):
            pieces = MENU.get(row, [])
            text = "".join(c.char for c in screen.rows[row - 1])
            if row == CREDIT_ROW:
                self.assertTrue(text.strip(), f"{where}: the credit line is empty")
                for column in range(1, len(text.rstrip()) + 1):
                    self.assertEqual(screen.cell(column, row).pc_foreground(), 11, f"{where}: credit column {column}")
                continue
            covered = set()
            for column, piece, colour in pieces:
                for i, char in enumerate(piece):
                    cell = screen.cell(column + i, row)
                    self.assertEqual(cell.char, char, f"{where}: row {row} column {column + i}")
                    # A blank shows no foreground, so the terminal need not be told one.
                    if char != " ":
                        self.assertEqual(cell.pc_foreground(), colour,
                                         f"{where}: colour of row {row} column {column + i}")
                    covered.add(column + i)
            for column in range(1, 81):
                cell = screen.cell(column, row)
                self.assertEqual(cell.pc_background(), 0, f"{where}: background of row {row} column {column}")
                if column not in covered:
                    self.assertEqual(cell.char, " ", f"{where}: row {row} column {column} should be blank")
        self.assertEqual(screen.cursor, (24, 11), f"{where}: the cursor waits after the prompt")

    def test_menu_cell_by_cell_with_sixteen_colours_and_with_eight(self):
        for term in ("tmux-256color", "screen"):
            with self.subTest(term=term):
                terminal = self.start(term=term)
                self.assert_menu(terminal.capture(), term)
                terminal.type("x")
                terminal.send_keys("Up", "F1")
                terminal.type("q")
                self.assertEqual(terminal.wait_exit(), 0)
                screen = terminal.capture()
                self.assertEqual(screen.row_text(11), PROMPT + "Q")
                self.assertEqual(screen.cursor, (1, 12))
                self.assert_terminal_restored(terminal)

    def test_play_default_without_chat_dat(self):
        terminal = self.start()
        terminal.type("d")
        screen = terminal.wait_for_text("CHAT.DAT not found, nothing to do.")
        self.assertEqual(screen.row_text(4), "CHAT.DAT not found, nothing to do.")
        self.assertEqual(screen.cell(1, 4).pc_foreground(), 12)
        self.assertEqual(screen.row_text(1), BANNER)
        # Two seconds later the menu is back, drawn afresh.
        screen = terminal.wait_for(lambda s: menu_shown(s) and not s.contains("not found"), timeout=6,
                                   what="the menu again")
        self.assert_menu(screen, "after D")

    def test_play_default_song_with_comments_and_dots(self):
        song = ";Intro\nTONE 440 10\nTONE 880 10\nWAIT 10\n;Coda\nWAIT 150\n"
        terminal = self.start(chat_dat=song)
        terminal.type("D")
        screen = terminal.wait_for(lambda s: s.row_text(9) == "Coda", what="the second comment")
        self.assertEqual(screen.row_text(4), "Playing CHAT.DAT")
        self.assertEqual(screen.cell(1, 4).pc_foreground(), 11)
        self.assertEqual(screen.cell(9, 4).pc_foreground(), 14)
        self.assertEqual(screen.row_text(7), "Intro")
        self.assertEqual(screen.cell(1, 7).pc_foreground(), 15)
        self.assertEqual(screen.row_text(8), "...")
        self.assertEqual(screen.cell(1, 8).pc_foreground(), 14)
        # The last WAIT's dot, "All Done." and the menu's redraw follow one another without a wait,
        # so the screen is next shown with the menu: "All Done." never reaches the terminal.
        screen = terminal.wait_for(lambda s: menu_shown(s) and not s.contains("Coda"), timeout=6,
                                   what="the menu again")
        self.assert_menu(screen, "after the song")
        self.assertIn(b"...", terminal.output())
        self.assertNotIn(b"All Done.", terminal.output())

    def test_song_stopped_with_q_ends_the_program(self):
        song = "TONE 440 300\n" * 20
        terminal = self.start(chat_dat=song)
        terminal.type("D")
        terminal.wait_for_text("Playing CHAT.DAT")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(timeout=10), 0)
        screen = terminal.capture()
        # The key that stopped the song is the menu's next choice; the menu stays with its echo.
        self.assertEqual(screen.row_text(1), BANNER)
        self.assertEqual(screen.row_text(11), PROMPT + "Q")
        self.assertEqual(screen.cursor, (1, 12))
        self.assertFalse(screen.contains("Playing"))
        self.assert_terminal_restored(terminal)

    def test_the_wav_of_a_stopped_song_holds_what_was_played(self):
        song = "TONE 440 50\nWAIT 20\nTONE 880 30\nWAIT 20\n" + "TONE 660 100\n" * 20
        wav = None
        terminal = self.open_terminal()
        path = require_binary(self, "melodium")
        with open(os.path.join(terminal.workdir, "CHAT.DAT"), "wb") as f:
            f.write(song.replace("\n", "\r\n").encode("ascii"))
        wav = os.path.join(terminal.dir, "song.wav")
        terminal.start([path], {"MELODIUM_SOUND": "wav:" + wav})
        terminal.wait_for(menu_shown, what="the menu")
        terminal.type("D")
        # Four dots: both tones, both waits; the fifth line's tone is sounding.
        terminal.wait_for(lambda s: s.row_text(6) == "....", what="four dots")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(timeout=10), 0)
        played = tones(wav)
        # The note that was sounding when q came plays to its end; nothing follows it.
        self.assertEqual(len(played), 3, played)
        first, second, third = played
        for tone, hz, ms in ((first, 440, 500), (second, 880, 300), (third, 660, 1000)):
            self.assertAlmostEqual(tone.hz, 1193181 / (1193181 // hz), delta=hz * 0.005, msg=played)
            self.assertAlmostEqual(tone.duration_ms, ms, delta=1.5, msg=played)
        # The waits between them: 200 ms of silence each, on the dot.
        self.assertAlmostEqual((second.start - first.end) / 48, 200, delta=1.5)
        self.assertAlmostEqual((third.start - second.end) / 48, 200, delta=1.5)

    def test_sigterm_and_sighup_leave_a_sane_terminal_and_a_complete_wav(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal.Signals(number).name):
                path = require_binary(self, "melodium")
                terminal = self.open_terminal()
                with open(os.path.join(terminal.workdir, "CHAT.DAT"), "wb") as f:
                    f.write(b"TONE 440 300\r\n" * 20)
                wav = os.path.join(terminal.dir, "song.wav")
                terminal.start([path], {"MELODIUM_SOUND": "wav:" + wav})
                terminal.wait_for(menu_shown, what="the menu")
                terminal.type("D")
                terminal.wait_for_text("Playing CHAT.DAT")
                terminal.send_signal(number)
                self.assertEqual(terminal.wait_exit(), 128 + number)
                self.assert_terminal_restored(terminal)
                with wave.open(wav) as sound:
                    frames = sound.getnframes()
                    self.assertGreater(frames, 0)
                    self.assertEqual(len(sound.readframes(frames)), frames * sound.getsampwidth())

    def test_sigterm_at_the_menu(self):
        terminal = self.start()
        terminal.send_signal(signal.SIGTERM)
        self.assertEqual(terminal.wait_exit(), 128 + signal.SIGTERM)
        self.assert_terminal_restored(terminal)
        # The menu stays on the terminal, moved up by the new lines that come below it.
        screen = terminal.capture()
        self.assertTrue(screen.contains("What'll it be? (DPEQ):"), screen.dump())


if __name__ == "__main__":
    main()
