"""Editing songs from melodium's menu in a real terminal, with real files: composing, saving,
installing as CHAT.DAT, a song chosen in the picker, a failed save and a hang-up while editing."""

import os
import random
import signal
import stat
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from tmux_harness import TerminalTestCase, main, require_binary  # noqa: E402
from wav_tones import tones  # noqa: E402

PROMPT = "Edit which file (Hit enter for directory) :"
TITLE = "Melodium - VORTEL BBS Chat Sound Composer"


def menu_shown(screen):
    return screen.row_text(11).startswith("What'll it be?") and screen.cursor == (24, 11)


def window_row(screen, row):
    """The text window's part of a row: columns 1 to 40, without the panel beside it."""
    return screen.row_text(row)[:40].rstrip()


def song_bytes(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


class EditSongTest(TerminalTestCase):
    def start(self, files=None, wav=None, env=None):
        """melodium at its menu in a fresh directory with the files; wav: a file name for the sound."""
        path = require_binary(self, "melodium")
        terminal = self.open_terminal()
        for name, data in (files or {}).items():
            with open(os.path.join(terminal.workdir, name), "wb") as f:
                f.write(data)
        variables = dict(env or {})
        if wav:
            variables["MELODIUM_SOUND"] = "wav:" + os.path.join(terminal.dir, wav)
        terminal.start([path], variables)
        terminal.wait_for(menu_shown, what="the menu")
        return terminal

    def open_editor(self, terminal, answer):
        terminal.type("e")
        terminal.wait_for_text(PROMPT)
        terminal.type(answer)
        terminal.send_keys("Enter")
        return terminal.wait_for(lambda s: s.row_text(1).startswith(TITLE), what="the editor")

    def file(self, terminal, name):
        with open(os.path.join(terminal.workdir, name), "rb") as f:
            return f.read()

    def test_compose_play_save_and_install(self):
        terminal = self.start(wav="edit.wav")
        wav = os.path.join(terminal.dir, "edit.wav")
        screen = self.open_editor(terminal, "song")
        self.assertEqual(screen.row_text(3)[:23].rstrip(), "File Loaded : SONG.MLD")
        for line in ("TONE 440 20", "WAIT 10", "TONE 880 20"):
            terminal.send_keys("Enter")
            terminal.type(line)
        terminal.wait_for(lambda s: window_row(s, 9).startswith("TONE 880 20"), what="the typed lines")
        terminal.send_keys("M-p")
        # The song lasts half a second and shows nothing; a key sent meanwhile would stop it.
        time.sleep(1.5)
        terminal.send_keys("Escape")
        terminal.wait_for_text('Save "SONG.MLD"? ', timeout=10)
        terminal.type("Y")
        terminal.wait_for_text('Use "SONG.MLD" as your CHAT.DAT? ')
        terminal.type("y")
        terminal.wait_for(menu_shown, what="the menu after the install")
        expected = song_bytes([";A new song by you", "TONE 440 20", "WAIT 10", "TONE 880 20"])
        self.assertEqual(self.file(terminal, "SONG.MLD"), expected)
        self.assertEqual(self.file(terminal, "CHAT.DAT"), expected)
        terminal.type("q")
        self.assertEqual(terminal.wait_exit(), 0)
        heard = tones(wav)
        self.assertEqual(len(heard), 2, heard)
        for tone, hz in zip(heard, (440, 880)):
            self.assertAlmostEqual(tone.hz, hz, delta=3)
            self.assertAlmostEqual(tone.duration_ms, 200, delta=3)
        self.assertAlmostEqual((heard[1].start - heard[0].end) / 48, 100, delta=3)
        self.assert_terminal_restored(terminal)

    def test_song_with_a_long_linux_name_chosen_in_the_picker(self):
        original = song_bytes([";Long name", "TONE 500 5"])
        terminal = self.start({"a song with a long name.mld": original, "ZZZ.MLD": song_bytes(["WAIT 1"])})
        terminal.type("e")
        terminal.wait_for_text(PROMPT)
        terminal.send_keys("Enter")
        screen = terminal.wait_for(lambda s: s.contains("ZZZ.MLD"), what="the song picker")
        alias = next(word for word in screen.row_text(6).split() if word.endswith(".MLD") and word != "ZZZ.MLD")
        self.assertTrue(alias.startswith("ASONGW"), alias)
        terminal.send_keys("Enter")
        screen = terminal.wait_for(lambda s: s.row_text(1).startswith(TITLE), what="the editor")
        self.assertIn(alias, screen.row_text(3))
        self.assertEqual(window_row(screen, 6), ";Long name")
        terminal.send_keys("Down", "End")
        terminal.type(" ;edited")
        terminal.send_keys("Escape")
        terminal.wait_for_text("? ")
        terminal.type("y")
        terminal.wait_for_text("as your CHAT.DAT? ")
        terminal.type("n")
        terminal.wait_for(menu_shown, what="the menu")
        # The alias opened the Linux file, and the save went back to it.
        self.assertEqual(self.file(terminal, "a song with a long name.mld"),
                         song_bytes([";Long name", "TONE 500 5 ;edited"]))
        self.assertFalse(os.path.exists(os.path.join(terminal.workdir, "CHAT.DAT")))

    def test_read_only_files_are_reported_and_nothing_is_lost(self):
        old_chat = song_bytes(["TONE 100 1"])
        terminal = self.start({"LOCKED.MLD": song_bytes(["WAIT 1"]), "CHAT.DAT": old_chat,
                               "FREE.MLD": song_bytes(["WAIT 2"])})
        for name in ("LOCKED.MLD", "CHAT.DAT"):
            os.chmod(os.path.join(terminal.workdir, name), stat.S_IRUSR | stat.S_IRGRP)
        # The song file cannot be written: the editor says why and stays, with the text as it was.
        self.open_editor(terminal, "locked")
        terminal.type("X")
        terminal.send_keys("Escape")
        terminal.wait_for_text('Save "LOCKED.MLD"? ')
        terminal.type("y")
        screen = terminal.wait_for_text("read-only")
        self.assertEqual(screen.cell(1, 3).pc_foreground(), 12)
        terminal.type(" ")
        screen = terminal.wait_for(lambda s: window_row(s, 6) == "WAIT 1X", what="the editor kept")
        terminal.send_keys("M-x")
        terminal.wait_for(menu_shown, what="the menu")
        # The song is saved, but CHAT.DAT cannot be replaced: said so, and the old one stays whole.
        self.open_editor(terminal, "free")
        terminal.send_keys("Escape")
        terminal.wait_for_text('Save "FREE.MLD"? ')
        terminal.type("y")
        terminal.wait_for_text("as your CHAT.DAT? ")
        terminal.type("y")
        screen = terminal.wait_for_text("read-only")
        self.assertIn("CHAT.DAT", screen.row_text(3))
        terminal.type(" ")
        terminal.wait_for(menu_shown, what="the menu")
        self.assertEqual(self.file(terminal, "CHAT.DAT"), old_chat)
        self.assertEqual(self.file(terminal, "LOCKED.MLD"), song_bytes(["WAIT 1"]))

    def test_hang_up_while_editing_keeps_the_changes_beside_the_song(self):
        terminal = self.start({"TUNE.MLD": song_bytes(["TONE 300 3"])})
        self.open_editor(terminal, "tune")
        terminal.send_keys("Enter")
        terminal.type("WAIT 7")
        terminal.wait_for(lambda s: window_row(s, 7) == "WAIT 7", what="the typed line")
        terminal.send_signal(signal.SIGHUP)
        terminal.wait_exit()
        self.assertEqual(self.file(terminal, "TUNE.MLD"), song_bytes(["TONE 300 3"]))
        self.assertEqual(self.file(terminal, "TUNE.SAV"), song_bytes(["TONE 300 3", "WAIT 7"]))
        saved = os.path.join(terminal.workdir, "TUNE.SAV")
        self.assertIn(f"melodium: the unsaved song was written to {saved}", terminal.stderr())
        self.assert_terminal_restored(terminal)
        # The note starts a line of its own below the editor's screen, not where its cursor stood.
        terminal.wait_for(lambda s: any(s.row_text(r).startswith("melodium: the unsaved") for r in range(20, 26)),
                          what="the note at the start of a line below the editor")

    def test_a_crash_while_editing_keeps_the_changes_and_says_so(self):
        for crash in (signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(signal=crash.name):
                terminal = self.start({"TUNE.MLD": song_bytes(["TONE 300 3"])})
                self.open_editor(terminal, "tune")
                terminal.send_keys("Enter")
                terminal.type("WAIT 7")
                terminal.wait_for(lambda s: window_row(s, 7) == "WAIT 7", what="the typed line")
                terminal.send_signal(crash)
                self.assertEqual(terminal.wait_exit(), 128 + crash)
                self.assertEqual(self.file(terminal, "TUNE.SAV"), song_bytes(["TONE 300 3", "WAIT 7"]))
                saved = os.path.join(terminal.workdir, "TUNE.SAV")
                # The shell that started it tells of the signal on the next line.
                self.assertEqual(terminal.stderr().splitlines()[0],
                                 f"melodium: crashed; the unsaved song was written to {saved}")
                self.assert_terminal_restored(terminal)
                # As after a hang-up, the note starts a line of its own below the editor's screen.
                terminal.wait_for(lambda s: any(s.row_text(r).startswith("melodium: crashed") for r in range(20, 26)),
                                  what="the note at the start of a line below the editor")
                self.assertEqual(sorted(os.listdir(terminal.workdir)), ["TUNE.MLD", "TUNE.SAV"])

    def test_the_note_of_a_copy_shows_no_control_bytes(self):
        terminal = self.open_terminal()
        # The alternate screen and red; a drive map cannot hold a ";".
        drive = os.path.join(terminal.dir, "\x1b[?1049h\x1b[31m\x07")
        os.mkdir(drive)
        with open(os.path.join(drive, "TUNE.MLD"), "wb") as f:
            f.write(song_bytes(["TONE 300 3"]))
        terminal.start([require_binary(self, "melodium")], {"MELODIUM_DRIVES": "D=" + drive})
        terminal.wait_for(menu_shown, what="the menu")
        self.open_editor(terminal, "d:tune")
        terminal.type("1")
        terminal.wait_for(lambda s: window_row(s, 6) == "TONE 300 31", what="the typed key")
        terminal.send_signal(signal.SIGHUP)
        terminal.wait_exit()
        shown = os.path.join(terminal.dir, "?[?1049h?[31m?", "TUNE.SAV")
        self.assertEqual(terminal.stderr().splitlines()[0], f"melodium: the unsaved song was written to {shown}")

    def test_kill_9_during_saves_never_leaves_a_partial_file_under_a_real_name(self):
        # More than 750 lines, so that every save first copies the whole file to a backup.
        old = song_bytes([f"TONE {n % 500 + 100} 1 ;" + "x" * 40000 for n in range(800)])
        chance = random.Random(os.environ.get("MELODIUM_KILL_SEED", str(time.time_ns())))

        def save(terminal):
            self.open_editor(terminal, "tune")
            terminal.send_keys("Home")
            terminal.type("1")
            terminal.wait_for(lambda s: window_row(s, 6).startswith("1TONE"), what="the typed key")
            terminal.send_keys("M-s")

        # How long a whole save takes here: the kills fall within it.
        terminal = self.start({"TUNE.MLD": old})
        save(terminal)
        began = time.monotonic()
        terminal.wait_for_text('"TUNE.BAK"', timeout=60)
        span = time.monotonic() - began
        for attempt in range(8):
            terminal = self.start({"TUNE.MLD": old})
            save(terminal)
            time.sleep(chance.uniform(0, span))
            terminal.send_signal(signal.SIGKILL)
            self.assertEqual(terminal.wait_exit(), 128 + signal.SIGKILL)
            names = os.listdir(terminal.workdir)
            with self.subTest(attempt=attempt, names=names):
                song = self.file(terminal, "TUNE.MLD")
                # The old file, or the new one whole: 750 lines of at most 41 characters.
                lines = song.split(b"\r\n")
                self.assertTrue(song == old or (len(lines) == 751 and lines[-1] == b"" and
                                                max(map(len, lines)) <= 41), song[:80])
                real = [n for n in names if ".~" not in n]
                self.assertLessEqual(set(real), {"TUNE.MLD", "TUNE.BAK"})
                if "TUNE.BAK" in real:
                    self.assertEqual(self.file(terminal, "TUNE.BAK"), old)

    def test_a_killed_save_leaves_temporaries_that_the_next_save_removes(self):
        old = song_bytes(["TONE 300 3"])
        terminal = self.start({"TUNE.MLD": old, "TUNE.MLD.~abc123": b"TONE", "TUNE.BAK.~def456": b"TO",
                               "OTHER.MLD.~ghi789": b"not the song's"})
        self.open_editor(terminal, "tune")
        terminal.type("1")
        terminal.send_keys("M-s")
        terminal.wait_for_text('"TUNE.MLD" saved.')
        terminal.send_keys("M-x")
        terminal.wait_for(menu_shown, what="the menu")
        self.assertEqual(sorted(os.listdir(terminal.workdir)), ["OTHER.MLD.~ghi789", "TUNE.MLD"])


if __name__ == "__main__":
    main()
