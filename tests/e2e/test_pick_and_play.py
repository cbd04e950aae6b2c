"""Pick and play in a real terminal: the song picker cell by cell with its colours, driven by the
arrow keys, the mouse (SGR reports) and the wheel; songs played one after another, in the WAV."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, main, require_binary  # noqa: E402
from wav_tones import tones  # noqa: E402

SHORT_BANNER = "MELODIUM - Chat file player for VORTEL 2.7b"
PROMPT = "What'll it be? (DPEQ): "

# The song picker's window: columns 2 to 73, rows 5 to 24; cells of 14 columns from column 3.
LEFT, RIGHT, TOP, BOTTOM = 2, 73, 5, 24
FRAME, FRAME_BACK, FILE, LIST_BACK, BAR, BAR_BACK = 9, 1, 15, 1, 11, 3


def cell_origin(position):
    return LEFT + 1 + ((position - 1) % 5) * 14, TOP + 1 + (position - 1) // 5


def bar_position(screen, count):
    """The position whose cell carries the bar's background, or None."""
    found = [p for p in range(1, count + 1) if screen.cell(*cell_origin(p)).pc_background() == BAR_BACK]
    return found[0] if len(found) == 1 else None


def picker_shown(screen):
    return screen.row_text(1) == SHORT_BANNER and screen.cell(LEFT, TOP).char == "\u250c"


def menu_shown(screen):
    return screen.row_text(11) == PROMPT.rstrip() and screen.cursor == (24, 11)


def sgr_mouse(button, column, row, release=False):
    return f"\x1b[<{button};{column};{row}{'m' if release else 'M'}".encode("ascii")


class PickAndPlayTest(TerminalTestCase):
    def start(self, songs, wav, env=None):
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        for name, text in songs.items():
            with open(os.path.join(terminal.workdir, name), "wb") as f:
                f.write(text.replace("\n", "\r\n").encode("ascii"))
        self.wav = os.path.join(terminal.dir, "songs.wav")
        terminal.start([path], dict({"MELODIUM_SOUND": "wav:" + self.wav} if wav else {}, **(env or {})))
        terminal.wait_for(menu_shown, what="the menu")
        return terminal

    def wait_bar(self, terminal, position, count, what):
        return terminal.wait_for(lambda s: picker_shown(s) and bar_position(s, count) == position,
                                 what=f"the bar on {position} after {what}")

    def assert_picker(self, screen, names):
        """Every cell of the screen: the header above, the window, blanks around it."""
        self.assertEqual(screen.row_text(1), SHORT_BANNER)
        self.assertEqual(screen.cell(1, 1).pc_foreground(), 14)
        self.assertTrue(screen.row_text(2))
        self.assertEqual(screen.cell(1, 2).pc_foreground(), 11)
        for row in (3, 4, 25):
            self.assertEqual(screen.row_text(row), "", f"row {row}")
        path = "C:\\*.MLD"
        top = "\u250c\u2500" + path + "\u2500" * (RIGHT - LEFT - 2 - len(path)) + "\u2510"
        bottom = "\u2514" + "\u2500" * (RIGHT - LEFT - 1) + "\u2518"
        for row in range(TOP, BOTTOM + 1):
            text = "".join(screen.cell(c, row).char for c in range(1, 81))
            self.assertEqual(text[0], " ", f"row {row} column 1")
            self.assertEqual(text[RIGHT:], " " * (80 - RIGHT), f"row {row} right of the window")
            if row == TOP:
                self.assertEqual(text[LEFT - 1:RIGHT], top)
            elif row == BOTTOM:
                self.assertEqual(text[LEFT - 1:RIGHT], bottom)
            else:
                self.assertEqual(text[LEFT - 1], "\u2502", f"row {row}")
                self.assertEqual(text[RIGHT - 1], "\u2502", f"row {row}")
                expected = ""
                for position in range(1 + (row - TOP - 1) * 5, 1 + (row - TOP) * 5):
                    name = names[position - 1] if position <= len(names) else ""
                    expected += (" " + name).ljust(14)
                self.assertEqual(text[LEFT:RIGHT - 1], expected, f"row {row}")
            for column in range(LEFT, RIGHT + 1):
                cell = screen.cell(column, row)
                frame = row in (TOP, BOTTOM) or column in (LEFT, RIGHT)
                position = None
                if not frame:
                    p = (row - TOP - 1) * 5 + (column - LEFT - 1) // 14 + 1
                    position = p if p <= len(names) else None
                background = BAR_BACK if position == 1 else FRAME_BACK if frame else LIST_BACK
                self.assertEqual(cell.pc_background(), background, f"background of row {row} column {column}")
                if cell.char != " ":
                    foreground = FRAME if frame else BAR if position == 1 else FILE
                    self.assertEqual(cell.pc_foreground(), foreground, f"colour of row {row} column {column}")
            for column in list(range(1, LEFT)) + list(range(RIGHT + 1, 81)):
                self.assertEqual(screen.cell(column, row).pc_background(), 0, f"row {row} column {column}")

    def test_song_picker_cell_by_cell_with_keys_mouse_and_wheel(self):
        names = [f"S{i:02}.MLD" for i in range(1, 13)]
        songs = {name.lower(): f"TONE {300 + 10 * i} 5\n" for i, name in enumerate(names, 1)}
        songs["notes.txt"] = "TONE 1000 5\n"
        terminal = self.start(songs, wav=True)
        terminal.type("p")
        screen = self.wait_bar(terminal, 1, 12, "P")
        self.assert_picker(screen, names)
        self.assertEqual(terminal.pane_flag("cursor_flag"), "0", "the cursor is hidden in the picker")
        steps = [("Down", 6), ("Right", 7), ("Left", 6), ("Up", 1), ("End", 5), ("Home", 1)]
        for key, position in steps:
            terminal.send_keys(key)
            self.wait_bar(terminal, position, 12, key)
        # The mouse: the first report tells where it is; then five columns right, five back.
        terminal.send_bytes(sgr_mouse(35, 40, 12))
        terminal.send_bytes(sgr_mouse(35, 45, 12))
        self.wait_bar(terminal, 2, 12, "the mouse moved right")
        terminal.send_bytes(sgr_mouse(35, 40, 12))
        self.wait_bar(terminal, 1, 12, "the mouse moved left")
        # Two wheel notches in one read move two rows; one back up.
        terminal.send_bytes(sgr_mouse(65, 40, 12) + sgr_mouse(65, 40, 12))
        self.wait_bar(terminal, 11, 12, "two notches down")
        terminal.send_bytes(sgr_mouse(64, 40, 12))
        self.wait_bar(terminal, 6, 12, "a notch up")
        # The left button chooses: S06 plays, and the picker comes back with the bar on the first.
        terminal.send_bytes(sgr_mouse(0, 40, 12) + sgr_mouse(0, 40, 12, release=True))
        terminal.wait_for(lambda s: picker_shown(s) and bar_position(s, 12) == 1 and b"S06" in terminal.output(),
                          what="the picker after S06")
        terminal.send_keys("Escape")
        terminal.wait_for(menu_shown, what="the menu after Esc")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        self.assert_terminal_restored(terminal)
        played = tones(self.wav)
        self.assertEqual(len(played), 1, played)
        self.assertAlmostEqual(played[0].hz, 1193181 / (1193181 // 360), delta=2)
        self.assertAlmostEqual(played[0].duration_ms, 50, delta=1.5)

    def test_the_bar_stands_out_on_a_monochrome_screen(self):
        """With NO_COLOR the bar and the entries would both be bright: the bar is shown in reverse."""
        terminal = self.start({"alarm.mld": "TONE 440 20\n", "bell.mld": "TONE 660 30\n"}, wav=False,
                              env={"NO_COLOR": "1"})

        def reversed_cells(screen):
            """Of the two entries' 14 cells each: the positions shown in reverse, all 14 or none."""
            shown = []
            for position in (1, 2):
                column, row = cell_origin(position)
                cells = {screen.cell(column + i, row).reverse for i in range(14)}
                shown += [position] if cells == {True} else [] if cells == {False} else ["mixed"]
            return shown

        terminal.type("p")
        for key, position in ((None, 1), ("Right", 2)):
            if key:
                terminal.send_keys(key)
            screen = terminal.wait_for(lambda s: picker_shown(s) and reversed_cells(s) == [position],
                                       what=f"the bar on {position} in reverse")
            self.assertEqual(screen.row_text(TOP + 1)[LEFT:LEFT + 28], " ALARM.MLD     BELL.MLD     ")
        terminal.send_keys("Escape")
        terminal.wait_for(menu_shown, what="the menu")
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)

    def test_two_songs_picked_and_played_then_esc(self):
        songs = {
            "alarm.mld": "TONE 440 20\n",
            "bell.mld": ";Bell\nTONE 660 30\nWAIT 10\n",
            "chime.mld": "TONE 880 20\n",
            "drum.mld": "TONE 220 25\n",
            "readme.txt": "TONE 1000 50\n",
        }
        terminal = self.start(songs, wav=True)
        terminal.type("P")
        self.wait_bar(terminal, 1, 4, "P")
        terminal.send_keys("Right")
        self.wait_bar(terminal, 2, 4, "Right")
        terminal.send_keys("Enter")
        terminal.wait_for(lambda s: picker_shown(s) and bar_position(s, 4) == 1, what="the picker after BELL")
        self.assertIn(b"BELL.MLD", terminal.output())
        terminal.send_keys("End")
        self.wait_bar(terminal, 4, 4, "End")
        terminal.send_keys("Enter")
        terminal.wait_for(lambda s: picker_shown(s) and bar_position(s, 4) == 1 and b"DRUM.MLD" in terminal.output(),
                          what="the picker after DRUM")
        terminal.send_keys("Escape")
        screen = terminal.wait_for(menu_shown, what="the menu")
        self.assertFalse(screen.contains("Now Playing"))
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        played = tones(self.wav)
        self.assertEqual(len(played), 2, played)
        for tone, hz, ms in zip(played, (660, 220), (300, 250)):
            self.assertAlmostEqual(tone.hz, 1193181 / (1193181 // hz), delta=hz * 0.005, msg=played)
            self.assertAlmostEqual(tone.duration_ms, ms, delta=1.5, msg=played)


if __name__ == "__main__":
    main()
